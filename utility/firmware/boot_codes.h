// The commands of the controllers' boot loader, shared by the programming engine and the
// simulated controller. The guard patterns and the confirmation byte are fixed by the boot
// loader: it enters programming only after entry A directly followed by entry B, and it
// starts the new firmware on the finishing command only with the confirmation byte.
#pragma once

#include <array>
#include <cstdint>

namespace kv::boot {

inline constexpr uint8_t kEntryOpcode = 0xFF;      // standard series
inline constexpr uint8_t kEntryOpcodeLyra = 0xE8;  // Lyra series
inline constexpr std::array<uint8_t, 4> kEntryGuardA = {0x4B, 0x56, 0x42, 0x4C};
inline constexpr std::array<uint8_t, 4> kEntryGuardB = {0xB4, 0xA9, 0xBD, 0xB3};

inline constexpr uint8_t kPollOpcode = 0xED;        // version info: build 0xAA55 in the loader
inline constexpr uint8_t kBootMarkerLow = 0x55;     // reply byte 3
inline constexpr uint8_t kBootMarkerHigh = 0xAA;    // reply byte 4
inline constexpr uint8_t kBlockSizeOpcode = 0xD2;   // r1 + 256 r2 + 65536 r3
inline constexpr uint8_t kStartBlockOpcode = 0xD0;  // D0 bl bh f f
inline constexpr uint8_t kEndBlockOpcode = 0xD1;    // D1 - - cl ch
inline constexpr uint8_t kFinishOpcode = 0xD8;      // D8 - confirm - -
inline constexpr uint8_t kFinishConfirm = 0x5A;

inline constexpr uint8_t kBlankFlag = 0xFF;     // D0 bytes 3 and 4 of an all-0xFF block
inline constexpr uint8_t kNoDataNeeded = 0x04;  // D0 / D1 answer byte 4
inline constexpr uint16_t kLyraBlankChecksum = 0xFFFF;
inline constexpr int kDataCommandIndexes = 128;  // data commands count their offset / 4 mod 128

// The boot loader from which on a combined update needs no second reset (major * 100 + minor).
inline constexpr int kSingleResetBootVersion = 207;
// Without a size from the controller a Lyra boot loader takes blocks of this many bytes.
inline constexpr uint32_t kLyraDefaultBlockSize = 512;

}  // namespace kv::boot
