// HID interfaces of the system through hidapi (hidraw).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "kvplatform/backend.h"

namespace kv::platform {

// The vendor's hidraw interfaces, one entry per device node.
std::vector<HidInterface> listSystemHid(uint16_t vendorId);

// Opens a hidraw node; nullptr when it cannot be opened, with the reason in `error` when
// the system gave one (permission, busy).
std::shared_ptr<Device> openSystemHid(const std::string& path, std::string& error);

}  // namespace kv::platform
