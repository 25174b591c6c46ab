/* Parameter groups, the parameter function table, the raw parameter list and parameter
 * storage. Included by kv_standard.h.
 *
 * The group records are a file format (parameter files store them byte for byte): every
 * size and offset below is fixed and checked at the end of this header. The caller owns
 * each record and writes its size into the first 32-bit field; several groups read or
 * write their trailing fields only when that size is large enough, so that shorter, older
 * layouts keep working. */
#ifndef KV_PARAMETERS_H
#define KV_PARAMETERS_H

#include <stddef.h>
#include <stdint.h>

#include "kv_standard.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Group numbers: bit number in the group mask and group byte in parameter files. */
enum {
    KV_GROUP_GENERAL_INFO = 0,
    KV_GROUP_HOST_INTERFACE = 1,
    KV_GROUP_PANEL = 2,
    KV_GROUP_FINGER = 3,
    KV_GROUP_PALM = 4,
    KV_GROUP_BASE = 5,
    KV_GROUP_WATER = 6,
    KV_GROUP_ANTI_NOISE = 7,
    KV_GROUP_COORDINATE = 8,
    KV_GROUP_POWER_SAVING = 9,
    KV_GROUP_NORMAL_SCAN = 10,
    KV_GROUP_ABNORMAL_SCAN = 11,
    KV_GROUP_MISC = 12,
    KV_GROUP_DRIVE_IC = 13,
    KV_GROUP_DEBUG = 14
};

/* ---- items ------------------------------------------------------------------------- */

/* An 8-bit item. supported = 1 when the controller has it (set by the Get exports). */
typedef struct KVByteItem {
    uint8_t value;
    uint8_t upperLimit;
    uint8_t deviceValue; /* what the controller holds; Set writes only when value differs */
    uint8_t reserved;
    uint32_t supported;
} KVByteItem;

/* An 8-bit item with a factory default. */
typedef struct KVPairItem {
    uint8_t value;
    uint8_t upperLimit;
    uint8_t defaultValue;
    uint8_t deviceValue;
    uint32_t supported;
} KVPairItem;

/* A 16-bit item (coordinate group). */
typedef struct KVWordItem {
    uint16_t value;
    uint16_t upperLimit;
    uint16_t deviceValue;
    uint16_t reserved;
    uint32_t supported;
} KVWordItem;

/* The header of every group record except the general information. */
typedef struct KVGroupHeader {
    uint32_t size;     /* set by the caller */
    uint16_t itemMask; /* bit i = item i exists on the controller */
    uint8_t status;    /* Set: OR of the status bytes returned for the writes */
    uint8_t reserved;
    uint32_t present; /* Get: the group's bit of the caller's group mask; Set refuses 0 */
} KVGroupHeader;

/* ---- records ----------------------------------------------------------------------- */

/* Group 0, 16 bytes. Parameter version = versionMajor * 100 + versionMinor. */
typedef struct KVGeneralInfo {
    uint32_t size;
    uint16_t groupMask; /* bit g = group g exists */
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint8_t supportedMajor; /* highest parameter version major the reader supports */
    uint8_t info17b;
    uint8_t info17a;
    uint8_t info18a;
    uint8_t info18b;
    uint8_t info19b;
    uint8_t info19a;
    uint8_t reserved;
} KVGeneralInfo;

/* Group 1, 48 bytes. item0.upperLimit is the set of allowed interfaces (bit 7 automatic
 * detection, bit 0 USB, bit 1 RS232 / UART, bit 2 I2C). */
typedef struct KVHostInterface {
    KVGroupHeader header;
    KVByteItem item0; /* interface choice */
    KVByteItem item1; /* I2C address */
    KVByteItem item2; /* baud-rate index */
    uint8_t flags;    /* bits 0..1 interface in use, bit 2 no change offered, bit 3 automatic */
    uint8_t reserved37[3];
    uint32_t interfaceOption; /* bit 5 of the second interface read, when item 2 exists */
    uint8_t interfaceInfo[4]; /* two reads of the interface set (size > 44) */
} KVHostInterface;

