// Little-endian fields and byte sums of file formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::bytes {

// The sum of n bytes, kept to the width of Sum.
template <typename Sum>
Sum sum(const uint8_t* p, size_t n) {
    Sum s = 0;
    for (size_t i = 0; i < n; ++i) s = static_cast<Sum>(s + p[i]);
    return s;
}

inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace kv::bytes
