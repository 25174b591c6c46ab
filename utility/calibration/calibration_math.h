// The arithmetic of a calibration run, as plain functions: where the targets go on the
// screen, the running average of one touch, the new coordinate range from the two accepted
// touches, its adjustment for the mounting orientation and the check point's verdict.
// Controller coordinates and range values run from 0 to 2047.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kv::calibration {

inline constexpr uint32_t kScaleMax = 2047;

// Word items 0..3 of the coordinate record.
struct Range {
    uint16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// The orientation bits in force on the controller: the deviceValue of coordinate items 8
// (invert X), 9 (invert Y) and 10 (swap the axes).
struct Orientation {
    bool invertX = false, invertY = false, swapAxes = false;
};

// Mounting bits of the feature flags: byte 5 bit 3 (X mirrored), byte 5 bit 2 (Y
// mirrored), byte 2 bit 4 (axes exchanged).
struct Mounting {
    bool invertX = false, invertY = false, swapAxes = false;
    static Mounting fromFeatureFlags(const std::array<uint8_t, 8>& flags);
};

// A touch report's coordinate, clamped to the scale: a report is never trusted beyond it.
uint16_t clampCoordinate(int value);

// The running average of one touch's reports (unsigned integer division at each step).
struct RunningAverage {
    uint32_t x = 0, y = 0, count = 0;
    void add(uint32_t px, uint32_t py);
};

// The extremes of the accepted touches; they start inverted (2047, 0, 2047, 0).
struct Extremes {
    uint32_t xMin = kScaleMax, xMax = 0, yMin = kScaleMax, yMax = 0;
    void add(uint32_t x, uint32_t y);
    bool spans() const { return xMin < xMax && yMin < yMax; }
};

// The range the two touches mark, widened outward by the inward percentage f on each side:
// h = span × f / (100 − 2f), clamped to 0 … 2047. Nothing when the touches do not span
// both axes.
std::optional<Range> widenedRange(const Extremes& e, int inwardPercent);

// From screen directions to the controller's: axes exchanged for item 10, mirrored when
// exactly one of feature bit and orientation item says so, exchanged again for the
// feature's axis exchange.
Range adjustForOrientation(Range r, const Orientation& o, const Mounting& m);

struct Rect {
    int left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The screen's active area in window pixels from word items 4..7 (left, right, top,
// bottom), the orientation bits and the display orientation (0..3, quarter turns) for a
// client area of w × h pixels.
Rect targetRect(const std::array<uint16_t, 4>& area, const Orientation& o, int displayOrientation,
                int w, int h);

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The target's centre in a phase: the inward percentage from the top left in phase 0, from
// the bottom right in phase 1, and 30 % across, 70 % down from phase 2 on.
Point targetCentre(const Rect& area, int phase, int inwardPercent);

// The check point is expected at (614, 1434) with a tolerance of 30 on each axis.
inline constexpr uint32_t kCheckX = 614, kCheckY = 1434, kCheckTolerance = 30;
bool checkPointPasses(uint32_t x, uint32_t y);

}  // namespace kv::calibration
