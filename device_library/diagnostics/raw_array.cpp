// Building the raw-array record: what the controller can do, how a frame is transferred,
// what it skips, the matrix geometry, and the arrays sized from it.
#include "diagnostics/array_pool.h"
#include "diagnostics/diagnostics.h"
#include "transport/exchange.h"

namespace kv::diag {
namespace {

struct Geometry {
    int rows = 0;     // E
    int mutual = 0;   // G
    int sectors = 0;  // F
};

// Controllers of parameter version 1.00 and earlier describe the matrix in panel pages.
bool panelPageGeometry(Geometry& g) {
    if (!sendShared({0xE5, 0, 0, 0, 1})) return false;
    const uint8_t p1[4] = {r(1), r(2), r(3), r(4)};
    if (!sendShared({0xEF, 0, 0, 0, 0})) return false;
    g.sectors = sendShared({0xE5, 0, 0, 0, 2}) ? r(1) : p1[3] >> 4;
    const bool columnsFirst = p1[3] & 0x01;
    g.mutual = columnsFirst ? p1[0] : p1[1];
    g.rows = columnsFirst ? p1[1] : p1[0];
    return true;
}

// Later controllers give it as panel items; feature byte 2 bit 4 says which is which.
bool itemGeometry(Geometry& g, const DeviceSlot& slot) {
    uint8_t a = 0, b = 0, sectors = 0;
    if (!readItem(2, 2, &a, &b)) return false;
    const bool transposed = slot.featureFlags[2] & 0x10;
    g.rows = transposed ? a : b;
    g.mutual = transposed ? b : a;
    if (!readItem(2, 3, nullptr, &sectors)) return false;
    g.sectors = sectors;
    return true;
}

uint16_t bulkReportLength() {
    const auto& cur = state().current;
    if (cur.deviceType != kDeviceHid && cur.deviceType != kDeviceDriverUsb) return 0;
    if (!sendShared({0xFA, 0, 0, 0, 0})) return 0;
    uint16_t length = static_cast<uint16_t>(r(1) | (r(2) << 8));
    if (length == 0) length = 8;
    // The driver may deliver shorter blocks than the controller announces: read cell by cell.
    if (cur.deviceType == kDeviceDriverUsb && !probeBulkRead(length)) length = 0;
    return length;
}

void allocate(KVRawArray& rec) {
    freeArrays(rec);
    rec.frame = allocateArray(rec.frameCount);
    rec.mutual = allocateArray(rec.mutualCount);
    if (!(rec.capabilities & KV_CAP_NO_SECTOR) && rec.sectorCount > 0)
        rec.sector = allocateArray(rec.sectorCount);
    else
        rec.sectorCount = 0;
    if (!(rec.capabilities & KV_CAP_NO_SELF) && rec.selfCount > 0)
        rec.self = allocateArray(rec.selfCount);
    else
        rec.selfCount = 0;
}

bool fits(const int16_t* array, int count) {
    if (count <= 0) return true;
    return array && arrayCapacity(array) >= count;
}

}  // namespace

bool buildRawArray(KVRawArray& rec) {
    if (!sendShared({0xF9, 0xFF, 0, 0, 0})) return false;
    rec.capabilities = r(3);
    rec.bulkLength = bulkReportLength();
    uint8_t scan[4];
    if (!readRegister(0, 0x4E, scan)) return false;
    rec.scanConfig = scan[3];

    const DeviceSlot* slot = state().currentSlot();
    if (!slot) return false;
    Geometry g;
    if (!(slot->parameterVersion <= 100 ? panelPageGeometry(g) : itemGeometry(g, *slot)))
        return false;
    rec.rows = static_cast<uint8_t>(g.rows);
    rec.mutualColumns = static_cast<uint8_t>(g.mutual);
    rec.sectorColumns = static_cast<uint8_t>(g.sectors);
    rec.mutualCount = g.rows * g.mutual;
    rec.sectorCount = g.sectors * g.rows;
    rec.selfCount = g.rows;
    rec.frameCount = g.rows * rowWords(rec);
    allocate(rec);
    return rec.frame && rec.mutual && (rec.sectorCount == 0 || rec.sector) &&
           (rec.selfCount == 0 || rec.self);
}

void freeArrays(KVRawArray& rec) {
    for (int16_t** array : {&rec.mutual, &rec.sector, &rec.self, &rec.frame}) {
        releaseArray(*array);
        *array = nullptr;
    }
}

bool arraysUsable(const KVRawArray& rec) {
    const int rows = rec.rows;
    // The split writes F sector values and one self value per row, whatever the counts say;
    // the counts may not exceed that.
    const bool sectorFits =
        rec.sectorCount <= 0 || !rec.sector || fits(rec.sector, rows * rec.sectorColumns);
    const bool selfFits = rec.selfCount <= 0 || !rec.self || fits(rec.self, rows);
    return rec.frameCount == rows * rowWords(rec) && rec.mutualCount == rows * rec.mutualColumns &&
           fits(rec.frame, rec.frameCount) && fits(rec.mutual, rec.mutualCount) && sectorFits &&
           selfFits && rec.sectorCount <= rows * rec.sectorColumns && rec.selfCount <= rows;
}

bool enterDiagnosticMode(bool on) {
    return on ? sendShared({0xF9, 0, 0, 0xC0, 0x01}) : sendShared({0xF9, 0, 0, 0, 0});
}

bool changeScan(const KVRawArray& rec) {
    uint8_t current[4];
    if (!readRegister(0, 0x4E, current)) return false;
    if (current[3] == rec.scanConfig) return true;
    // The scan configuration is written under the earlier-generation update lock.
    auto lock = [](uint8_t on) {
        sendShared({0xF3, 0, 0x07, 0, on});  // its answer does not matter
        return sendShared({0xF7, 0, 0, 0, on});
    };
    if (!lock(1)) return false;
    const bool written = writeRegister(0, 0x4E, rec.scanConfig);
    // Never leave the controller locked, even when the write failed.
    const bool unlocked = lock(0);
    return written && unlocked;
}

}  // namespace kv::diag
