// The library's records carry their own size in their first 32-bit field; the library
// takes a record's layout from it. Every record the program hands over is stamped here.
#pragma once

#include <cstdint>
#include <cstring>

namespace kv {

// Zero-fills size bytes at record and writes size into its first field.
inline void clearStamped(void* record, uint32_t size) {
    std::memset(record, 0, size);
    std::memcpy(record, &size, sizeof size);
}

// Zero-fills a record and stamps it again: what a reader does before reading it anew.
template <class Record>
void clearRecord(Record& record) {
    clearStamped(&record, sizeof(Record));
}

// A zero-filled record carrying its size.
template <class Record>
Record stampedRecord() {
    Record record{};
    clearRecord(record);
    return record;
}

template <class Record>
uint32_t stampedSize(const Record& record) {
    uint32_t size = 0;
    std::memcpy(&size, &record, sizeof size);
    return size;
}

}  // namespace kv
