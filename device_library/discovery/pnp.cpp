// Which device the last touch came from, and the serial plug-and-play test.
#include <strings.h>

#include "discovery/discovery.h"
#include "kvplatform/ids.h"
#include "notify/source_map.h"
#include "transport/exchange.h"

namespace kv::discovery {
namespace {

// Ignores case and compares at most 260 characters, the length to which lastTouchFrom cuts the
// name.
bool sameText(const std::string& a, const std::string& b) {
    return strncasecmp(a.c_str(), b.c_str(), 260) == 0;
}

}  // namespace

bool lastTouchFrom(Handle h) {
    auto& s = state();
    std::string name;
    {
        // The name is copied so that the lock is released before the HID interfaces are listed.
        std::lock_guard guard(s.rawInput.lock);
        if (!s.rawInput.any) return false;
        name = s.rawInput.deviceName.substr(0, 260);
    }
    const DeviceSlot* slot = s.slotOf(h);
    if (!slot) return false;
    if (slot->deviceType == kDeviceHid) return sameText(name, slot->devicePath);
    if (slot->deviceType != kDeviceDriverUsb) return false;
    // Behind the USB driver the slot's path is a driver node and cannot equal the touch name. The
    // interface with that name is looked up instead, and its parent compared with the slot's
    // instance id.
    for (const auto& itf : s.backend().listHid(platform::kVendorId)) {
        if (itf.path == name) return notify::sameParent(slot->instanceId, itf.parentId);
    }
    return false;
}

// The return value says whether the test ran, and *out whether the identification matched. When it
// returns 0, *out is untouched.
int pnpTest(Handle h, int* out) {
    auto& s = state();
    if (!selectDevice(h)) return 0;
    auto& cur = s.current;
    if (cur.deviceType != kDeviceSerial || !(cur.seriesFlags & (kSeriesLyra | kSeriesVega)))
        return 0;
    PnpTest& test = s.pnp[cur.slotIndex];
    if (!test.readerRunning) return 0;
    // Cleared before the test becomes active, so that an earlier result cannot end the wait below.
    test.result = 0;
    ++test.started;
    test.active = true;
    // 1200 baud with RTS raised, then dropped: the controller answers with its
    // identification string, which the slot's reader compares.
    configureSerialPort(1200);
    s.clock().sleepMs(100);
    configureSerialPort(1201);
    // Waits at most 50 times 100 ms, five seconds; a result still 0 after that is reported as no
    // match.
    for (int i = 0; i < 50 && test.result == 0; ++i) s.clock().sleepMs(100);
    test.active = false;
    const DeviceSlot& slot = s.slots[cur.slotIndex];
    // The slot's own rate must be back before the next command is sent.
    configureSerialPort(slot.baudRate);
    sendShared({0xF1, 0, 0, 0, 0});
    *out = test.result == 1 ? 1 : 0;
    return 1;
}

}  // namespace kv::discovery
