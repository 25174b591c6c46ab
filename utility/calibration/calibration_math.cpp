/*
 * Holds the integer arithmetic of calibration: collecting touch samples, placing targets on the
 * screen and turning measured extremes into a coordinate range. A range from widenedRange can go
 * on to adjustForOrientation, which maps it through the display's and the panel's axis settings.
 * Coordinates run from 0 to kScaleMax.
 */
#include "calibration_math.h"

#include <algorithm>
#include <utility>

namespace kv::calibration {

Mounting Mounting::fromFeatureFlags(const std::array<uint8_t, 8>& flags) {
    return {(flags[5] & 0x08) != 0, (flags[5] & 0x04) != 0, (flags[2] & 0x10) != 0};
}

uint16_t clampCoordinate(int value) {
    return static_cast<uint16_t>(std::clamp(value, 0, static_cast<int>(kScaleMax)));
}

void RunningAverage::add(uint32_t px, uint32_t py) {
    if (count == 0) {
        x = px;
        y = py;
    } else {
        // count is still the number of earlier samples here, so it is raised last. Division
        // truncates: 10 followed by 11 averages to 10.
        x = (px + count * x) / (count + 1);
        y = (py + count * y) / (count + 1);
    }
    ++count;
}

void Extremes::add(uint32_t x, uint32_t y) {
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, y);
    yMax = std::max(yMax, y);
}

namespace {

uint16_t below(uint32_t value, uint32_t margin) {
    return static_cast<uint16_t>(value > margin ? value - margin : 0);
}
uint16_t above(uint32_t value, uint32_t margin) {
    return static_cast<uint16_t>(std::min(value + margin, kScaleMax));
}

Range swapped(const Range& r) {
    return {r.yMin, r.yMax, r.xMin, r.xMax};
}

}  // namespace

std::optional<Range> widenedRange(const Extremes& e, int inwardPercent) {
    if (!e.spans()) return std::nullopt;
    const auto f = static_cast<uint32_t>(inwardPercent);
    // The targets stand f percent inside each edge, so the span measured is 100 - 2f percent of
    // the whole. With f = 10 and a span of 800, 800 · 10 / 80 adds 100 on each side, 1000 in all.
    // f must be below 50, or the divisor reaches zero.
    const uint32_t hx = (e.xMax - e.xMin) * f / (100 - 2 * f);
    const uint32_t hy = (e.yMax - e.yMin) * f / (100 - 2 * f);
    return Range{below(e.xMin, hx), above(e.xMax, hx), below(e.yMin, hy), above(e.yMax, hy)};
}

Range adjustForOrientation(Range r, const Orientation& o, const Mounting& m) {
    if (o.swapAxes) r = swapped(r);
    // Inversions on both sides cancel out, so only a difference mirrors the range. Mirroring
    // trades the ends: 100 to 300 becomes kScaleMax - 300 to kScaleMax - 100, which keeps min
    // below max.
    if (m.invertX != o.invertX)
        r = {uint16_t(kScaleMax - r.xMax), uint16_t(kScaleMax - r.xMin), r.yMin, r.yMax};
    if (m.invertY != o.invertY)
        r = {r.xMin, r.xMax, uint16_t(kScaleMax - r.yMax), uint16_t(kScaleMax - r.yMin)};
    if (m.swapAxes) r = swapped(r);
    return r;
}

Rect targetRect(const std::array<uint16_t, 4>& area, const Orientation& o, int displayOrientation,
                int w, int h) {
    const int s = static_cast<int>(kScaleMax);
    int l = area[0], r = area[1], t = area[2], b = area[3];
    if (o.swapAxes) {
        l = area[2], r = area[3], t = area[0], b = area[1];
    } else {
        if (o.invertY) t = s - area[3], b = s - area[2];
        if (o.invertX) l = s - area[1], r = s - area[0];
    }
    switch (displayOrientation) {
        case 1:
            return {(s - b) * w / s, (s - t) * w / s, l * h / s, r * h / s};
        case 2:
            return {(s - r) * w / s, (s - l) * w / s, (s - b) * h / s, (s - t) * h / s};
        case 3:
            return {t * w / s, b * w / s, (s - r) * h / s, (s - l) * h / s};
        default:
            return {l * w / s, r * w / s, t * h / s, b * h / s};
    }
}

Point targetCentre(const Rect& area, int phase, int inwardPercent) {
    // With an area 1000 wide from 0 and 10 percent inward, phase 0 gives x = 100, phase 1 gives
    // 900 and other phases 300.
    int across = 30, down = 70;
    if (phase == 0) across = down = inwardPercent;
    if (phase == 1) across = down = 100 - inwardPercent;
    return {area.left + (area.right - area.left) * across / 100,
            area.top + (area.bottom - area.top) * down / 100};
}

bool checkPointPasses(uint32_t x, uint32_t y) {
    // The larger value comes first because an unsigned difference would wrap below zero.
    auto distance = [](uint32_t a, uint32_t b) { return a > b ? a - b : b - a; };
    return distance(x, kCheckX) <= kCheckTolerance && distance(y, kCheckY) <= kCheckTolerance;
}

}  // namespace kv::calibration
