// What the Debug tools share: the device access they reach the controller through,
// record fields by offset, and the halt flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "binding/device_access.h"
#include "common/bytes.h"
#include "common/record_stamp.h"

namespace kv::debug {

using binding::callEntry;

using bytes::byteAt;
using bytes::dwordAt;
using bytes::setByteAt;
using bytes::wordAt;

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
