// A caller-owned, size-stamped record seen as bytes. Every access stays inside both the
// size the caller stamped and the record's real layout size, so a short or over-stated
// stamp never makes the library write past the caller's record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kv::params {

class RecordBytes {
  public:
    RecordBytes(void* record, uint32_t layoutSize) : p_(static_cast<uint8_t*>(record)) {
        std::memcpy(&size_, p_, sizeof size_);
        limit_ = std::min(size_, layoutSize);
    }

    // The size the caller stamped (thresholds of trailing fields compare with it).
    uint32_t size() const { return size_; }
    bool covers(size_t offset, size_t width) const { return offset + width <= limit_; }

    uint8_t u8(size_t off) const { return covers(off, 1) ? p_[off] : 0; }
    uint16_t u16(size_t off) const { return covers(off, 2) ? p_[off] | p_[off + 1] << 8 : 0; }
    uint32_t u32(size_t off) const {
        return covers(off, 4) ? uint32_t(u16(off)) | uint32_t(u16(off + 2)) << 16 : 0;
    }
    void set8(size_t off, uint8_t v) {
        if (covers(off, 1)) p_[off] = v;
    }
    void set16(size_t off, uint16_t v) {
        if (!covers(off, 2)) return;
        p_[off] = uint8_t(v);
        p_[off + 1] = uint8_t(v >> 8);
    }
    void set32(size_t off, uint32_t v) {
        if (!covers(off, 4)) return;
        set16(off, uint16_t(v));
        set16(off + 2, uint16_t(v >> 16));
    }

  private:
    uint8_t* p_;
    uint32_t size_ = 0;
    uint32_t limit_ = 0;
};

// Header fields of every group record.
inline constexpr size_t kItemMaskOffset = 4;
inline constexpr size_t kStatusOffset = 6;
inline constexpr size_t kPresentOffset = 8;
inline constexpr size_t kHeaderSize = 12;

}  // namespace kv::params
