// The header block of a device-information log: time, versions, interface, state and
// feature flags, frequency hopping, the raw parameter lists and the event-halt state.
#pragma once

#include <ctime>

#include "debug_device.h"
#include "log_file.h"

namespace kv::debug {

enum class LogFunction { DeviceInformation = 0, TouchAndHalt = 1 };

// The controller's feature flags as read for the log.
struct FeatureFlags {
    uint8_t f[8] = {};
};

// Writes the block; stops the controller's scanning for the rest of the log. Returns the
// feature flags the matrix dumps depend on and leaves the event-halt state in halt.
FeatureFlags writeHeader(LogFile& out, const binding::DeviceAccess& dev, HaltState& halt,
                         LogFunction function, const std::tm& now);

// The controller's answer to a five-byte command; false when it failed.
bool query(const binding::DeviceAccess& dev, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t* reply);

}  // namespace kv::debug
