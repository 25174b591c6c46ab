#include "device_detector.h"

#include <cstring>

#include "core/decisions.h"
#include "core/status_texts.h"

namespace kv::shell {
namespace {
// The serial enumeration's callback has no context; detection runs on one thread.
DeviceDetector* g_enumerating = nullptr;
Binder* g_binder = nullptr;
DeviceState* g_device = nullptr;
bool g_reported = false;

constexpr uint8_t kExtendedIdentification = 0xE7;
}  // namespace

void DeviceDetector::close() {
    if (binder_.device != KV_NO_DEVICE) callEntry(binder_.api().CloseDevice, binder_.device);
    binder_.device = KV_NO_DEVICE;
}

void DeviceDetector::onSerialController(const char* devicePath, const char* modelText,
                                        int portIndex) {
    if (!g_enumerating || g_reported) return;  // only the first controller reported
    g_reported = true;
    g_device->portIndex = portIndex;
    g_device->model = modelText ? fieldText(modelText, 19) : "";
    KVHandle handle = KV_NO_DEVICE;
    if (devicePath && callEntry(g_binder->api().OpenDevice, devicePath, &handle))
        g_binder->device = handle;
}

bool DeviceDetector::detect() {
    if (!binder_.loaded()) return false;
    close();
    const auto& api = binder_.api();
    char model[20] = {};
    int port = 0;
    KVHandle handle = KV_NO_DEVICE;
    bool found = callEntry(api.FindHidDevice, &handle, model, &port) != 0;
    if (!found) {
        handle = KV_NO_DEVICE;
        found = callEntry(api.FindKVDevice, &handle, model, &port) != 0;
    }
    if (found) {
        binder_.device = handle;
        device_.model = fieldText(model, 19);
        device_.portIndex = port;
    } else if (api.EnumerateRSDevices) {
        g_enumerating = this;
        g_binder = &binder_;
        g_device = &device_;
        g_reported = false;
        api.EnumerateRSDevices(&DeviceDetector::onSerialController);
        g_enumerating = nullptr;
        timers_.sleepMs(10);
    }
    if (binder_.device == KV_NO_DEVICE) return false;
    int type = 0;
    if (!callEntry(api.GetDeviceType, binder_.device, &type)) return false;
    device_.type = type;
    return true;
}

bool DeviceDetector::read() {
    const auto& api = binder_.api();
    const KVHandle h = binder_.device;
    KVFirmwareInfo& info = binder_.records.firmware;
    if (!callEntry(api.GetFWVersion, h, &device_.versions)) return false;
    if (!callEntry(api.GetFWInformation, h, &info)) return false;

    device_.lyra = isLyraProduct(info.product);
    device_.extendedId = {};
    if (!device_.lyra) {
        uint8_t command[5] = {kExtendedIdentification, 0, 0, 0, 0};
        uint8_t reply[5] = {};
        if (callEntry(api.SendCmd, h, command, reply))
            std::memcpy(device_.extendedId.data(), reply + 1, 4);
    }
    device_.usbAttached = isUsbAttached(device_.type, info.interfaceFlags);
    device_.serial = device_.type == KV_DEVICE_SERIAL;

    uint16_t crc = 0;
    device_.parameterCrc.reset();
    if (callEntry(api.GetParameterCRC, h, &crc)) device_.parameterCrc = crc;
    return true;
}

}  // namespace kv::shell
