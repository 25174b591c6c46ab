// The vendor kernel driver's character devices and its service settings.
//
// A request is ioctl(fd, code, buffer): the request code is the ioctl number, the buffer
// holds max(in, out) bytes, the input bytes first; the driver writes its output over the
// same buffer and the ioctl's non-negative return value is the number of output bytes.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "device.h"

namespace kv::platform {

std::shared_ptr<Device> openSystemDriver(const std::string& path, std::string& error);

// The driver's service settings: an ini file with the sections [Parameters] and [Enum]
// (/etc/kvhidusb.conf, or the file KV_DRIVER_SERVICE_FILE names). Section and value
// names compare without regard to case.
std::optional<std::string> driverServiceSetting(const std::string& key, const std::string& name);
std::optional<std::string> findIniValue(std::istream& in, const std::string& section,
                                        const std::string& name);

}  // namespace kv::platform