/* Group 2, 72 bytes. */
typedef struct KVPanel {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    KVByteItem item2;     /* skip sensor */
    KVByteItem item3;     /* skip driver */
    KVByteItem item4;     /* used sensor */
    KVByteItem item5;     /* used driver */
    uint8_t pinCounts[8]; /* sensor and driver pin counts of master and slave (size > 60) */
    uint16_t sensorLines;
    uint16_t driverLines;
} KVPanel;

/* Group 3, 88 bytes. Items 4 and 5 are stored in swapped positions. */
typedef struct KVFinger {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
    KVByteItem item5; /* offset 44 */
    KVByteItem item4; /* offset 52 */
    KVByteItem item6;
    KVByteItem item7;
    KVByteItem item8;
    uint8_t threshold;  /* offset 84: finger threshold the controller reports */
    uint8_t thresholdB; /* offset 85 */
    uint8_t reserved86[2];
} KVFinger;

/* Groups 4 and 5, 60 bytes; item 5 only when size > 52. */
typedef struct KVPalm {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
    KVByteItem item4;
    KVByteItem item5;
} KVPalm;
typedef KVPalm KVBase;

/* Group 6, 88 bytes. */
typedef struct KVWater {
    KVGroupHeader header;
    KVPairItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
    KVPairItem item8;
    KVByteItem item9;
    KVByteItem item10;
    KVByteItem item11;
    KVByteItem item15;
    uint8_t info1a; /* offset 84 */
    uint8_t info1b; /* offset 85 */
    uint8_t info2a; /* offset 86 */
    uint8_t info2b; /* offset 87 */
} KVWater;

/* Group 7, 76 bytes; items 3..6 only when size > 36, item 7 only when size > 68. */
typedef struct KVAntiNoise {
    KVGroupHeader header;
    KVPairItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
    KVByteItem item4;
    KVByteItem item5;
    KVByteItem item6;
    KVByteItem item7;
} KVAntiNoise;

/* Group 8, 176 bytes. Items 8, 9, 10 are the orientation bits (invert X, invert Y, swap),
 * item 11 the orientation choice; items 12..15 only when size > 144. */
typedef struct KVCoordinate {
    KVGroupHeader header;
    KVWordItem word[8]; /* items 0..7 */
    KVByteItem item8;
    KVByteItem item9;
    KVByteItem item10;
    KVByteItem item11;
    uint8_t mounting; /* offset 140: mounting code the controller reports (0..3) */
    uint8_t reserved141[3];
    KVByteItem item12;
    KVByteItem item13;
    KVByteItem item14;
    KVByteItem item15;
} KVCoordinate;

/* Group 9, 44 bytes. */
typedef struct KVPowerSaving {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
} KVPowerSaving;

/* Groups 10 and 11, 56 bytes. */
typedef struct KVScan {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
    KVByteItem item4;
    uint16_t scanInfo; /* offset 52 */
    uint8_t reserved54[2];
} KVScan;
typedef KVScan KVNormalScan;
typedef KVScan KVAbnormalScan;

/* Group 12, 44 bytes; item 3 only when size > 36. */
typedef struct KVMisc {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    KVByteItem item2;
    KVByteItem item3;
} KVMisc;

/* Group 13, 44 bytes. count = number of driver chips (size > 28); lines[i] = the line
 * count of chip i. The record has room for 15 chips; further ones are not stored. */
typedef struct KVDriveIC {
    KVGroupHeader header;
    KVByteItem item0;
    KVByteItem item1;
    uint8_t count;
    uint8_t lines[15];
} KVDriveIC;

/* Group 14, 104 bytes; items 9 and 10 only when size > 88. */
typedef struct KVDebug {
    KVGroupHeader header;
    uint8_t haltState[2]; /* offset 12, 13: the event-halt state */
    uint8_t reserved14[2];
    KVByteItem item[11];
} KVDebug;

