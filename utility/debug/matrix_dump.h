// One sensor-matrix dump of the log: title, column numbering, one line per sensor row, and
// for raw counts the difference to the base line.
#pragma once

#include "debug_device.h"
#include "log_file.h"

namespace kv::debug {

enum class DumpKind { BaseLine, ModeDiff, EventHalt, RawCount };

struct DumpContext {
    LogFile& out;
    const binding::DeviceAccess& dev;
    HaltState& halt;
    Cells& baseLine;        // kept from the base-line dump
    bool baseMinusCurrent;  // feature flag 2 bit 0: differences are base line - current
};

// False when the frame could not be read (the sequence then ends).
bool writeDump(DumpContext& c, DumpKind kind, int number);

}  // namespace kv::debug
