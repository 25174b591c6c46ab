/* Diagnostic frames of the sensor matrix. Included by kv_standard.h.
 *
 * A frame holds, per sensor row, G mutual values, F sector values and one self value. The
 * raw-array record holds pointers, so it has the native layout: its size stamp is
 * sizeof(KVRawArray), 64 bytes on x86-64, and the library accepts exactly that size. The
 * caller owns the record; the library owns the arrays it points to (BuildRawArray
 * allocates them, FreeRawArray and the next BuildRawArray free them). */
#ifndef KV_DIAGNOSTICS_H
#define KV_DIAGNOSTICS_H

#include <stddef.h>
#include <stdint.h>

#include "kv_standard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* capabilities: the controller's answer to the capability query. */
#define KV_CAP_WAIT_SCAN 0x01    /* poll for a finished scan before reading raw counts */
#define KV_CAP_BASELINE_CMD 0x02 /* has the baseline mode command */
#define KV_CAP_NO_SELF 0x04      /* delivers no self values */
#define KV_CAP_NO_SECTOR 0x08    /* delivers no sector values */
#define KV_CAP_MODES 0x10        /* with KV_CAP_BASELINE_CMD: selectable frame modes */

/* scanConfig: which parts of a frame the controller skips (they are not copied out). */
#define KV_SCAN_SKIP_SELF 0x01
#define KV_SCAN_SKIP_MUTUAL 0x02
#define KV_SCAN_SKIP_SECTOR 0x04

typedef struct KVRawArray {
    uint32_t size;         /* sizeof(KVRawArray) */
    uint16_t bulkLength;   /* bulk report length in bytes; 0 = read cell by cell */
    uint8_t capabilities;  /* KV_CAP_* */
    uint8_t scanConfig;    /* KV_SCAN_* */
    uint8_t rows;          /* E */
    uint8_t mutualColumns; /* G */
    uint8_t sectorColumns; /* F */
    int16_t* mutual;       /* E*G, row-major */
    int16_t* sector;       /* E*F, row-major; NULL with KV_CAP_NO_SECTOR */
    int16_t* self;         /* E; NULL with KV_CAP_NO_SELF */
    int16_t* frame;        /* E*(G+F+1): the frame as read */
    int32_t mutualCount;
    int32_t sectorCount;
    int32_t selfCount;
    int32_t frameCount;
} KVRawArray;

/* Geometry, capabilities, bulk length and scan configuration; (re)allocates the arrays. */
KV_API int BuildRawArray(KVHandle device, KVRawArray* record);
/* Frees the arrays and leaves diagnostic mode; 1 once the record size is right. */
KV_API int FreeRawArray(KVHandle device, KVRawArray* record);
KV_API int EnterDiagnosticMode(KVHandle device, int on);
/* Writes record->scanConfig to the controller when it differs. */
KV_API int ChangeDiagnosticScan(KVHandle device, KVRawArray* record);
/* One frame of raw counts / in the current mode / of baseline values / in a chosen mode. */
KV_API int GetRawCount(KVHandle device, KVRawArray* record);
KV_API int GetDiffMutu(KVHandle device, KVRawArray* record);
KV_API int GetBaseLine(KVHandle device, KVRawArray* record);
KV_API int GetModeDiff(KVHandle device, KVRawArray* record, int mode);

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__x86_64__) || defined(__aarch64__)
#ifdef __cplusplus
#define KV_DIAG_CHECK(expr) static_assert(expr, #expr)
#else
#define KV_DIAG_CHECK(expr) _Static_assert(expr, #expr)
#endif
KV_DIAG_CHECK(sizeof(KVRawArray) == 64);
KV_DIAG_CHECK(offsetof(KVRawArray, bulkLength) == 4);
KV_DIAG_CHECK(offsetof(KVRawArray, capabilities) == 6);
KV_DIAG_CHECK(offsetof(KVRawArray, scanConfig) == 7);
KV_DIAG_CHECK(offsetof(KVRawArray, rows) == 8);
KV_DIAG_CHECK(offsetof(KVRawArray, sectorColumns) == 10);
KV_DIAG_CHECK(offsetof(KVRawArray, mutual) == 16);
KV_DIAG_CHECK(offsetof(KVRawArray, frame) == 40);
KV_DIAG_CHECK(offsetof(KVRawArray, mutualCount) == 48);
KV_DIAG_CHECK(offsetof(KVRawArray, frameCount) == 60);
#undef KV_DIAG_CHECK
#endif

#endif /* KV_DIAGNOSTICS_H */
