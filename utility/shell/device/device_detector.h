// Finding and reading the controller: USB HID first, then the kernel driver, then the first
// serial controller. The only way the shell opens a device.
#pragma once

#include "library/binder.h"
#include "core/device_state.h"
#include "core/timer_service.h"

namespace kv::shell {

class DeviceDetector {
public:
    DeviceDetector(Binder& binder, DeviceState& device, TimerService& timers)
        : binder_(binder), device_(device), timers_(timers) {}

    // Closes the current device, then looks for one; true when a device is open and its
    // type is known.
    bool detect();
    // Reads the version record and the firmware information and derives the device flags,
    // the extended identification and the parameter CRC. False (nothing derived) when the
    // versions or the information cannot be read.
    bool read();
    // Closes the device (when one is open) and forgets it.
    void close();

private:
    static void onSerialController(const char* devicePath, const char* modelText, int portIndex);

    Binder& binder_;
    DeviceState& device_;
    TimerService& timers_;
};

}  // namespace kv::shell
