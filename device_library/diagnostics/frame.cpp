// Reading one frame: a bulk transfer of the whole frame, or two cells per exchange.
#include "diagnostics/diagnostics.h"
#include "transport/exchange.h"

namespace kv::diag {
namespace {

bool readBulk(KVRawArray& rec) {
    if (!sendShared({0xFA, 0, 0, 0, 0})) return false;
    return readBulkWords(rec.bulkLength, rec.frameCount, reinterpret_cast<uint16_t*>(rec.frame));
}

// A cell read addresses the column of a frame row with one byte.
constexpr int kCellColumns = 256;

bool readByCells(KVRawArray& rec) {
    const int columns = rowWords(rec);
    if (columns > kCellColumns) {
        // A wider row would read values 0, 1, ... again in place of 256 and up.
        if (DeviceSlot* slot = state().currentSlot())
            slot->refusal = "a frame row of " + std::to_string(columns) +
                            " values cannot be read cell by cell (at most 256)";
        return false;
    }
    for (int i = 0; i < rec.rows; ++i) {
        int16_t* row = rec.frame + i * columns;
        for (int j = 0; j < columns; j += 2) {
            const bool last = j + 1 == columns;
            const int other = last ? j : j + 1;
            uint16_t v0 = 0, v1 = 0;
            if (!readCells(uint8_t(i), uint8_t(j), uint8_t(i), uint8_t(other), v0, v1))
                return false;
            row[j] = static_cast<int16_t>(v0);
            if (!last) row[j + 1] = static_cast<int16_t>(v1);
        }
    }
    return true;
}

}  // namespace

bool readCells(uint8_t row0, uint8_t col0, uint8_t row1, uint8_t col1, uint16_t& value0,
               uint16_t& value1) {
    if (!sendShared({0xE8, row0, col0, row1, col1})) return false;
    value1 = static_cast<uint16_t>(r(3) | (r(4) << 8));
    // With the second cell (0, 0) the controller answers the single value in r3 and r4.
    value0 = (row1 == 0 && col1 == 0) ? value1 : static_cast<uint16_t>(r(1) | (r(2) << 8));
    return true;
}

void splitFrame(KVRawArray& rec) {
    const int columns = rowWords(rec);
    const int g = rec.mutualColumns, f = rec.sectorColumns;
    for (int i = 0; i < rec.rows; ++i) {
        const int16_t* row = rec.frame + i * columns;
        if (!(rec.scanConfig & KV_SCAN_SKIP_MUTUAL) && rec.mutualCount > 0)
            for (int c = 0; c < g; ++c) rec.mutual[i * g + c] = row[c];
        if (!(rec.scanConfig & KV_SCAN_SKIP_SECTOR) && rec.sectorCount > 0 && rec.sector)
            for (int k = 0; k < f; ++k) rec.sector[i * f + k] = row[g + k];
        if (!(rec.scanConfig & KV_SCAN_SKIP_SELF) && rec.selfCount > 0 && rec.self)
            rec.self[i] = row[g + f];
    }
}

bool readFrame(KVRawArray& rec) {
    if (DeviceSlot* slot = state().currentSlot()) slot->refusal.clear();
    if (!arraysUsable(rec)) return false;
    if (!(rec.bulkLength ? readBulk(rec) : readByCells(rec))) return false;
    splitFrame(rec);
    return true;
}

}  // namespace kv::diag
