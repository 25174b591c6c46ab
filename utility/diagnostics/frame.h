// One frame of the sensor matrix, copied out of the raw-array record: the library refreshes
// the record's arrays in place at every read, so whatever must outlive the next read is a
// Frame. Every value is an unsigned 16-bit count.
#pragma once

#include <cstdint>
#include <vector>

#include "kv_diagnostics.h"

namespace kv::diag {

// E sensor rows, G driver columns of the mutual matrix, F sector columns per row; a kind
// whose count is 0 is one the controller does not deliver.
struct Geometry {
    int rows = 0;     // E
    int columns = 0;  // G
    int sectors = 0;  // F
    int sectorCount = 0;
    int selfCount = 0;

    int mutualCount() const { return rows * columns; }
    // Words per row of the frame as read: G mutual, F sector and one self value.
    int rowWords() const { return columns + sectors + 1; }
    bool empty() const { return rows <= 0 || columns <= 0; }
    bool operator==(const Geometry&) const = default;
};

Geometry geometryOf(const KVRawArray& record);

class Frame {
  public:
    Frame() = default;
    explicit Frame(const Geometry& g);
    // The mutual, sector and self arrays and the frame as read; a missing array reads as 0.
    static Frame copyOf(const KVRawArray& record);

    const Geometry& geometry() const { return geometry_; }
    // Node (row r, column c) at index r*G + c.
    uint16_t mutual(int row, int column) const {
        return mutual_[static_cast<size_t>(row * geometry_.columns + column)];
    }
    // Sector j of row r at index r*F + j.
    uint16_t sector(int row, int j) const {
        return sector_[static_cast<size_t>(row * geometry_.sectors + j)];
    }
    uint16_t self(int row) const { return self_[static_cast<size_t>(row)]; }

    const std::vector<uint16_t>& mutualValues() const { return mutual_; }
    const std::vector<uint16_t>& sectorValues() const { return sector_; }
    const std::vector<uint16_t>& selfValues() const { return self_; }
    // The frame as read: per row G mutual, F sector and one self value.
    const std::vector<uint16_t>& words() const { return words_; }

    std::vector<uint16_t>& mutualValues() { return mutual_; }
    std::vector<uint16_t>& sectorValues() { return sector_; }
    std::vector<uint16_t>& selfValues() { return self_; }

  private:
    Geometry geometry_;
    std::vector<uint16_t> mutual_, sector_, self_, words_;
};

// Copies count values of an array of the record (absent: zeros).
std::vector<uint16_t> copyCounts(const int16_t* values, int count);
// The record's frame as read: per row G mutual, F sector and one self value.
inline std::vector<uint16_t> frameWords(const KVRawArray& record) {
    return copyCounts(record.frame, record.frameCount);
}

}  // namespace kv::diag
