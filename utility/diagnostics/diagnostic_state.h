// What the diagnostic tools share while a controller is connected: the orientation flags
// derived when it becomes ready, the frequency-hopping mode, the environment-reference
// version and the process-wide cell size of the matrix drawings.
#pragma once

#include <array>
#include <cstdint>

namespace kv::diag {

struct Orientation {
    bool transposed = false;          // feature byte 2 bit 4: rows are drawn as columns
    bool invertedPolarity = false;    // feature byte 1 bit 0: the absolute check's direction
    bool hoppingCommandForm = false;  // feature byte 0 bit 1: F5 writes the hopping mode
    bool effectiveSwap = false;       // the swap-X/Y item differs from transposed
    bool flipA = false, flipB = false;
    bool operator==(const Orientation&) const = default;
};

// The Coordinate group's orientation as last read: invert X, invert Y, swap X/Y (items 8,
// 9, 10, each 0 or 1) and the mounting code at offset 140 (0 to 3).
struct CoordinateBits {
    int invertX = 0, invertY = 0, swapXY = 0, mounting = 0;
};

// exception: the controller is on the orientation exception list.
Orientation deriveOrientation(const std::array<uint8_t, 8>& features, const CoordinateBits& c,
                              bool exception = false);

inline constexpr uint16_t kNoEnvironmentVersion = 0xFFFF;

// Whether environment references may be built: the controller supports them and reports
// version 0 or 1 (version 0 not for controllers on the exception list).
bool environmentReferencesAllowed(const std::array<uint8_t, 8>& features, uint16_t version,
                                  bool exception = false);

inline constexpr int kMaxCellSize = 50;

struct DiagnosticState {
    Orientation orientation;
    uint8_t hoppingMode = 0;
    uint16_t environmentVersion = kNoEnvironmentVersion;
    bool rawArrayReady = false;
    bool environmentAllowed = false;  // button 423 and the reference panel's Start
    int cellSize = kMaxCellSize;
};

}  // namespace kv::diag