/* ---- group exports ----------------------------------------------------------------- */
/* Get: groupMask is the general information's groupMask; a clear bit for the group sets
 * present to 0 and reads nothing. Set writes only the items whose value differs from
 * their deviceValue. */

KV_API int GetParameterGeneralInfo(KVHandle device, KVGeneralInfo* info);
KV_API int GetParameterHostInterface(KVHandle device, int groupMask, KVHostInterface* record);
KV_API int SetParameterHostInterface(KVHandle device, KVHostInterface* record);
KV_API int GetParameterPanel(KVHandle device, int groupMask, KVPanel* record);
KV_API int SetParameterPanel(KVHandle device, KVPanel* record);
KV_API int GetParameterFinger(KVHandle device, int groupMask, KVFinger* record);
KV_API int SetParameterFinger(KVHandle device, KVFinger* record);
KV_API int GetParameterPalm(KVHandle device, int groupMask, KVPalm* record);
KV_API int SetParameterPalm(KVHandle device, KVPalm* record);
KV_API int GetParameterBase(KVHandle device, int groupMask, KVBase* record);
KV_API int SetParameterBase(KVHandle device, KVBase* record);
KV_API int GetParameterWater(KVHandle device, int groupMask, KVWater* record);
KV_API int SetParameterWater(KVHandle device, KVWater* record);
KV_API int GetParameterAntiNoise(KVHandle device, int groupMask, KVAntiNoise* record);
KV_API int SetParameterAntiNoise(KVHandle device, KVAntiNoise* record);
KV_API int GetParameterCoordinate(KVHandle device, int groupMask, KVCoordinate* record);
KV_API int SetParameterCoordinate(KVHandle device, KVCoordinate* record);
KV_API int GetParameterPowerSaving(KVHandle device, int groupMask, KVPowerSaving* record);
KV_API int SetParameterPowerSaving(KVHandle device, KVPowerSaving* record);
KV_API int GetParameterNormalScan(KVHandle device, int groupMask, KVNormalScan* record);
KV_API int SetParameterNormalScan(KVHandle device, KVNormalScan* record);
KV_API int GetParameterAbnormalScan(KVHandle device, int groupMask, KVAbnormalScan* record);
KV_API int SetParameterAbnormalScan(KVHandle device, KVAbnormalScan* record);
KV_API int GetParameterMisc(KVHandle device, int groupMask, KVMisc* record);
KV_API int SetParameterMisc(KVHandle device, KVMisc* record);
KV_API int GetParameterDriveIC(KVHandle device, int groupMask, KVDriveIC* record);
KV_API int SetParameterDriveIC(KVHandle device, KVDriveIC* record);
KV_API int GetParameterDebug(KVHandle device, int groupMask, KVDebug* record);
KV_API int SetParameterDebug(KVHandle device, KVDebug* record);

/* ---- storage ----------------------------------------------------------------------- */

KV_API int ParameterUpdateLock(KVHandle device, int on); /* 1 before, 0 after writes */
KV_API int FlushParameter(KVHandle device, uint8_t* status);
KV_API int ReloadAllDefaultParameter(KVHandle device);
KV_API int ReloadDefaultParameter(KVHandle device);
KV_API int ReloadFlushParameter(KVHandle device);
KV_API int CalibrationPreSetup(KVHandle device);
KV_API int ActivateCalibrationParameter(KVHandle device);
KV_API int UseAllSensorDriver(KVHandle device, int value);
KV_API int SwitchEventHalt(KVHandle device, int on);
KV_API int GetEventHalt(KVHandle device, uint8_t* state);
KV_API int ClearEventHalt(KVHandle device);

/* ---- raw parameter list ------------------------------------------------------------ */

/* The buffers belong to the library and stay valid until the next GetParameterList of the
 * same device or until the library is unloaded. Native layout (it holds pointers). */
typedef struct KVParameterList {
    uint8_t lenA;
    uint8_t lenB;
    uint8_t lenC;
    uint8_t lenS; /* bytes in each slave block */
    uint8_t* blockA;
    uint8_t* blockB;
    uint8_t* blockC;
    uint8_t* slaveBlocks[4];
} KVParameterList;

