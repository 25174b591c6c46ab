/* libKV_Standard: access to the touch controllers over USB HID, the vendor's kernel
 * driver and serial ports. Plain C exports; every function returns 1 for success and 0
 * for failure unless its comment says otherwise. The library keeps one current device
 * and is called from one thread at a time. */
#ifndef KV_STANDARD_H
#define KV_STANDARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <cstddef>
typedef char16_t kv_wchar;
extern "C" {
#else
#include <uchar.h>
typedef char16_t kv_wchar;
#endif

#if defined(KV_STANDARD_BUILD)
#define KV_API __attribute__((visibility("default")))
#else
#define KV_API
#endif

/* Device handle: -1 = no device. */
typedef int32_t KVHandle;
#define KV_NO_DEVICE ((KVHandle)-1)

/* Device type codes (single bits). */
#define KV_DEVICE_HID 1
#define KV_DEVICE_DRIVER_USB 2
#define KV_DEVICE_DRIVER_SERIAL 4
#define KV_DEVICE_SERIAL 8

/* Series flags. */
#define KV_SERIES_STANDARD 0
#define KV_SERIES_LYRA 1
#define KV_SERIES_VEGA 2

/* ---- command channel ---------------------------------------------------------------- */

KV_API int SendCmd(KVHandle device, const uint8_t* command, uint8_t* reply);
KV_API int SendDelayCmd(KVHandle device, const uint8_t* command, uint8_t* reply, int delayMs);
/* Reply switch: 0 off (commands are only written), non-zero on. Always 1. */
KV_API int GetFeatureSwitch(int on);
KV_API int SetOutputReport(KVHandle device, uint16_t length, const uint8_t* data);

/* ---- discovery, opening and plug-and-play ------------------------------------------ */

typedef void (*KVEnumCallback)(const char* devicePath, const char* modelText, int portIndex);
typedef void (*KVEnumCallbackEx)(const char* devicePath, const char* modelText,
                                 const char* locationText);

KV_API int FindHidDevice(KVHandle* device, char* modelText /*20*/, int* portIndex);
KV_API int EnumerateHidDevices(KVEnumCallback callback);
KV_API int EnumerateHidDevicesEx(KVEnumCallbackEx callback);
KV_API int FindKVDevice(KVHandle* device, char* modelText /*20*/, int* portIndex);
/* Result: mask of the driver path templates under which controllers were found. */
KV_API int EnumerateKVDevices(KVEnumCallback callback, uint8_t templateMask);
KV_API int EnumerateKVDevicesEx(KVEnumCallbackEx callback, uint8_t templateMask);
KV_API int FindRSDevice(int comNumber, int rate, KVHandle* device, char* modelText /*20*/);
KV_API int EnumerateRSDevices(KVEnumCallback callback);
KV_API int FindVegaDevice(int comNumber, int rate, KVHandle* device, char* modelText /*20*/);
KV_API int EnumerateVegaDevices(KVEnumCallback callback);
KV_API int OpenDevice(const char* devicePath, KVHandle* device);
KV_API int CloseDevice(KVHandle device);
KV_API int FindPreDevice(KVHandle* device);
KV_API int GetDeviceType(KVHandle device, int* type);
/* Why the last failed operation on an open device failed (the library's own refusal, such
 * as a frame too wide for cell reads, else the system's reason), or, for device -1,
 * why the last search or open could not open the controllers it found, one line per
 * controller in the order met ("permission denied on /dev/hidraw3 (see README: udev
 * rule)", "... is in use by another program (pid N)"). Writes at most size - 1 bytes and
 * a NUL; returns 0 (empty text) when no reason is known. */
KV_API int GetDeviceError(KVHandle device, char* text, int size);
KV_API int GetProductID(KVHandle device, int* product);
KV_API int GetBaudRate(KVHandle device, int* rate);

/* Device-change notices. The "window" that RegisterNotify registers is a delivery target:
 * the library calls deliver(context, event, header) from its notice thread for every
 * arrival (0x8000) or removal (0x8004) of a device interface. The header starts with a
 * 32-bit size, a 32-bit device type (5 = device interface), 4 reserved bytes, a 16-byte
 * class id and the interface name. */
typedef struct KVNotifyWindow {
    void* context;
    void (*deliver)(void* context, int event, const void* header);
} KVNotifyWindow;

/* Always 1; out = 1 arrival, 0 removal, -1 not one of ours. */
KV_API int KVDeviceChange(int event, const void* header, int* out);
KV_API int RegisterNotify(const KVNotifyWindow* window, uintptr_t notifyHandles[3]);
KV_API int UnRegisterNotify(uintptr_t notifyHandles[3]);
KV_API int CheckLastTouchDeviceHandle(KVHandle device, int* out);
KV_API int RS232PNPTest(KVHandle device, int* out);

/* ---- information and state ---------------------------------------------------------- */

typedef struct KVVersionRecordA {
    char texts[5][50]; /* master, then slaves 1..4 */
    int32_t masterBoot;
    int32_t slaveBoot[4];
    int32_t slaveCount;
} KVVersionRecordA;

typedef struct KVVersionRecordW {
    kv_wchar texts[5][50];
    int32_t masterBoot;
    int32_t slaveBoot[4];
    int32_t slaveCount;
} KVVersionRecordW;

typedef struct KVFirmwareInfo {
    uint32_t size; /* must be 100 */
    uint16_t product;
    uint16_t major;
    uint16_t minor;
    uint16_t build; /* 0xAA55: the boot loader runs */
    uint8_t letter;
    uint8_t variant;
    uint8_t interfaceFlags;
    uint8_t bootMajor;
    uint8_t bootMinor;
    char panelText[40];
    char coverText[40];
    uint8_t bootLetter;
    uint8_t configCode;
} KVFirmwareInfo;

typedef struct KVStateFlags {
    uint32_t size; /* not touched */
    uint16_t w0, w1, w2, w3;
} KVStateFlags;

KV_API int GetFWVersionA(KVHandle device, KVVersionRecordA* record);
KV_API int GetFWVersion(KVHandle device, KVVersionRecordA* record);
KV_API int GetFWVersionW(KVHandle device, KVVersionRecordW* record);
KV_API int GetFWInformationA(KVHandle device, KVFirmwareInfo* info);
KV_API int GetFWInformation(KVHandle device, KVFirmwareInfo* info);
KV_API int GetFWInformationW(KVHandle device, void* info); /* always 0 */
KV_API int GetPanelSizeInfo(KVHandle device, int panelCode, char* text /*40*/);
KV_API int GetCoverLensInfo(KVHandle device, int coverCode, char* text /*40*/);
KV_API int GetFeatureFlag(KVHandle device, uint8_t* flags /*8*/);
KV_API int GetStateFlag(KVHandle device, uint8_t* flags /*4*/);
KV_API int GetStateFlagEx(KVHandle device, KVStateFlags* flags);
KV_API int GetKVDriverVersion(KVHandle device, uint32_t* versions /*3*/);
KV_API int GetDataReportState(KVHandle device, int* enabled);
KV_API int EnableDataReport(KVHandle device, int enable);
KV_API int EnablePCAPScan(KVHandle device, int enable);
KV_API int SetTouchEnable(KVHandle device, int enable);
KV_API int GetMonitorID(KVHandle device, int* id);
KV_API int SetMonitorID(KVHandle device, const uint8_t* id /*4*/);
KV_API int GetParameterCRC(KVHandle device, uint16_t* crc);
KV_API int ResetMPU(KVHandle device);
KV_API int CheckNewBoot(KVHandle device, int* newBoot);
KV_API int GetBufferSize(KVHandle device, int slave, int* flag, uint16_t* size);

#ifdef __cplusplus
} /* extern "C" */
#endif

