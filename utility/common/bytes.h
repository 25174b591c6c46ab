// Little-endian fields and byte sums: of file formats, of controller answers and of the
// library's records, whose fields the controller's groups lay out by byte offset.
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
inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A record's fields by byte offset.
template <class Record>
const uint8_t* fieldAt(const Record& r, size_t offset) {
    return reinterpret_cast<const uint8_t*>(&r) + offset;
}
template <class Record>
uint8_t byteAt(const Record& r, size_t offset) {
    return *fieldAt(r, offset);
}
template <class Record>
uint16_t wordAt(const Record& r, size_t offset) {
    return le16(fieldAt(r, offset));
}
template <class Record>
uint32_t dwordAt(const Record& r, size_t offset) {
    return le32(fieldAt(r, offset));
}
template <class Record>
void setByteAt(Record& r, size_t offset, uint8_t v) {
    reinterpret_cast<uint8_t*>(&r)[offset] = v;
}
template <class Record>
void setWordAt(Record& r, size_t offset, uint16_t v) {
    putLe16(reinterpret_cast<uint8_t*>(&r) + offset, v);
}

}  // namespace kv::bytes
