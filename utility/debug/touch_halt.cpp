/*
 * Switches the controller's event halt on and off and keeps the debug record and HaltState in step
 * with the commands sent. When the controller reports a halt, disarming and releasing turn
 * scanning on and then clear the halt.
 */
#include "touch_halt.h"

namespace kv::debug {
namespace {

// Each halt item is a value byte at its offset and the device value two bytes on.
struct HaltItem {
    size_t offset;
    uint8_t wanted;
};
constexpr HaltItem kHaltItems[] = {{16, 1}, {24, 1}, {32, 1}, {48, 0}, {56, 0},
                                   {64, 0}, {72, 0}, {80, 0}, {88, 0}, {96, 1}};

}  // namespace

bool readEventHaltAvailable(const binding::DeviceAccess& dev) {
    if (!eventHaltSupported(dev.debugRecord)) return false;
    // A successful clear is the test for support, so calling this also discards a pending halt.
    return callEntry(dev.table.ClearEventHalt, dev.handle) != 0;
}

void armTouchAndHalt(const binding::DeviceAccess& dev, HaltState& halt) {
    KVDebug& d = dev.debugRecord;
    bool changed = false;
    for (const HaltItem& item : kHaltItems) {
        // For the item at 16, byte 18 is compared with 1, and byte 16 is set to 1 only if they
        // differ.
        if (byteAt(d, item.offset + 2) == item.wanted) continue;
        setByteAt(d, item.offset, item.wanted);
        changed = true;
    }
    // Nothing is sent when the device already holds all the wanted values.
    if (changed) {
        callEntry(dev.table.ParameterUpdateLock, dev.handle, 1);
        callEntry(dev.table.SetParameterDebug, dev.handle, &d);
        callEntry(dev.table.ParameterUpdateLock, dev.handle, 0);
    }
    callEntry(dev.table.SwitchEventHalt, dev.handle, 1);
    d.haltState[1] = 1;
    halt.armed = true;
}

void disarmTouchAndHalt(const binding::DeviceAccess& dev, HaltState& halt) {
    callEntry(dev.table.SwitchEventHalt, dev.handle, 0);
    dev.debugRecord.haltState[1] = 0;
    halt.armed = false;
    if (halt.available) {
        uint8_t flag = 0;
        callEntry(dev.table.GetEventHalt, dev.handle, &flag);
        if (flag) {
            callEntry(dev.api.EnablePCAPScan, dev.handle, 1);
            callEntry(dev.table.ClearEventHalt, dev.handle);
        }
        return;
    }
    KVStateFlags state{};
    state.size = sizeof state;
    // Without an event halt to ask about, the state flags decide: scanning is turned on when bit 0
    // of w0 is clear.
    if (callEntry(dev.api.GetStateFlagEx, dev.handle, &state) && !(state.w0 & 1))
        callEntry(dev.api.EnablePCAPScan, dev.handle, 1);
}

// Unlike disarming, this sends no SwitchEventHalt, so haltState[1] stays as it was.
void releaseHalt(const binding::DeviceAccess& dev, HaltState& halt) {
    if (!halt.available) return;
    halt.armed = false;
    uint8_t flag = 0;
    if (callEntry(dev.table.GetEventHalt, dev.handle, &flag) && flag) {
        callEntry(dev.api.EnablePCAPScan, dev.handle, 1);
        callEntry(dev.table.ClearEventHalt, dev.handle);
    }
}

}  // namespace kv::debug
