// Request codes of the vendor driver.
#pragma once

#include <cstdint>

namespace kvsim::driver {

// Names the request codes that a caller passes to DriverEndpoint::request to pick an operation;
// writing a command and reading its reply each have two codes, the second pair marked New, and
// both pairs stay supported side by side.
inline constexpr uint32_t kMajorVersion = 0x223C00;
inline constexpr uint32_t kMinorVersion = 0x223C04;
inline constexpr uint32_t kPortNumber = 0x223C40;
inline constexpr uint32_t kThirdVersion = 0x223C80;
inline constexpr uint32_t kFamily = 0x223CA8;
inline constexpr uint32_t kBaudRate = 0x223CB4;
inline constexpr uint32_t kDataReport = 0x223D20;
inline constexpr uint32_t kReportMode = 0x223D34;
inline constexpr uint32_t kWriteCommand = 0x223D48;
inline constexpr uint32_t kReadReply = 0x223D4C;
inline constexpr uint32_t kWriteCommandNew = 0x223D88;
inline constexpr uint32_t kReadReplyNew = 0x223D8C;
inline constexpr uint32_t kMonitorId = 0x223DAC;

}  // namespace kvsim::driver
