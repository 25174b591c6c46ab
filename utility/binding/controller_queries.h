// Five-byte controller queries the program sends outside the library's own exports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "binding/device_access.h"

namespace kv::binding {

// E0 00 F7: true when the controller answers and reports its base as stable.
bool baseStable(const DeviceAccess& d);

// E4 00 00 00 00: the environment reference of the controller.
struct EnvironmentReference {
    uint16_t version = 0;  // answer bytes 1·256 + 2
    uint16_t status = 0;   // answer bytes 3·256 + 4
    bool notInitialized() const { return status & 0x0001; }
    bool building() const { return status & 0x0100; }
};
std::optional<EnvironmentReference> readEnvironmentReference(const DeviceAccess& d);

// E7: the four bytes of the extended identification; nothing when the command fails.
std::optional<std::array<uint8_t, 4>> readExtendedIdentification(const DeviceAccess& d);

}  // namespace kv::binding
