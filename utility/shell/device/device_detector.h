// The shell's use of the binding's detection, on the program's device access: the device
// handle and the firmware information record are the binder's, the rest is the program's
// device state. The only way the shell opens a device.
#pragma once

#include "binding/device_access.h"
#include "core/device_state.h"
#include "core/timer_service.h"
#include "library/binder.h"

namespace kv::shell {

class DeviceDetector {
  public:
    DeviceDetector(const Binder& binder, const binding::DeviceAccess& access, DeviceState& device,
                   TimerService& timers)
        : binder_(binder), access_(access), device_(device), timers_(timers) {}

    // Closes the current device, then looks for one; true when a device is open and its
    // type is known. Fails at once when the library is not loaded.
    bool detect();
    // Reads the version record and the firmware information and derives the device flags,
    // the extended identification and the parameter CRC. False (nothing derived) when the
    // versions or the information cannot be read.
    bool read();

  private:
    const Binder& binder_;
    const binding::DeviceAccess& access_;
    DeviceState& device_;
    TimerService& timers_;
};

}  // namespace kv::shell
