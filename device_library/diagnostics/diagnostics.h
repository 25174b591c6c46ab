// Diagnostic frames of the sensor matrix: geometry and arrays, diagnostic mode, and reading
// one frame in bulk or cell by cell. Every operation works on the current device, which the
// caller has selected and checked to be of the standard series.
#pragma once

#include <cstdint>

#include "kv_diagnostics.h"

namespace kv::diag {

// Words of one frame row: G mutual values, F sector values and one self value.
inline int rowWords(const KVRawArray& r) {
    return r.mutualColumns + r.sectorColumns + 1;
}

// Capabilities, bulk length, scan configuration, geometry and fresh arrays.
bool buildRawArray(KVRawArray& record);
// Frees the record's arrays (only those the library allocated) and clears the pointers.
void freeArrays(KVRawArray& record);
// True when the record's arrays are the library's and large enough for its counts.
bool arraysUsable(const KVRawArray& record);

bool enterDiagnosticMode(bool on);
bool changeScan(const KVRawArray& record);

// One frame into record.frame (bulk or cells), then split into the three arrays.
bool readFrame(KVRawArray& record);
// Copies the frame into mutual, sector and self, leaving the parts the controller skips.
void splitFrame(KVRawArray& record);
// E8 row0 col0 row1 col1: the two cell values.
bool readCells(uint8_t row0, uint8_t col0, uint8_t row1, uint8_t col1, uint16_t& value0,
               uint16_t& value1);

bool rawCount(KVRawArray& record);
bool baseLine(KVRawArray& record);
bool modeFrame(KVRawArray& record, int mode);

}  // namespace kv::diag
