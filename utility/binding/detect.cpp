#include "binding/detect.h"

#include <cstring>

namespace kv::binding {
namespace {

// The serial enumeration's callback carries no context; detection runs on one thread.
struct SerialPick {
    const EntryPoints* api;
    DeviceSession* session;
};
thread_local SerialPick* picking = nullptr;

std::string fieldText(const char* text, size_t max) {
    return text ? std::string(text, strnlen(text, max)) : std::string();
}

void firstSerialController(const char* devicePath, const char* modelText, int portIndex) {
    if (!picking || picking->session->handle != KV_NO_DEVICE || !devicePath) return;
    DeviceSession& s = *picking->session;
    s.portIndex = portIndex;
    s.model = fieldText(modelText, 19);
    KVHandle handle = KV_NO_DEVICE;
    if (picking->api->OpenDevice(devicePath, &handle) == 1) s.handle = handle;
}

}  // namespace

void closeDevice(const EntryPoints& api, DeviceSession& session) {
    if (session.handle != KV_NO_DEVICE && api.CloseDevice) api.CloseDevice(session.handle);
    session.handle = KV_NO_DEVICE;
}

bool detectDevice(const EntryPoints& api, DeviceSession& session, const SleepMs& sleepMs) {
    if (!api.FindHidDevice || !api.FindKVDevice || !api.EnumerateRSDevices || !api.OpenDevice ||
        !api.GetDeviceType)
        return false;
    closeDevice(api, session);
    char model[20] = {};
    int port = 0;
    KVHandle handle = KV_NO_DEVICE;
    bool found = api.FindHidDevice(&handle, model, &port) == 1;
    if (!found) {
        handle = KV_NO_DEVICE;
        found = api.FindKVDevice(&handle, model, &port) == 1;
    }
    if (found) {
        session.handle = handle;
        session.model = fieldText(model, 19);
        session.portIndex = port;
    } else {
        SerialPick pick{&api, &session};
        picking = &pick;
        api.EnumerateRSDevices(firstSerialController);
        picking = nullptr;
        if (sleepMs) sleepMs(10);
    }
    if (session.handle == KV_NO_DEVICE) return false;
    int type = 0;
    if (api.GetDeviceType(session.handle, &type) != 1) return false;
    session.type = type;
    return true;
}

bool readDevice(const EntryPoints& api, DeviceSession& session) {
    if (!api.GetFWVersion || !api.GetFWInformation) return false;
    if (api.GetFWVersion(session.handle, &session.versions) != 1) return false;
    session.info.size = sizeof session.info;
    return api.GetFWInformation(session.handle, &session.info) == 1;
}

void deriveFlags(DeviceSession& session) {
    session.lyra = session.info.product / 1000 == 6;
    session.usbAttached = (session.type == KV_DEVICE_HID || session.type == KV_DEVICE_DRIVER_USB) &&
                          (session.info.interfaceFlags & 3) == 0;
    session.serial = session.type == KV_DEVICE_SERIAL;
}

}  // namespace kv::binding
