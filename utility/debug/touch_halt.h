// Touch and Halt: the controller freezes its scanning at the next abnormal touch event.
// Arming brings the debug group to the halt settings and switches the halt on; disarming
// switches it off and lets a halted controller scan again.
#pragma once

#include "debug_device.h"

namespace kv::debug {

// At a device refresh: whether the controller can report an event halt (and any old
// halt cleared).
bool readEventHaltAvailable(const binding::DeviceAccess& dev);

void armTouchAndHalt(const binding::DeviceAccess& dev, HaltState& halt);
void disarmTouchAndHalt(const binding::DeviceAccess& dev, HaltState& halt);

// After a log that was not written: a halted controller scans again.
void releaseHalt(const binding::DeviceAccess& dev, HaltState& halt);

}  // namespace kv::debug