#include "kv_diagnostics.h"
#include "kv_notify.h"
#include "kv_parameters.h"

#ifdef __cplusplus
static_assert(sizeof(KVFirmwareInfo) == 100, "firmware information record");
static_assert(offsetof(KVFirmwareInfo, product) == 4);
static_assert(offsetof(KVFirmwareInfo, major) == 6);
static_assert(offsetof(KVFirmwareInfo, minor) == 8);
static_assert(offsetof(KVFirmwareInfo, build) == 10);
static_assert(offsetof(KVFirmwareInfo, letter) == 12);
static_assert(offsetof(KVFirmwareInfo, variant) == 13);
static_assert(offsetof(KVFirmwareInfo, interfaceFlags) == 14);
static_assert(offsetof(KVFirmwareInfo, bootMajor) == 15);
static_assert(offsetof(KVFirmwareInfo, bootMinor) == 16);
static_assert(offsetof(KVFirmwareInfo, panelText) == 17);
static_assert(offsetof(KVFirmwareInfo, coverText) == 57);
static_assert(offsetof(KVFirmwareInfo, bootLetter) == 97);
static_assert(offsetof(KVFirmwareInfo, configCode) == 98);
static_assert(offsetof(KVVersionRecordA, masterBoot) == 252);
static_assert(offsetof(KVVersionRecordA, slaveBoot) == 256);
static_assert(offsetof(KVVersionRecordA, slaveCount) == 272);
static_assert(sizeof(KVVersionRecordA) == 276);
static_assert(offsetof(KVVersionRecordW, masterBoot) == 500);
static_assert(offsetof(KVVersionRecordW, slaveCount) == 520);
static_assert(sizeof(KVVersionRecordW) == 524);
static_assert(sizeof(KVStateFlags) == 12 && offsetof(KVStateFlags, w0) == 4 &&
              offsetof(KVStateFlags, w3) == 10);
#endif

#endif /* KV_STANDARD_H */
