/*
 * Finds one controller through the library's entry table, in which an entry may be null, and
 * records what it learns in DeviceFacts. detectDevice closes the old handle, tries the finders in
 * turn and asks for the device type; readDevice then fills the version and firmware records.
 * deriveFlags combines the type with the firmware information, so it has to run after both. When a
 * search fails, the reason comes from the library's error text for "no device".
 */
#include "binding/detect.h"

#include <algorithm>

#include "common/field_text.h"

namespace kv::binding {
namespace {

// The serial enumeration's callback carries no context; detection runs on one thread.
struct SerialPick {
    const EntryPoints* api;
    KVHandle* handle;
    DeviceFacts* facts;
    bool reported = false;
};
// Set only while detectDevice is inside EnumerateRSDevices, because it points to a local of that
// call. A callback on another thread would see null and do nothing.
thread_local SerialPick* picking = nullptr;

// Only the first controller reported counts, whether or not it opens.
void firstSerialController(const char* devicePath, const char* modelText, int portIndex) {
    if (!picking || picking->reported) return;
    picking->reported = true;
    picking->facts->portIndex = portIndex;
    picking->facts->model = text::fieldText(modelText, 19);
    // Opening into a local leaves the caller's handle at KV_NO_DEVICE on failure, which is what
    // detectDevice tests afterwards.
    KVHandle handle = KV_NO_DEVICE;
    const auto open = picking->api->OpenDevice;
    if (devicePath && open && open(devicePath, &handle) != 0) *picking->handle = handle;
}

}  // namespace

std::vector<std::string> searchFailures(const EntryPoints& api) {
    std::vector<std::string> reasons;
    std::string text(8192, '\0');
    if (!api.GetDeviceError ||
        api.GetDeviceError(KV_NO_DEVICE, text.data(), static_cast<int>(text.size())) == 0)
        return reasons;
    text.resize(text.find('\0'));
    // Splits at newlines and skips empty lines. For "a\n\nb", at goes 0, 2, 3, 5 and gives "a" and
    // "b"; a last line without a newline ends at the text's size.
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) reasons.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return reasons;
}

std::string searchFailure(const EntryPoints& api) {
    const auto reasons = searchFailures(api);
    return reasons.empty() ? std::string() : reasons.front();
}

// The handle is reset even when the library lacks CloseDevice, so a second call does nothing.
void closeDevice(const EntryPoints& api, KVHandle& handle) {
    if (handle != KV_NO_DEVICE && api.CloseDevice) api.CloseDevice(handle);
    handle = KV_NO_DEVICE;
}

bool detectDevice(const EntryPoints& api, KVHandle& handle, DeviceFacts& facts,
                  const SleepMs& sleepMs) {
    closeDevice(api, handle);
    facts.openFailure.clear();
    // The first reason a search gives is kept: the later searches find nothing of it.
    const auto noteFailure = [&] {
        if (facts.openFailure.empty()) facts.openFailure = searchFailure(api);
    };
    char model[20] = {};
    int port = 0;
    KVHandle found = KV_NO_DEVICE;
    bool ok = api.FindHidDevice && api.FindHidDevice(&found, model, &port) != 0;
    if (!ok) {
        noteFailure();
        // A failed finder may have written to found, so the next one starts from a clean value.
        found = KV_NO_DEVICE;
        ok = api.FindKVDevice && api.FindKVDevice(&found, model, &port) != 0;
        if (!ok) noteFailure();
    }
    if (ok) {
        handle = found;
        facts.model = text::fieldText(model, 19);
        facts.portIndex = port;
    } else if (api.EnumerateRSDevices) {
        SerialPick pick{&api, &handle, &facts};
        picking = &pick;
        api.EnumerateRSDevices(firstSerialController);
        picking = nullptr;
        // The serial search is judged by the handle alone, since the callback is what opens the
        // device.
        if (handle == KV_NO_DEVICE) noteFailure();
        if (sleepMs) sleepMs(10);
    }
    if (handle == KV_NO_DEVICE) return false;
    // An earlier search may have noted a reason before a later one opened a device; that reason no
    // longer applies.
    facts.openFailure.clear();
    int type = 0;
    // On this failure the device stays open in handle and facts.type keeps its former value. The
    // caller, or the next detection, closes it.
    if (!api.GetDeviceType || api.GetDeviceType(handle, &type) == 0) return false;
    facts.type = type;
    return true;
}

bool readDevice(const EntryPoints& api, KVHandle handle, KVVersionRecordA& versions,
                KVFirmwareInfo& info) {
    if (!api.GetFWVersion || api.GetFWVersion(handle, &versions) == 0) return false;
    // The library takes the record's layout from its size field.
    info.size = sizeof info;
    return api.GetFWInformation && api.GetFWInformation(handle, &info) != 0;
}

bool isLyraProduct(int product) {
    // Integer division accepts 6000 to 6999.
    return product / 1000 == 6;
}

// Both low bits of interfaceFlags must be clear: 4 passes, while 1, 2 and 3 do not.
bool isUsbAttached(int deviceType, unsigned interfaceFlags) {
    return (deviceType == KV_DEVICE_HID || deviceType == KV_DEVICE_DRIVER_USB) &&
           (interfaceFlags & 3) == 0;
}

void deriveFlags(DeviceFacts& facts, const KVFirmwareInfo& info) {
    facts.lyra = isLyraProduct(info.product);
    facts.usbAttached = isUsbAttached(facts.type, info.interfaceFlags);
    facts.serial = facts.type == KV_DEVICE_SERIAL;
}

const char* deviceTypeName(int type) {
    switch (type) {
        case 1:
            return "hid";
        case 2:
            return "driver-usb";
        case 4:
            return "driver-serial";
        case 8:
            return "serial";
        default:
            return "unknown";
    }
}

}  // namespace kv::binding
