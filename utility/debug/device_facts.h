// What the Debug page learns at a device refresh: the groups it depends on, the raw-array
// geometry and whether the controller can halt on an event.
#pragma once

#include "debug_device.h"

namespace kv::debug {

struct DeviceFacts {
    bool waterWarning = false;        // the water group allows the touch-disabled warning
    bool notificationSwitch = false;  // the misc group enables the debug notifications
    bool touchAndHalt = false;        // Touch and Halt can be offered
};

// Reads the groups and the raw-array geometry, sets halt.available and sizes the
// event-halt copy. groupsRead: the general, host-interface, water and misc records were
// read from this controller in the same refresh (by the Parameters page) and cannot have
// changed since: they are used as they are.
DeviceFacts readDeviceFacts(const binding::DeviceAccess& dev, HaltState& halt,
                            bool groupsRead = false);

}  // namespace kv::debug
