// The serial plug-and-play test: a Lyra or Vega controller answers a 1200-baud line change
// with an 11-byte identification string, which is compared byte by byte as it arrives.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kv::notify {

inline constexpr uint8_t kPnpMatch = 1;
inline constexpr uint8_t kPnpMismatch = 0xFF;

// "(", two revision bytes, the manufacturer id, four product digits, ")", each with bit 7 set.
using PnpString = std::array<uint8_t, 11>;
const PnpString& lyraPnpString();
const PnpString& vegaPnpString();

class PnpMatcher {
  public:
    // Compares the bytes with the expected string of the series; writes 1 to result when the
    // last byte matches and 0xFF at the first mismatch. The position carries over between calls.
    void feed(const uint8_t* data, size_t length, uint8_t seriesFlags, std::atomic<int>& result);
    void reset() { position_ = 0; }

  private:
    size_t position_ = 0;
};

}  // namespace kv::notify
