// The boot loader of a simulated controller unit, and the firmware it programs.
//
// The loader is entered by the guarded pair of entry commands, answers the block size
// (D2), takes blocks (D0, data in output reports or four-byte data commands, D1 with the
// block checksum) into its flash and starts the firmware in the flash after the last block
// (loaders from 2.07 on, or after the finishing command when the new boot loader runs) or
// at the next reset. Firmware it can start carries a small identity record at
// kIdentityOffset, from which the controller then reports its versions.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "kvsim/controller.h"

namespace kvsim {

// What the simulated firmware says about itself.
struct FirmwareIdentity {
    uint16_t product = 3500;  // bit 15 (slave image) is ignored
    uint8_t major = 1;
    uint8_t minor = 2;
    uint8_t letter = 1;  // the sub type of the image
    uint8_t variant = 5;
    uint16_t build = 7;
};

inline constexpr size_t kIdentityOffset = 0x40;
inline constexpr size_t kIdentitySize = 16;  // "KVSIMFW" and a zero, then the fields

// A firmware image of size bytes (at least kIdentityOffset + kIdentitySize) carrying the
// identity; the other bytes follow a pattern that seed varies.
std::vector<uint8_t> simulatedFirmware(const FirmwareIdentity& identity, size_t size,
                                       uint8_t seed = 0);
std::optional<FirmwareIdentity> readIdentity(const std::vector<uint8_t>& image);

// Per unit (Unit::state<BootLoader>()).
struct BootLoader {
    // Configuration.
    uint32_t blockSize = 1024;
    bool answersBlockSize = true;  // D2 answered; a Lyra loader refuses it by default
    uint32_t flashSize = 256 * 1024;
    bool selfRestart = false;            // starts the firmware after the last block
    std::set<uint32_t> protectedBlocks;  // D0 answers 4: no data needed
    int64_t refuseBlock = -1;            // D1 of this block is refused ...
    int refuseTimes = 0;                 // ... this often (-1: always)
    bool silentLastEnd = false;          // the D1 of block 0 gets no answer
    bool noReturn = false;               // once it starts the firmware, gone for good

    // What the flash holds.
    std::vector<uint8_t> flash;  // empty: never programmed (the configured firmware)
    bool appValid = true;        // the loader can start the firmware in the flash

    // The programming session.
    int guardStage = 0;           // 1: entry A came last
    bool erased = false;          // the first block of this session has been started
    bool finishExpected = false;  // the new boot loader takes the finishing command
    bool enteringBoot = false;    // a restart into the loader is under way
    bool blockOpen = false;
    uint32_t block = 0;
    bool blank = false;
    bool corrupt = false;
    std::vector<uint8_t> received;
    uint32_t blocksWritten = 0;  // in this session
};

}  // namespace kvsim
