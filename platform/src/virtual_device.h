// Virtual devices: every Unix socket named in KV_VIRTUAL_DEVICES (colon-separated) stands
// for one HID or driver device served by the simulator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device.h"
#include "kvplatform/backend.h"

namespace kv::platform {

std::vector<std::string> virtualDevicePaths();
bool isVirtualDevicePath(const std::string& path);

// The HID devices among them, with the ids, location and manufacturer of their hello.
std::vector<HidInterface> listVirtualHid(uint16_t vendorId);
// nullptr when the device cannot be opened, with the reason in `error` when it refused.
std::shared_ptr<Device> openVirtualHid(const std::string& socketPath, std::string& error);
// The driver device that announced `devicePath` in its hello; nullptr when none did.
std::shared_ptr<Device> openVirtualDriver(const std::string& devicePath, std::string& error);

}  // namespace kv::platform
