/* Touch notification. Included by kv_standard.h.
 *
 * Every touch report of every connected controller goes to one callback of the caller:
 * USB controllers (HID and the vendor driver's USB devices) through a reader per input
 * interface, serial controllers through one reader thread per port. Callbacks run on those
 * threads, never on the caller's, and may run concurrently with each other and with calls
 * into the library. */
#ifndef KV_NOTIFY_H
#define KV_NOTIFY_H

#include <stdint.h>

#include "kv_standard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A touch report as the controller sends it: status, then x and y little-endian. */
typedef struct KVTouchRecord {
    uint8_t status;
    uint8_t xLow, xHigh;
    uint8_t yLow, yHigh;
} KVTouchRecord;

/* Event codes delivered to the callbacks. The high nibble is the class; for the two touch
 * classes the low nibble is the low nibble of the status byte (the point id). */
#define KV_EVENT_TOUCH 0x10          /* status 0x70..0x7F: point down or moving */
#define KV_EVENT_RELEASE 0x20        /* any other status: point released */
#define KV_EVENT_TOUCH_ENABLED 0x30  /* status 0x0A */
#define KV_EVENT_TOUCH_DISABLED 0x40 /* status 0x8A */
#define KV_EVENT_STATE 0x50          /* status 0x8F: a state report */

/* The results are ignored. */
typedef int (*KVTouchCallback)(int event, uint16_t x, uint16_t y);
/* device: the handle of the reporting controller, -1 when it is not one of the library's. */
typedef int (*KVTouchCallbackEx)(int event, uint16_t x, uint16_t y, KVHandle device);

/* 0 when a notification is already registered. */
KV_API int RegisterTouchNotify(KVTouchCallback callback);
KV_API int RegisterTouchNotifyEx(KVTouchCallbackEx callback);
/* Stops every reader; no notification thread runs once it returns. Always 1 (0 when
 * called from a callback, which cannot wait for its own thread). */
KV_API int UnRegisterTouchNotify(void);
/* Starts a reader for every open serial controller; 0 without a registered notification. */
KV_API int CreateComPortTouchNotify(void);
KV_API int CloseComPortTouchNotify(void);
/* Status capture: set != 0 turns capturing on (*value != 0) or off and empties the buffer;
 * set == 0 writes the number of captured status bytes (at most 4096) to *value. */
KV_API int GetHeadCnt(int set, int* value);
/* The captured status byte at index; 0 when index >= the count. */
KV_API int GetTouchHead(int index, uint8_t* status);
/* Records both values for debugging; nothing else reads them. Always 1. */
KV_API int DebugCallBackEn(int on, int value);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(KVTouchRecord) == 5, "touch record");
#else
_Static_assert(sizeof(KVTouchRecord) == 5, "touch record");
#endif

#endif /* KV_NOTIFY_H */
