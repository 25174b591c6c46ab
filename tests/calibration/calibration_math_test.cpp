// The arithmetic of a calibration run: the widened range with its clamps, the orientation
// adjustment for every combination that matters, the target rectangle for every display
// orientation, the target centres, the check point's tolerance and the running average.
#include "calibration/calibration_math.h"

#include <gtest/gtest.h>

namespace kv::calibration {
namespace {

// Checks the calibration arithmetic on fixed numbers, mostly as tables in which each row becomes a
// test under its own name. One group covers the way from touches to the controller: extremes are
// widened to a range, and the range is turned to the controller's axes. The other covers the way
// to the screen: the active area is placed on the display and target centres are set inside it.
// Coordinates run from 0 to 2047, and ranges and rectangles list both X values before both Y
// values.
struct WidenCase {
    const char* name;
    int inward;
    uint32_t x0, x1, y0, y1;
    Range expected;
};

class WidenedRange : public ::testing::TestWithParam<WidenCase> {};

TEST_P(WidenedRange, WidensOutwardAndClamps) {
    const WidenCase& c = GetParam();
    // Extremes keeps the lowest and highest value on each axis, so two opposite corners are enough
    // and their order does not matter.
    Extremes e;
    e.add(c.x0, c.y0);
    e.add(c.x1, c.y1);
    auto range = widenedRange(e, c.inward);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(*range, c.expected);
}

// The targets sit inward percent from each edge, so the touches span 100 − 2 × inward percent of
// the axis. The margin on each side is therefore span × inward / (100 − 2 × inward), cut to an
// integer. For OppositeCorners X that is 1600 × 3 / 94 = 51, giving 149 and 1851. Clamping comes
// after the margin is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, WidenedRange,
    ::testing::Values(
        // hx = 1800 × 5 / 90 = 100, hy = 1400 × 5 / 90 = 77
        WidenCase{"Inward5", 5, 100, 1900, 300, 1700, {0, 2000, 223, 1777}},
        // hy = 1400 × 2 / 96 = 29, hx = 1000 × 2 / 96 = 20
        WidenCase{"Inward2", 2, 500, 1500, 300, 1700, {480, 1520, 271, 1729}},
        // X max + hx = 2100 is cut to 2047
        WidenCase{"MaxAboveScale", 5, 200, 2000, 300, 1700, {100, 2047, 223, 1777}},
        // X min − hx = −50 becomes 0
        WidenCase{"MinBelowZero", 5, 50, 1850, 300, 1700, {0, 1950, 223, 1777}},
        // Touches given in the other order mark the same range
        WidenCase{"OppositeCorners", 3, 1800, 200, 1700, 300, {149, 1851, 256, 1744}},
        WidenCase{"YMaxAboveScale", 4, 600, 1400, 100, 2040, {566, 1434, 16, 2047}}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero span on one axis is enough to refuse the whole range. Empty extremes start with the
// minimum at 2047 and the maximum at 0, so they are refused too.
TEST(WidenedRangeTest, TouchesThatSpanNoRangeGiveNothing) {
    Extremes sameX;
    sameX.add(500, 300);
    sameX.add(500, 1700);
    EXPECT_FALSE(widenedRange(sameX, 5).has_value());
    Extremes sameY;
    sameY.add(100, 900);
    sameY.add(1900, 900);
    EXPECT_FALSE(widenedRange(sameY, 5).has_value());
    EXPECT_FALSE(widenedRange(Extremes{}, 5).has_value());
}

// The flags in items and features stand in the order invert X, invert Y, swap axes.
struct OrientationCase {
    const char* name;
    Orientation items;
    Mounting features;
    Range expected;
};

class OrientationAdjustment : public ::testing::TestWithParam<OrientationCase> {};

// The range as the screen sees it: X 10..1500, Y 300..1800.
constexpr Range kScreenRange{10, 1500, 300, 1800};

TEST_P(OrientationAdjustment, MapsScreenRangeToController) {
    const OrientationCase& c = GetParam();
    EXPECT_EQ(adjustForOrientation(kScreenRange, c.items, c.features), c.expected);
}

// Mirroring turns v into 2047 − v and exchanges the two ends so that the minimum stays first:
// 10..1500 becomes 547..2037. The order is the item's swap, then the mirrors, then the feature's
// swap. In AllItems, X first takes 300..1800 from Y and is then mirrored to 247..1747. Changing
// the order would mirror the wrong axis in the rows that combine a swap with a single mirror.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrientationAdjustment,
    ::testing::Values(
        OrientationCase{"Identity", {}, {}, {10, 1500, 300, 1800}},
        OrientationCase{"InvertX", {true, false, false}, {}, {547, 2037, 300, 1800}},
        OrientationCase{"InvertY", {false, true, false}, {}, {10, 1500, 247, 1747}},
        OrientationCase{"SwapAxes", {false, false, true}, {}, {300, 1800, 10, 1500}},
        OrientationCase{"FeatureInvertX", {}, {true, false, false}, {547, 2037, 300, 1800}},
        OrientationCase{"FeatureInvertY", {}, {false, true, false}, {10, 1500, 247, 1747}},
        // Mirrored by both the feature and the item: not mirrored
        OrientationCase{
            "InvertXTwice", {true, false, false}, {true, false, false}, {10, 1500, 300, 1800}},
        OrientationCase{
            "InvertYTwice", {false, true, false}, {false, true, false}, {10, 1500, 300, 1800}},
        OrientationCase{"FeatureSwap", {}, {false, false, true}, {300, 1800, 10, 1500}},
        OrientationCase{
            "SwapTwice", {false, false, true}, {false, false, true}, {10, 1500, 300, 1800}},
        // Exchanged first, then mirrored on the controller's X (the screen's Y)
        OrientationCase{"SwapThenInvertX", {true, false, true}, {}, {247, 1747, 10, 1500}},
        // Mirrored first, exchanged last
        OrientationCase{"InvertXThenFeatureSwap",
                        {true, false, false},
                        {false, false, true},
                        {300, 1800, 547, 2037}},
        OrientationCase{"AllItems", {true, true, true}, {}, {247, 1747, 547, 2037}},
        OrientationCase{
            "AllItemsAndFeatures", {true, true, true}, {true, true, true}, {10, 1500, 300, 1800}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two invert bits share byte 5 while the swap bit is in byte 2. The second assignment to byte
// 5 replaces the first, which is why invert X is off again.
TEST(MountingTest, ReadsTheFeatureBits) {
    std::array<uint8_t, 8> flags{};
    flags[5] = 0x08;
    Mounting m = Mounting::fromFeatureFlags(flags);
    EXPECT_TRUE(m.invertX);
    EXPECT_FALSE(m.invertY);
    EXPECT_FALSE(m.swapAxes);
    flags[5] = 0x04;
    flags[2] = 0x10;
    m = Mounting::fromFeatureFlags(flags);
    EXPECT_FALSE(m.invertX);
    EXPECT_TRUE(m.invertY);
    EXPECT_TRUE(m.swapAxes);
}

// w and h are the display size in pixels. A size of 2047 makes the scaling an identity, so those
// rows show the turning alone.
struct RectCase {
    const char* name;
    Orientation items;
    int display;
    int w, h;
    Rect expected;
};

class TargetRect : public ::testing::TestWithParam<RectCase> {};

// Word items 4..7: left 100, right 1900, top 200, bottom 1800.
constexpr std::array<uint16_t, 4> kArea{100, 1900, 200, 1800};

TEST_P(TargetRect, PlacesTheActiveArea) {
    const RectCase& c = GetParam();
    EXPECT_EQ(targetRect(kArea, c.items, c.display, c.w, c.h), c.expected);
}

// The items act on the area first, then the display orientation turns the result. Display1 takes
// its X from the mirrored vertical edges, 2047 − 1800 = 247 and 2047 − 200 = 1847, and its Y from
// the horizontal ones unmirrored. Scaling cuts to whole pixels: 100 × 1280 / 2047 = 62.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetRect,
    ::testing::Values(
        RectCase{"Display0", {}, 0, 2047, 2047, {100, 1900, 200, 1800}},
        RectCase{"Display0Scaled", {}, 0, 1280, 1024, {62, 1188, 100, 900}},
        RectCase{"Display1", {}, 1, 2047, 2047, {247, 1847, 100, 1900}},
        RectCase{"Display2", {}, 2, 2047, 2047, {147, 1947, 247, 1847}},
        RectCase{"Display3", {}, 3, 2047, 2047, {200, 1800, 147, 1947}},
        RectCase{"UnknownDisplayAsZero", {}, 7, 2047, 2047, {100, 1900, 200, 1800}},
        RectCase{"InvertY", {false, true, false}, 0, 2047, 2047, {100, 1900, 247, 1847}},
        RectCase{"InvertX", {true, false, false}, 0, 2047, 2047, {147, 1947, 200, 1800}},
        // The axis exchange replaces both mirrors
        RectCase{"SwapAxes", {true, true, true}, 0, 2047, 2047, {200, 1800, 100, 1900}},
        RectCase{"SwapAxesDisplay1", {false, false, true}, 1, 2047, 2047, {147, 1947, 200, 1800}}),
    [](const auto& info) { return std::string(info.param.name); });

// Target 0 lies inward percent from the left and top edges, target 1 the same distance from the
// right and bottom. Higher indexes give the check point at 30 percent of the width and 70 percent
// of the height. Offsets are taken from the area's own edges: 1100 − 1000 × 4 / 100 = 1060.
TEST(TargetCentreTest, InwardCornersThenTheCheckPoint) {
    const Rect area{0, 1000, 0, 800};
    EXPECT_EQ(targetCentre(area, 0, 5), (Point{50, 40}));
    EXPECT_EQ(targetCentre(area, 1, 5), (Point{950, 760}));
    EXPECT_EQ(targetCentre(area, 0, 2), (Point{20, 16}));
    EXPECT_EQ(targetCentre(area, 2, 5), (Point{300, 560}));
    EXPECT_EQ(targetCentre(area, 3, 5), (Point{300, 560}));
    EXPECT_EQ(targetCentre(Rect{100, 1100, 50, 850}, 1, 4), (Point{1060, 818}));
}

struct CheckCase {
    const char* name;
    uint32_t x, y;
    bool passes;
};

class CheckPoint : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckPoint, ToleranceOfThirty) {
    EXPECT_EQ(checkPointPasses(GetParam().x, GetParam().y), GetParam().passes);
}

// The expected point is (614, 1434), and both axes must be within 30 of it, limits included: 584
// passes and 583 does not. FarInX is exact in Y and still fails because X is off by 36.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPoint,
    ::testing::Values(CheckCase{"Near", 600, 1450, true}, CheckCase{"FarInX", 650, 1434, false},
                      CheckCase{"Exact", 614, 1434, true}, CheckCase{"LowCorner", 584, 1404, true},
                      CheckCase{"HighCorner", 644, 1464, true},
                      CheckCase{"JustLeft", 583, 1434, false},
                      CheckCase{"JustBelow", 614, 1465, false}, CheckCase{"Origin", 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClampTest, ReportsBeyondTheScaleAreCut) {
    EXPECT_EQ(clampCoordinate(-5), 0);
    EXPECT_EQ(clampCoordinate(0), 0);
    EXPECT_EQ(clampCoordinate(1000), 1000);
    EXPECT_EQ(clampCoordinate(2047), 2047);
    EXPECT_EQ(clampCoordinate(2048), 2047);
    EXPECT_EQ(clampCoordinate(0xFFFF), 2047);
}

// Each step computes (new + average × count) / (count + 1) from the average already cut to an
// integer, so the lost fractions add up. For X the true mean of 100, 101 and 105 is 102, while the
// running value is 101.
TEST(RunningAverageTest, IntegerAverageAtEveryStep) {
    RunningAverage a;
    a.add(100, 2000);
    EXPECT_EQ(a.x, 100u);
    EXPECT_EQ(a.y, 2000u);
    a.add(101, 1999);  // (101 + 100) / 2, (1999 + 2000) / 2
    EXPECT_EQ(a.x, 100u);
    EXPECT_EQ(a.y, 1999u);
    a.add(105, 1990);  // (105 + 200) / 3, (1990 + 3998) / 3
    EXPECT_EQ(a.x, 101u);
    EXPECT_EQ(a.y, 1996u);
    EXPECT_EQ(a.count, 3u);
}

}  // namespace
}  // namespace kv::calibration
