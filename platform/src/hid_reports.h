// Input reports of hidraw nodes with the report id in front. A node delivers the report id
// only when the device numbers its reports; the back end's callers always find it in byte 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kv::platform {

// Whether a HID report descriptor has a Report ID item (then every report is numbered).
bool descriptorNumbersReports(const uint8_t* descriptor, size_t length);

// The same for the device behind a node such as /dev/hidraw3, from its descriptor in sysfs;
// nullopt when the descriptor cannot be read.
std::optional<bool> nodeNumbersReports(const std::string& devnode,
                                       const std::string& sysRoot = "/sys");

// One read of an input report into data: for a device without numbered reports, the report
// goes after a report id of 0. read returns the byte count, 0 on time-out, -1 on error.
int readWithReportId(bool numbered, uint8_t* data, size_t length,
                     const std::function<int(uint8_t* data, size_t length)>& read);

}  // namespace kv::platform
