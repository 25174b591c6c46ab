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

bool readEventHaltAvailable(DebugDevice& dev) {
    if (!eventHaltSupported(dev.debugRecord)) return false;
    return call(dev.table.ClearEventHalt, dev.device) != 0;
}

void armTouchAndHalt(DebugDevice& dev, HaltState& halt) {
    KVDebug& d = dev.debugRecord;
    bool changed = false;
    for (const HaltItem& item : kHaltItems) {
        if (byteAt(d, item.offset + 2) == item.wanted) continue;
        setByteAt(d, item.offset, item.wanted);
        changed = true;
    }
    if (changed) {
        call(dev.table.ParameterUpdateLock, dev.device, 1);
        call(dev.table.SetParameterDebug, dev.device, &d);
        call(dev.table.ParameterUpdateLock, dev.device, 0);
    }
    call(dev.table.SwitchEventHalt, dev.device, 1);
    d.haltState[1] = 1;
    halt.armed = true;
}

void disarmTouchAndHalt(DebugDevice& dev, HaltState& halt) {
    call(dev.table.SwitchEventHalt, dev.device, 0);
    dev.debugRecord.haltState[1] = 0;
    halt.armed = false;
    if (halt.available) {
        uint8_t flag = 0;
        call(dev.table.GetEventHalt, dev.device, &flag);
        if (flag) {
            call(dev.api.EnablePCAPScan, dev.device, 1);
            call(dev.table.ClearEventHalt, dev.device);
        }
        return;
    }
    KVStateFlags state{};
    state.size = sizeof state;
    if (call(dev.api.GetStateFlagEx, dev.device, &state) && !(state.w0 & 1))
        call(dev.api.EnablePCAPScan, dev.device, 1);
}

void releaseHalt(DebugDevice& dev, HaltState& halt) {
    if (!halt.available) return;
    halt.armed = false;
    uint8_t flag = 0;
    if (call(dev.table.GetEventHalt, dev.device, &flag) && flag) {
        call(dev.api.EnablePCAPScan, dev.device, 1);
        call(dev.table.ClearEventHalt, dev.device);
    }
}

}  // namespace kv::debug
