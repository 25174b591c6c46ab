/*
 * Programs one image block per write() call. The block is copied into a buffer that is reused from
 * call to call, blockSum() reads it for the checksum and the blank test, and transfer() then sends
 * the same bytes between the start and end commands. The image and the entry points are held by
 * reference, so both must outlive the writer.
 */
#include "firmware/block_writer.h"

#include <algorithm>

#include "firmware/boot_codes.h"

namespace kv::firmware {

// With 512-byte blocks, 1024 bytes give index 1 and 1025 bytes give 2. blockSize must not be 0,
// and imageSize 0 would wrap to 0xFFFFFFFF.
uint32_t lastBlockIndex(uint32_t imageSize, uint32_t blockSize) {
    const uint32_t blocks = imageSize / blockSize;
    return imageSize % blockSize == 0 ? blocks - 1 : blocks;
}

BlockSum blockSum(const std::vector<uint8_t>& block) {
    BlockSum s;
    for (uint8_t byte : block) {
        s.sum = static_cast<uint16_t>(s.sum + byte);
        if (byte != 0xFF) s.blank = false;
    }
    return s;
}

BlockWriter::BlockWriter(const binding::EntryPoints& api, KVHandle device,
                         const std::vector<uint8_t>& image, const BlockLayout& layout)
    : api_(api), device_(device), image_(image), layout_(layout), buffer_(layout.blockSize) {}

bool BlockWriter::send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t* reply) {
    uint8_t command[5] = {b0, b1, b2, b3, b4};
    return api_.SendCmd(device_, command, reply) == 1;
}

void BlockWriter::transfer() {
    const uint32_t size = layout_.blockSize;
    if (layout_.outputReports) {
        for (uint32_t sent = 0; sent < size; sent += layout_.reportLength)
            if (api_.SetOutputReport(device_, layout_.reportLength, buffer_.data() + sent) != 1)
                break;
        return;
    }
    // The reply switch is off: the data commands are only written.
    uint8_t reply[5] = {};
    for (uint32_t offset = 0; offset < size; offset += 4) {
        // The command number starts again after 127: offset 508 goes out as 127, offset 512 as 0.
        const auto n = static_cast<uint8_t>((offset / 4) % boot::kDataCommandIndexes);
        send(n, buffer_[offset], buffer_[offset + 1], buffer_[offset + 2], buffer_[offset + 3],
             reply);
    }
}

int BlockWriter::write(uint32_t b) {
    const uint32_t size = layout_.blockSize;
    const uint64_t offset = uint64_t(b) * size;
    const uint32_t last = lastBlockIndex(static_cast<uint32_t>(image_.size()), size);
    // A short last block keeps the 0xFF fill behind its data, and that padding counts in the sum.
    // b must not exceed last.
    const uint64_t length = b == last ? image_.size() - offset : size;
    std::fill(buffer_.begin(), buffer_.end(), 0xFF);
    std::copy_n(image_.begin() + static_cast<ptrdiff_t>(offset), length, buffer_.begin());
    const BlockSum s = blockSum(buffer_);

    uint8_t reply[5] = {};
    const uint8_t flag = s.blank ? boot::kBlankFlag : 0x00;
    if (!send(boot::kStartBlockOpcode, b & 0xFF, (b >> 8) & 0xFF, flag, flag, reply))
        return kStartBlockFailed;
    if (reply[4] == boot::kNoDataNeeded) return kBlockNotNeeded;

    api_.GetFeatureSwitch(0);
    if (!s.blank) transfer();
    api_.GetFeatureSwitch(1);

    // A sum of 0x1234 becomes 0xEDCB and is sent as 0xCB, then 0xED.
    uint16_t check = static_cast<uint16_t>(~s.sum);
    if (s.blank && layout_.lyra) check = boot::kLyraBlankChecksum;
    std::fill(std::begin(reply), std::end(reply), 0);
    const bool ended =
        send(boot::kEndBlockOpcode, 0, 0, check & 0xFF, static_cast<uint8_t>(check >> 8), reply);
    if (ended && (reply[4] == 0 || reply[4] == boot::kNoDataNeeded)) return kBlockWritten;
    const uint8_t answer = ended ? reply[4] : 0xFF;
    // A failed send leaves answer at 0xFF, which cannot pass for the 1 accepted from a Lyra.
    // Without the new boot loader, block 0 counts as written whatever the end command gave.
    if ((layout_.lyra && answer == 1) || (!layout_.newBoot && b == 0)) return kBlockWritten;
    return kEndBlockFailed;
}

}  // namespace kv::firmware
