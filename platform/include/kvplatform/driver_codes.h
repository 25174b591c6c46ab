// Request codes of the vendor's kernel driver (buffered, any-access, device type 0x22),
// shared by the library and the simulated controller.
#pragma once

#include <cstdint>

namespace kv::ioctl {

inline constexpr uint32_t kDriverMajor = 0x223C00;
inline constexpr uint32_t kDriverMinor = 0x223C04;
inline constexpr uint32_t kPortNumber = 0x223C40;
inline constexpr uint32_t kDriverThird = 0x223C80;
inline constexpr uint32_t kFamilyCode = 0x223CA8;
inline constexpr uint32_t kBaudRate = 0x223CB4;
inline constexpr uint32_t kDataReportSwitch = 0x223D20;
inline constexpr uint32_t kReportMode = 0x223D34;
inline constexpr uint32_t kWriteCommandOld = 0x223D48;
inline constexpr uint32_t kReadReplyOld = 0x223D4C;
inline constexpr uint32_t kWriteCommand = 0x223D88;
inline constexpr uint32_t kReadReply = 0x223D8C;
inline constexpr uint32_t kMonitorId = 0x223DAC;

}  // namespace kv::ioctl
