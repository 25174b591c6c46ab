// One block of a firmware image written to a boot loader: start command, data (output
// reports or four-byte data commands, with the reply switch off), end command with the
// block checksum.
#pragma once

#include <cstdint>
#include <vector>

#include "binding/entry_points.h"

namespace kv::firmware {

struct BlockLayout {
    uint32_t blockSize = 0;
    bool outputReports = false;  // data in output reports of reportLength bytes
    uint16_t reportLength = 0;
    bool newBoot = false;  // the new boot loader runs (and takes the finishing command)
    bool lyra = false;
};

// Block results besides the failing opcodes 0xD0 and 0xD1.
inline constexpr int kBlockWritten = 1;
inline constexpr int kBlockNotNeeded = 0xBB;  // the controller needs no data for this block
inline constexpr int kStartBlockFailed = 0xD0;
inline constexpr int kEndBlockFailed = 0xD1;

// The index of the last block: size / block size, one less when that leaves no remainder.
uint32_t lastBlockIndex(uint32_t imageSize, uint32_t blockSize);

// The 16-bit sum of the block's bytes and whether every byte is 0xFF.
struct BlockSum {
    uint16_t sum = 0;
    bool blank = true;
};
BlockSum blockSum(const std::vector<uint8_t>& block);

class BlockWriter {
  public:
    BlockWriter(const binding::EntryPoints& api, KVHandle device, const std::vector<uint8_t>& image,
                const BlockLayout& layout);
    // Writes block b; kBlockWritten, kBlockNotNeeded, or the opcode that failed.
    int write(uint32_t b);

  private:
    bool send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t* reply);
    void transfer();

    const binding::EntryPoints& api_;
    KVHandle device_;
    const std::vector<uint8_t>& image_;
    BlockLayout layout_;
    std::vector<uint8_t> buffer_;
};

}  // namespace kv::firmware
