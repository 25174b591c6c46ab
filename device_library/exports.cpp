// The C exports of the command channel, discovery and information families. Each selects
// its device first; a handle of -1 or one in no slot fails without touching the transport.
#include <cstring>

#include "discovery/discovery.h"
#include "information/firmware_info.h"
#include "information/queries.h"
#include "information/texts.h"
#include "information/versions.h"
#include "kv_standard.h"
#include "kvplatform/driver_codes.h"
#include "transport/exchange.h"

using namespace kv;

namespace {

// Checks the caller's pointers, makes the handle's device current and hands the work to the
// discovery, information or transport functions, which act on that shared current device.
// Selection therefore has to come before the call that uses it. Discovery exports clear the stored
// open failure first, and GetDeviceError later reads it back for KV_NO_DEVICE. Results are mostly
// 1 for success and 0 for failure, with outputs delivered through pointers.
bool selectStandard(KVHandle h) {
    return selectDevice(h) && state().current.seriesFlags == kSeriesStandard;
}

// Writes all 40 bytes, so the destination must have that much room. Text is cut at 39 characters,
// which leaves the last byte as terminator.
void copyText40(char* out, const std::string& text) {
    std::memset(out, 0, 40);
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), 39));
}

// Serves the narrow and wide records alike. Each text is cut at 49 characters to keep a
// terminator. The step through unsigned char stops sign extension when widening: byte 0xE9 becomes
// 0x00E9.
template <typename Char>
void fillVersionRecord(const info::VersionTexts& v, Char (*texts)[50], int32_t& masterBoot,
                       int32_t* slaveBoot, int32_t& slaveCount) {
    for (int i = 0; i < 5; ++i) {
        std::fill(texts[i], texts[i] + 50, Char(0));
        for (size_t k = 0; k < v.texts[i].size() && k < 49; ++k)
            texts[i][k] = static_cast<Char>(static_cast<unsigned char>(v.texts[i][k]));
    }
    masterBoot = v.masterBoot;
    for (int i = 0; i < 4; ++i) slaveBoot[i] = v.slaveBoot[i];
    slaveCount = v.slaveCount;
}

// Once the device is selected the record is filled even when reading fails, so a result of 0 can
// still come with a rewritten record.
template <typename Record>
int versionExport(KVHandle h, Record* record) {
    if (!record || !selectDevice(h)) return 0;
    info::VersionTexts v;
    const bool ok = info::readVersionTexts(v);
    fillVersionRecord(v, record->texts, record->masterBoot, record->slaveBoot, record->slaveCount);
    return ok ? 1 : 0;
}

// A null callback becomes an empty Found, which the enumeration tests before calling. The text
// pointers are borrowed for the duration of the call, so the callback must copy what it wants to
// keep.
discovery::Found basic(KVEnumCallback cb) {
    if (!cb) return nullptr;
    return [cb](const std::string& path, const char* model, int port, const std::string&) {
        cb(path.c_str(), model, port);
    };
}

// Passes the location text where the basic form passes the port index.
discovery::Found extended(KVEnumCallbackEx cb) {
    if (!cb) return nullptr;
    return [cb](const std::string& path, const char* model, int, const std::string& location) {
        cb(path.c_str(), model, location.c_str());
    };
}

// Each search or open reports only its own refusals.
void beginSearch() {
    state().openFailures.clear();
}

// The local buffer stands in when the caller wants no model text, because the search needs
// somewhere to write it. The port index comes from the current device, so it must be read before
// another device is selected.
int findHid(KVHandle* device, char* model, int* portIndex) {
    char local[20];
    const Handle h =
        discovery::hidEnumeration(discovery::HidMode::Find, model ? model : local, nullptr);
    if (h == kNoHandle) return 0;
    if (device) *device = h;
    if (portIndex) *portIndex = state().current.portIndex;
    return 1;
}

}  // namespace

