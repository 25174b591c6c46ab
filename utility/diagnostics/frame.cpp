/*
 * Turns the library's raw-array record into a Frame that owns its values, with the geometry taken
 * from that same record.
 */
#include "frame.h"

namespace kv::diag {

Geometry geometryOf(const KVRawArray& record) {
    Geometry g;
    g.rows = record.rows;
    g.columns = record.mutualColumns;
    g.sectors = record.sectorColumns;
    // A count is kept only together with its array, so a kind without an array is treated as not
    // delivered.
    g.sectorCount = record.sectorCount > 0 && record.sector ? record.sectorCount : 0;
    g.selfCount = record.selfCount > 0 && record.self ? record.selfCount : 0;
    return g;
}

std::vector<uint16_t> copyCounts(const int16_t* values, int count) {
    // A zero or negative count gives an empty vector, a null array gives zeros. Negative values
    // wrap: -1 is kept as 65535.
    std::vector<uint16_t> out(count > 0 ? static_cast<size_t>(count) : 0, 0);
    if (values)
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(values[i]);
    return out;
}

Frame::Frame(const Geometry& g)
    : geometry_(g),
      mutual_(static_cast<size_t>(g.mutualCount() > 0 ? g.mutualCount() : 0), 0),
      sector_(static_cast<size_t>(g.sectorCount), 0),
      self_(static_cast<size_t>(g.selfCount), 0),
      words_(static_cast<size_t>(g.rows > 0 ? g.rows * g.rowWords() : 0), 0) {}

Frame Frame::copyOf(const KVRawArray& record) {
    Frame f(geometryOf(record));
    f.mutual_ = copyCounts(record.mutual, f.geometry_.mutualCount());
    f.sector_ = copyCounts(record.sector, f.geometry_.sectorCount);
    f.self_ = copyCounts(record.self, f.geometry_.selfCount);
    // Sized by the record's frameCount, not by rows times rowWords().
    f.words_ = frameWords(record);
    return f;
}

}  // namespace kv::diag
