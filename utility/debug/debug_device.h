// What the Debug tools share: the device access they reach the controller through,
// record fields by offset, and the halt flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "binding/device_access.h"
#include "common/record_stamp.h"

namespace kv::debug {

using binding::callEntry;

// Fields of a record by byte offset, as the controller's groups lay them out.
template <class Record>
uint8_t byteAt(const Record& r, size_t offset) {
    return reinterpret_cast<const uint8_t*>(&r)[offset];
}
template <class Record>
void setByteAt(Record& r, size_t offset, uint8_t v) {
    reinterpret_cast<uint8_t*>(&r)[offset] = v;
}
template <class Record>
uint16_t wordAt(const Record& r, size_t offset) {
    uint16_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
    return v;
}
template <class Record>
uint32_t dwordAt(const Record& r, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
    return v;
}

// The debug group supports the event halt.
inline bool eventHaltSupported(const KVDebug& d) {
    return dwordAt(d, 8) != 0;
}

// One 16-bit value per cell of the raw-array descriptor.
using Cells = std::vector<uint16_t>;

// Flags shared by the Debug page, its log and the Touch and Halt switch.
struct HaltState {
    bool armed = false;      // Touch and Halt armed
    bool available = false;  // the controller can report an event halt
    uint8_t triggered = 0;   // the event-halt state read by the log
    Cells eventHaltCopy;     // the signal matrix captured when an event halt was found
};

}  // namespace kv::debug
