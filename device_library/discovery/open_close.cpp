// Opening a registered device by path, closing, and re-opening after re-enumeration.
#include "discovery/discovery.h"
#include "transport/exchange.h"

namespace kv::discovery {
namespace {

// Both driver types take the default branch.
Handle openByType(int deviceType, const std::string& path) {
    auto& io = state().backend();
    switch (deviceType) {
        case kDeviceHid:
            return io.openHid(path);
        case kDeviceSerial:
            return io.openSerial(path);
        default:
            return io.openDriver(path);
    }
}

}  // namespace

// Opens only paths already in the slot table and returns 0 for others. A slot that still has a
// handle is reused without a second open, and out is written only on success.
int openDevice(const char* path, Handle* out) {
    auto& s = state();
    int index = -1;
    for (int i = 0; i < kSlotCount; ++i) {
        if (s.slots[i].devicePath == path) {
            index = i;
            break;
        }
    }
    if (index < 0) return 0;
    DeviceSlot& slot = s.slots[index];
    auto& cur = s.current;
    // The serial setup below is given no handle: it works on the current device, so the slot is
    // selected first.
    makeCurrent(index);
    if (slot.handle == kNoHandle) {
        const Handle h = openByType(slot.deviceType, slot.devicePath);
        if (h == kNoHandle) {
            noteOpenFailure();
            return 0;
        }
        cur.handle = h;
        if (slot.deviceType == kDeviceSerial) {
            configureSerialPort(slot.baudRate);
            // A failed setup shows as a lost current handle. The slot has not received h yet, so
            // it still counts as closed and a later call opens it afresh.
            if (cur.handle == kNoHandle) return 0;
        }
        slot.handle = h;
        if (s.hooks.slotOpened) s.hooks.slotOpened(index);
    }
    *out = slot.handle;
    return 1;
}

void closeDevice(Handle h) {
    closeHandle(h);
}

// Opens the current device again from its own type and path, then stores the new handle in both
// the current device and its slot, so the two copies agree.
Handle findPreDevice() {
    auto& s = state();
    auto& cur = s.current;
    Handle h = kNoHandle;
    switch (cur.deviceType) {
        case kDeviceHid:
            h = hidEnumeration(HidMode::Reopen, nullptr, nullptr);
            break;
        case kDeviceDriverUsb:
        case kDeviceDriverSerial:
            h = s.backend().openDriver(cur.devicePath);
            break;
        case kDeviceSerial:
            h = s.backend().openSerial(cur.devicePath);
            if (h != kNoHandle) {
                cur.handle = h;
                configureSerialPort(cur.baudRate);
                // Read back because the setup may have dropped the handle; that then counts as a
                // failed open.
                h = cur.handle;
            }
            break;
        default:
            return kNoHandle;
    }
    if (h == kNoHandle) {
        noteOpenFailure();
        return kNoHandle;
    }
    cur.handle = h;
    // Without a valid slot index only the current device gets the handle, and no hook runs.
    if (DeviceSlot* slot = s.currentSlot()) {
        slot->handle = h;
        if (s.hooks.slotOpened) s.hooks.slotOpened(s.current.slotIndex);
    }
    return h;
}

}  // namespace kv::discovery
