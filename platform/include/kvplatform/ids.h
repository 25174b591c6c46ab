// Identifiers fixed by the controller family.
#pragma once

#include <cstdint>

namespace kv::platform {

// USB vendor id of the controllers.
inline constexpr uint16_t kVendorId = 0x2C9A;

}  // namespace kv::platform