KV_API int GetParameterList(KVHandle device, KVParameterList* list);
/* Writes the bytes that differ from what the controller is known to hold; the lengths
 * must not exceed those of the last GetParameterList. */
KV_API int SetParameterList(KVHandle device, const KVParameterList* list);

/* ---- parameter function table ------------------------------------------------------ */

/* Native layout: a 32-bit size, then the entry points. The three accepted sizes are
 * KV_PARAMETER_TABLE_SIZE_33, _37 and _38 (the number of entries filled). */
typedef struct KVParameterFunctionTable {
    uint32_t size;
    int (*GetParameterGeneralInfo)(KVHandle, KVGeneralInfo*);
    int (*FlushParameter)(KVHandle, uint8_t*);
    int (*ReloadDefaultParameter)(KVHandle);
    int (*ReloadFlushParameter)(KVHandle);
    int (*ParameterUpdateLock)(KVHandle, int);
    int (*GetParameterHostInterface)(KVHandle, int, KVHostInterface*);
    int (*SetParameterHostInterface)(KVHandle, KVHostInterface*);
    int (*GetParameterPanel)(KVHandle, int, KVPanel*);
    int (*SetParameterPanel)(KVHandle, KVPanel*);
    int (*GetParameterFinger)(KVHandle, int, KVFinger*);
    int (*SetParameterFinger)(KVHandle, KVFinger*);
    int (*GetParameterPalm)(KVHandle, int, KVPalm*);
    int (*SetParameterPalm)(KVHandle, KVPalm*);
    int (*GetParameterBase)(KVHandle, int, KVBase*);
    int (*SetParameterBase)(KVHandle, KVBase*);
    int (*GetParameterWater)(KVHandle, int, KVWater*);
    int (*SetParameterWater)(KVHandle, KVWater*);
    int (*GetParameterAntiNoise)(KVHandle, int, KVAntiNoise*);
    int (*SetParameterAntiNoise)(KVHandle, KVAntiNoise*);
    int (*GetParameterCoordinate)(KVHandle, int, KVCoordinate*);
    int (*SetParameterCoordinate)(KVHandle, KVCoordinate*);
    int (*CalibrationPreSetup)(KVHandle);
    int (*ActivateCalibrationParameter)(KVHandle);
    int (*GetParameterPowerSaving)(KVHandle, int, KVPowerSaving*);
    int (*SetParameterPowerSaving)(KVHandle, KVPowerSaving*);
    int (*GetParameterNormalScan)(KVHandle, int, KVNormalScan*);
    int (*SetParameterNormalScan)(KVHandle, KVNormalScan*);
    int (*GetParameterAbnormalScan)(KVHandle, int, KVAbnormalScan*);
    int (*SetParameterAbnormalScan)(KVHandle, KVAbnormalScan*);
    int (*GetParameterMisc)(KVHandle, int, KVMisc*);
    int (*SetParameterMisc)(KVHandle, KVMisc*);
    int (*GetParameterDriveIC)(KVHandle, int, KVDriveIC*);
    int (*SetParameterDriveIC)(KVHandle, KVDriveIC*);
    /* only with size KV_PARAMETER_TABLE_SIZE_37 or _38 */
    int (*GetParameterDebug)(KVHandle, int, KVDebug*);
    int (*SetParameterDebug)(KVHandle, KVDebug*);
    int (*SwitchEventHalt)(KVHandle, int);
    int (*GetEventHalt)(KVHandle, uint8_t*);
    /* only with size KV_PARAMETER_TABLE_SIZE_38 */
    int (*ClearEventHalt)(KVHandle);
} KVParameterFunctionTable;

#define KV_PARAMETER_TABLE_SIZE_33 offsetof(KVParameterFunctionTable, GetParameterDebug)
#define KV_PARAMETER_TABLE_SIZE_37 offsetof(KVParameterFunctionTable, ClearEventHalt)
#define KV_PARAMETER_TABLE_SIZE_38 sizeof(KVParameterFunctionTable)