extern "C" {

// ---- command channel

KV_API int SendCmd(KVHandle device, const uint8_t* command, uint8_t* reply) {
    return SendDelayCmd(device, command, reply, 0);
}

// Passes on the result of exchange unchanged; the serial probes count only 1 as success.
KV_API int SendDelayCmd(KVHandle device, const uint8_t* command, uint8_t* reply, int delayMs) {
    if (!command || !reply || !selectDevice(device)) return 0;
    return exchange(command, reply, delayMs);
}

// Despite its name this stores a setting, and it is library-wide, so it takes no handle.
KV_API int GetFeatureSwitch(int on) {
    state().settings.replySwitch = on != 0;
    return 1;
}

KV_API int SetOutputReport(KVHandle, uint16_t length, const uint8_t* data) {
    const auto& cur = state().current;
    if (cur.deviceType != kDeviceHid || cur.handle == kNoHandle || (!data && length)) return 0;
    // One extra byte in front holds the report number: a 3-byte payload makes a 4-byte report. The
    // sum is unsigned int, so the largest length, 65535, gives 65536 without wrapping.
    std::vector<uint8_t> report(length + 1u);
    report[0] = cur.reportIdFlag ? 1 : 0;
    if (length) std::memcpy(report.data() + 1, data, length);
    return state().backend().hidSetOutput(cur.handle, report.data(), report.size()) ? 1 : 0;
}

// ---- discovery

KV_API int FindHidDevice(KVHandle* device, char* modelText, int* portIndex) {
    beginSearch();
    return findHid(device, modelText, portIndex);
}

KV_API int EnumerateHidDevices(KVEnumCallback callback) {
    beginSearch();
    // Slots of this type are closed before the search, so a caller must take new handles
    // afterwards instead of using earlier ones.
    discovery::closeSlots(kDeviceHid);
    discovery::hidEnumeration(discovery::HidMode::Enumerate, nullptr, basic(callback));
    // The outcome of the search is not reported here; a caller learns what was found through the
    // callback.
    return 1;
}

KV_API int EnumerateHidDevicesEx(KVEnumCallbackEx callback) {
    beginSearch();
    discovery::closeSlots(kDeviceHid);
    discovery::hidEnumeration(discovery::HidMode::Enumerate, nullptr, extended(callback));
    return 1;
}

KV_API int FindKVDevice(KVHandle* device, char* modelText, int* portIndex) {
    beginSearch();
    char local[20];
    // Starts as kNoHandle so that an untouched value after the search means nothing was found.
    Handle h = kNoHandle;
    discovery::driverEnumeration(0xFF, true, modelText ? modelText : local, &h, nullptr);
    if (h == kNoHandle) return 0;
    if (device) *device = h;
    if (portIndex) *portIndex = state().current.portIndex;
    return 1;
}

KV_API int EnumerateKVDevices(KVEnumCallback callback, uint8_t templateMask) {
    beginSearch();
    // Both driver types are closed together, whatever templateMask is passed.
    discovery::closeSlots(kDeviceDriverUsb | kDeviceDriverSerial);
    return discovery::driverEnumeration(templateMask, false, nullptr, nullptr, basic(callback));
}

KV_API int EnumerateKVDevicesEx(KVEnumCallbackEx callback, uint8_t templateMask) {
    beginSearch();
    discovery::closeSlots(kDeviceDriverUsb | kDeviceDriverSerial);
    return discovery::driverEnumeration(templateMask, false, nullptr, nullptr, extended(callback));
}

// Tries only the given rate; a controller set to another rate is not found. The false argument
// selects the standard identify command, which also covers Lyra.
KV_API int FindRSDevice(int comNumber, int rate, KVHandle* device, char* modelText) {
    beginSearch();
    char local[20];
    const Handle h = discovery::findSerial(comNumber, rate, false, modelText ? modelText : local);
    if (h == kNoHandle) return 0;
    if (device) *device = h;
    return 1;
}

KV_API int EnumerateRSDevices(KVEnumCallback callback) {
    beginSearch();
    // No closeSlots call is needed here because serialEnumeration closes the serial slots itself.
    return discovery::serialEnumeration(false, basic(callback)) ? 1 : 0;
}

// Same path as FindRSDevice, but with the Vega identify command, for which findSerial sets product
// 9000 without reading it from the reply.
KV_API int FindVegaDevice(int comNumber, int rate, KVHandle* device, char* modelText) {
    beginSearch();
    char local[20];
    const Handle h = discovery::findSerial(comNumber, rate, true, modelText ? modelText : local);
    if (h == kNoHandle) return 0;
    if (device) *device = h;
    return 1;
}

KV_API int EnumerateVegaDevices(KVEnumCallback callback) {
    beginSearch();
    return discovery::serialEnumeration(true, basic(callback)) ? 1 : 0;
}

KV_API int OpenDevice(const char* devicePath, KVHandle* device) {
    // Runs before the pointer check, so even a rejected call discards the previous failure text.
    beginSearch();
    if (!devicePath || !device) return 0;
    return discovery::openDevice(devicePath, device);
}

// Reports 1 whatever the handle was.
KV_API int CloseDevice(KVHandle device) {
    discovery::closeDevice(device);
    return 1;
}

KV_API int FindPreDevice(KVHandle* device) {
    beginSearch();
    const Handle h = discovery::findPreDevice();
    if (h == kNoHandle) return 0;
    if (device) *device = h;
    return 1;
}

KV_API int GetDeviceError(KVHandle device, char* text, int size) {
    if (!text || size <= 0) return 0;
    auto& s = state();
    std::string reason;
    if (device == KV_NO_DEVICE)
        for (const std::string& r : s.openFailures) reason += (reason.empty() ? "" : "\n") + r;
    else if (const DeviceSlot* slot = s.slotOf(device))
        reason = slot->refusal.empty() ? s.backend().errorText(device) : slot->refusal;
    const size_t count = std::min(reason.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, reason.data(), count);
    text[count] = '\0';
    return reason.empty() ? 0 : 1;
}

KV_API int GetDeviceType(KVHandle device, int* type) {
    if (!type || !selectDevice(device)) return 0;
    *type = state().current.deviceType;
    return 1;
}

KV_API int GetProductID(KVHandle device, int* product) {
    if (!product || !selectDevice(device)) return 0;
    const auto& cur = state().current;
    // Serial devices get 0 here although discovery stored a product for them.
    if (cur.deviceType != kDeviceHid && cur.deviceType != kDeviceDriverUsb) return 0;
    *product = cur.productId;
    return 1;
}

KV_API int GetBaudRate(KVHandle device, int* rate) {
    if (!rate || !selectDevice(device)) return 0;
    const auto& cur = state().current;
    // For a directly opened port this is the rate stored when it was found; for a driver serial
    // device the driver is asked.
    if (cur.deviceType == kDeviceSerial) {
        *rate = cur.baudRate;
        return 1;
    }
    if (cur.deviceType != kDeviceDriverSerial) return 0;
    int32_t value = 0;
    size_t got = 0;
    if (!state().backend().driverRequest(cur.handle, ioctl::kBaudRate, nullptr, 0, &value, 4, &got))
        return 0;
    *rate = value;
    return 1;
}

KV_API int KVDeviceChange(int event, const void* header, int* out) {
    const int kind = discovery::classifyNotice(event, header);
    if (out) *out = kind;
    return 1;
}

KV_API int RegisterNotify(const KVNotifyWindow* window, uintptr_t notifyHandles[3]) {
    if (!notifyHandles) return 1;
    // Cleared before anything can return, so the array can go to UnRegisterNotify even when
    // nothing was registered.
    notifyHandles[0] = notifyHandles[1] = notifyHandles[2] = 0;
    if (!window || !window->deliver) return 1;
    // The sink holds its own copy, so the caller's structure may go away after the call. What
    // context points to must stay valid while notices can arrive.
    const KVNotifyWindow target = *window;
    auto sink = [target](int event, const platform::DeviceNotice& notice) {
        target.deliver(target.context, event, &notice);
    };
    // Fixes the meaning of the three array positions: driver USB, driver serial, HID.
    const platform::NoticeClass classes[3] = {platform::NoticeClass::DriverUsb,
                                              platform::NoticeClass::DriverSerial,
                                              platform::NoticeClass::Hid};
    for (int i = 0; i < 3; ++i)
        notifyHandles[i] = state().backend().registerNotices(classes[i], sink);
    return 1;
}

KV_API int UnRegisterNotify(uintptr_t notifyHandles[3]) {
    if (!notifyHandles) return 1;
    for (int i = 0; i < 3; ++i) {
        if (notifyHandles[i]) state().backend().unregisterNotices(notifyHandles[i]);
        // Zeroing makes a second call with the same array do nothing.
        notifyHandles[i] = 0;
    }
    return 1;
}

KV_API int CheckLastTouchDeviceHandle(KVHandle device, int* out) {
    // Set first so that a failed selection leaves 0 instead of an old value.
    if (out) *out = 0;
    if (!selectDevice(device)) return 0;
    if (out) *out = discovery::lastTouchFrom(device) ? 1 : 0;
    return 1;
}

// The output is written only on success, so on failure the caller's value stays as it was.
KV_API int RS232PNPTest(KVHandle device, int* out) {
    int result = 0;
    const int ok = discovery::pnpTest(device, &result);
    if (out && ok) *out = result;
    return ok;
}

// ---- information

KV_API int GetFWVersionA(KVHandle device, KVVersionRecordA* record) {
    return versionExport(device, record);
}

KV_API int GetFWVersion(KVHandle device, KVVersionRecordA* record) {
    return versionExport(device, record);
}

KV_API int GetFWVersionW(KVHandle device, KVVersionRecordW* record) {
    return versionExport(device, record);
}

KV_API int GetFWInformationA(KVHandle device, KVFirmwareInfo* info) {
    // The caller must set size beforehand, and only an exact match is accepted. The test precedes
    // selection, so a mismatched record does not change the current device.
    if (!info || info->size != sizeof(KVFirmwareInfo) || !selectDevice(device)) return 0;
    return info::readFirmwareInfo(*info) ? 1 : 0;
}

KV_API int GetFWInformation(KVHandle device, KVFirmwareInfo* info) {
    return GetFWInformationA(device, info);
}

KV_API int GetFWInformationW(KVHandle, void*) {
    return 0;
}

// Standard series only. The text buffer needs 40 bytes and is left alone when the code has no
// text.
KV_API int GetPanelSizeInfo(KVHandle device, int panelCode, char* text) {
    if (!text || !selectStandard(device)) return 0;
    std::string value;
    if (!info::panelSizeText(panelCode, value)) return 0;
    copyText40(text, value);
    return 1;
}

KV_API int GetCoverLensInfo(KVHandle device, int coverCode, char* text) {
    if (!text || !selectStandard(device)) return 0;
    std::string value;
    if (!info::coverLensText(coverCode, value)) return 0;
    copyText40(text, value);
    return 1;
}

// Copies the eight bytes held in the device's slot instead of querying the controller for them.
KV_API int GetFeatureFlag(KVHandle device, uint8_t* flags) {
    if (!flags || !selectDevice(device)) return 0;
    const DeviceSlot* slot = state().currentSlot();
    if (!slot) return 0;
    std::memcpy(flags, slot->featureFlags.data(), 8);
    return 1;
}

// The && order matters here and in the similar exports below: pointer check, then selection, then
// the call that works on the selected device.
KV_API int GetStateFlag(KVHandle device, uint8_t* flags) {
    return flags && selectDevice(device) && info::stateFlags(flags) ? 1 : 0;
}

KV_API int GetStateFlagEx(KVHandle device, KVStateFlags* flags) {
    return flags && selectDevice(device) && info::stateFlagsEx(*flags) ? 1 : 0;
}

KV_API int GetKVDriverVersion(KVHandle device, uint32_t* versions) {
    if (!versions || !selectDevice(device)) return 0;
    const int type = state().current.deviceType;
    // HID and directly opened serial devices do not go through the vendor driver, so they get 0.
    if (type != kDeviceDriverUsb && type != kDeviceDriverSerial) return 0;
    return info::driverVersion(versions) ? 1 : 0;
}

KV_API int GetDataReportState(KVHandle device, int* enabled) {
    return enabled && selectDevice(device) && info::dataReportState(*enabled) ? 1 : 0;
}

// Any nonzero enable counts as on.
KV_API int EnableDataReport(KVHandle device, int enable) {
    return selectDevice(device) && info::enableDataReport(enable != 0) ? 1 : 0;
}

KV_API int EnablePCAPScan(KVHandle device, int enable) {
    return selectDevice(device) && info::enableScan(enable != 0) ? 1 : 0;
}

KV_API int SetTouchEnable(KVHandle device, int enable) {
    return selectDevice(device) && info::setTouchEnable(enable != 0) ? 1 : 0;
}

KV_API int GetMonitorID(KVHandle device, int* id) {
    return id && selectDevice(device) && info::monitorId(*id) ? 1 : 0;
}

KV_API int SetMonitorID(KVHandle device, const uint8_t* id) {
    return id && selectDevice(device) && info::setMonitorId(id) ? 1 : 0;
}

KV_API int GetParameterCRC(KVHandle device, uint16_t* crc) {
    return crc && selectDevice(device) && info::parameterCrc(*crc) ? 1 : 0;
}

// Refused for Lyra and Vega, since selectStandard requires the standard series flag.
KV_API int ResetMPU(KVHandle device) {
    return selectStandard(device) && resetController() ? 1 : 0;
}

KV_API int CheckNewBoot(KVHandle device, int* newBoot) {
    return newBoot && selectDevice(device) && info::checkNewBoot(*newBoot) ? 1 : 0;
}

// Both outputs are required; leaving either one null fails before the device is selected.
KV_API int GetBufferSize(KVHandle device, int slave, int* flag, uint16_t* size) {
    return flag && size && selectDevice(device) && info::bufferSize(slave, *flag, *size) ? 1 : 0;
}

}  // extern "C"