/* Fills the entries for the table's size; any other size returns 0 and leaves the table
 * untouched. */
KV_API int SetupParameterFunctionPointer(KVParameterFunctionTable* table);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- layout checks ----------------------------------------------------------------- */

#ifdef __cplusplus
#define KV_LAYOUT_CHECK(expr) static_assert(expr, #expr)
#else
#define KV_LAYOUT_CHECK(expr) _Static_assert(expr, #expr)
#endif

KV_LAYOUT_CHECK(sizeof(KVByteItem) == 8 && offsetof(KVByteItem, deviceValue) == 2 &&
                offsetof(KVByteItem, supported) == 4);
KV_LAYOUT_CHECK(sizeof(KVPairItem) == 8 && offsetof(KVPairItem, defaultValue) == 2 &&
                offsetof(KVPairItem, deviceValue) == 3 && offsetof(KVPairItem, supported) == 4);
KV_LAYOUT_CHECK(sizeof(KVWordItem) == 12 && offsetof(KVWordItem, upperLimit) == 2 &&
                offsetof(KVWordItem, deviceValue) == 4 && offsetof(KVWordItem, supported) == 8);
KV_LAYOUT_CHECK(sizeof(KVGroupHeader) == 12 && offsetof(KVGroupHeader, itemMask) == 4 &&
                offsetof(KVGroupHeader, status) == 6 && offsetof(KVGroupHeader, present) == 8);

KV_LAYOUT_CHECK(sizeof(KVGeneralInfo) == 16);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, groupMask) == 4);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, versionMajor) == 6);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, versionMinor) == 7);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, supportedMajor) == 8);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, info17b) == 9);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, info17a) == 10);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, info18a) == 11);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, info18b) == 12);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, info19b) == 13);
KV_LAYOUT_CHECK(offsetof(KVGeneralInfo, info19a) == 14);

KV_LAYOUT_CHECK(sizeof(KVHostInterface) == 48);
KV_LAYOUT_CHECK(offsetof(KVHostInterface, item0) == 12);
KV_LAYOUT_CHECK(offsetof(KVHostInterface, item1) == 20);
KV_LAYOUT_CHECK(offsetof(KVHostInterface, item2) == 28);
KV_LAYOUT_CHECK(offsetof(KVHostInterface, flags) == 36);
KV_LAYOUT_CHECK(offsetof(KVHostInterface, interfaceOption) == 40);
KV_LAYOUT_CHECK(offsetof(KVHostInterface, interfaceInfo) == 44);

KV_LAYOUT_CHECK(sizeof(KVPanel) == 72);
KV_LAYOUT_CHECK(offsetof(KVPanel, item0) == 12);
KV_LAYOUT_CHECK(offsetof(KVPanel, item5) == 52);
KV_LAYOUT_CHECK(offsetof(KVPanel, pinCounts) == 60);
KV_LAYOUT_CHECK(offsetof(KVPanel, sensorLines) == 68);
KV_LAYOUT_CHECK(offsetof(KVPanel, driverLines) == 70);

KV_LAYOUT_CHECK(sizeof(KVFinger) == 88);
KV_LAYOUT_CHECK(offsetof(KVFinger, item3) == 36);
KV_LAYOUT_CHECK(offsetof(KVFinger, item5) == 44);
KV_LAYOUT_CHECK(offsetof(KVFinger, item4) == 52);
KV_LAYOUT_CHECK(offsetof(KVFinger, item6) == 60);
KV_LAYOUT_CHECK(offsetof(KVFinger, item8) == 76);
KV_LAYOUT_CHECK(offsetof(KVFinger, threshold) == 84);
KV_LAYOUT_CHECK(offsetof(KVFinger, thresholdB) == 85);

KV_LAYOUT_CHECK(sizeof(KVPalm) == 60);
KV_LAYOUT_CHECK(offsetof(KVPalm, item4) == 44);
KV_LAYOUT_CHECK(offsetof(KVPalm, item5) == 52);

KV_LAYOUT_CHECK(sizeof(KVWater) == 88);
KV_LAYOUT_CHECK(offsetof(KVWater, item0) == 12);
KV_LAYOUT_CHECK(offsetof(KVWater, item3) == 36);
KV_LAYOUT_CHECK(offsetof(KVWater, item8) == 44);
KV_LAYOUT_CHECK(offsetof(KVWater, item9) == 52);
KV_LAYOUT_CHECK(offsetof(KVWater, item11) == 68);
KV_LAYOUT_CHECK(offsetof(KVWater, item15) == 76);
KV_LAYOUT_CHECK(offsetof(KVWater, info1a) == 84);
KV_LAYOUT_CHECK(offsetof(KVWater, info2a) == 86);

KV_LAYOUT_CHECK(sizeof(KVAntiNoise) == 76);
KV_LAYOUT_CHECK(offsetof(KVAntiNoise, item3) == 36);
KV_LAYOUT_CHECK(offsetof(KVAntiNoise, item7) == 68);

KV_LAYOUT_CHECK(sizeof(KVCoordinate) == 176);
KV_LAYOUT_CHECK(offsetof(KVCoordinate, word) == 12);
KV_LAYOUT_CHECK(offsetof(KVCoordinate, item8) == 108);
KV_LAYOUT_CHECK(offsetof(KVCoordinate, item11) == 132);
KV_LAYOUT_CHECK(offsetof(KVCoordinate, mounting) == 140);
KV_LAYOUT_CHECK(offsetof(KVCoordinate, item12) == 144);
KV_LAYOUT_CHECK(offsetof(KVCoordinate, item15) == 168);

KV_LAYOUT_CHECK(sizeof(KVPowerSaving) == 44);
KV_LAYOUT_CHECK(offsetof(KVPowerSaving, item3) == 36);

KV_LAYOUT_CHECK(sizeof(KVScan) == 56);
KV_LAYOUT_CHECK(offsetof(KVScan, item4) == 44);
KV_LAYOUT_CHECK(offsetof(KVScan, scanInfo) == 52);

KV_LAYOUT_CHECK(sizeof(KVMisc) == 44);
KV_LAYOUT_CHECK(offsetof(KVMisc, item3) == 36);

KV_LAYOUT_CHECK(sizeof(KVDriveIC) == 44);
KV_LAYOUT_CHECK(offsetof(KVDriveIC, item1) == 20);
KV_LAYOUT_CHECK(offsetof(KVDriveIC, count) == 28);
KV_LAYOUT_CHECK(offsetof(KVDriveIC, lines) == 29);

KV_LAYOUT_CHECK(sizeof(KVDebug) == 104);
KV_LAYOUT_CHECK(offsetof(KVDebug, haltState) == 12);
KV_LAYOUT_CHECK(offsetof(KVDebug, item) == 16);
KV_LAYOUT_CHECK(offsetof(KVDebug, item[9]) == 88);
KV_LAYOUT_CHECK(offsetof(KVDebug, item[10]) == 96);

/* Records with pointers: native sizes (x86-64 figures in the comments). */
KV_LAYOUT_CHECK(offsetof(KVParameterList, blockA) == sizeof(void*));
KV_LAYOUT_CHECK(sizeof(KVParameterList) == 8 * sizeof(void*)); /* 64 */
KV_LAYOUT_CHECK(offsetof(KVParameterFunctionTable, GetParameterGeneralInfo) == sizeof(void*));
KV_LAYOUT_CHECK(KV_PARAMETER_TABLE_SIZE_33 == 34 * sizeof(void*)); /* 272 */
KV_LAYOUT_CHECK(KV_PARAMETER_TABLE_SIZE_37 == 38 * sizeof(void*)); /* 304 */
KV_LAYOUT_CHECK(KV_PARAMETER_TABLE_SIZE_38 == 39 * sizeof(void*)); /* 312 */

#undef KV_LAYOUT_CHECK

#endif /* KV_PARAMETERS_H */
