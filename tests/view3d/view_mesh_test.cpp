// The 3D view's frame: node differences, the colour scale, heights and the placement of
// every node under each orientation.
#include "diagnostics/view_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::diag {
namespace {

using namespace colours;

struct DiffCase {
    const char* name;
    uint16_t current, base;
    bool inverted;
    int16_t expected;
};

class NodeDifferenceTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(NodeDifferenceTest, IsSigned16Bit) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(nodeDifference(c.current, c.base, c.inverted), c.expected);
}

// The wrap rows pin the narrowing to 16 bits: 40000 - 0 less 65536 gives -25536, and 0 - 40000
// plus 65536 gives 25536, so a big rise reads as a fall. 0x8000 is the smallest rise that turns
// negative. The lambda names each run after its case, so case names must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, NodeDifferenceTest,
                         ::testing::Values(DiffCase{"Rise", 1200, 1000, false, 200},
                                           DiffCase{"Fall", 900, 1000, false, -100},
                                           DiffCase{"InvertedRise", 1200, 1000, true, -200},
                                           DiffCase{"InvertedFall", 900, 1000, true, 100},
                                           DiffCase{"WrapsUp", 40000, 0, false, -25536},
                                           DiffCase{"WrapsDown", 0, 40000, false, 25536},
                                           DiffCase{"Extreme", 0x8000, 0, false, -32768}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColourCase {
    const char* name;
    int d, t;
    Colour expected;
};

class DifferenceColourTest : public ::testing::TestWithParam<ColourCase> {};

// The limits are strict on both sides: with T = 7, a d of 7 is still blue and 8 is cyan, -7 is
// still magenta and -8 is red. Grey takes in both ends of -3 to 3.
TEST_P(DifferenceColourTest, FollowsTheScale) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(differenceColour(c.d, c.t), c.expected);
}

// T = 7: T/2 truncates to 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DifferenceColourTest,
    ::testing::Values(ColourCase{"AboveT", 8, 7, kCyan}, ColourCase{"AtT", 7, 7, kBlue},
                      ColourCase{"AboveHalf", 4, 7, kBlue}, ColourCase{"AtHalf", 3, 7, kGrey},
                      ColourCase{"Zero", 0, 7, kGrey}, ColourCase{"AtMinusHalf", -3, 7, kGrey},
                      ColourCase{"BelowMinusHalf", -4, 7, kMagenta},
                      ColourCase{"AtMinusT", -7, 7, kMagenta},
                      ColourCase{"BelowMinusT", -8, 7, kRed}),
    [](const auto& info) { return std::string(info.param.name); });

// A 2 × 3 matrix (E = 2, G = 3) with one raised node (row 1, column 2).
struct Matrix {
    // Nodes lie row by row, so node (row, column) is element row · 3 + column.
    std::vector<uint16_t> base = std::vector<uint16_t>(6, 1000);
    std::vector<uint16_t> current = std::vector<uint16_t>(6, 1000);
    ViewInput input(bool flipA, bool flipB, bool swap) const {
        ViewInput in;
        in.rows = 2;
        in.columns = 3;
        in.base = base;
        in.current = current;
        in.threshold = 100;
        in.flipA = flipA;
        in.flipB = flipB;
        in.effectiveSwap = swap;
        return in;
    }
};

// Returns the first vertex of that colour in line order, or null. The pointer reaches into the
// frame, so the frame must outlive it.
const MeshVertex* findNode(const ViewFrame& f, Colour c) {
    for (const auto& line : f.lines)
        for (const MeshVertex& v : line)
            if (v.colour == c) return &v;
    return nullptr;
}

struct PlacementCase {
    const char* name;
    bool flipA, flipB, swap;
    float x, y;  // where node (1, 2) stands
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// Both positions worked out below fit 2 · (i + 1) / (n + 1): 2 · 2 / 3 = 4/3 and 2 · 3 / 4 = 1.5.
// Less 1, they lie between the edges at -1 and 1. FlipA negates y and flipB negates x, with swap
// as well as without.
TEST_P(PlacementTest, PutsTheNodeWhereTheOrientationSays) {
    const PlacementCase& c = GetParam();
    Matrix m;
    m.current[1 * 3 + 2] = 1150;  // d = 150 > T
    const ViewFrame f = buildViewFrame(m.input(c.flipA, c.flipB, c.swap));
    const MeshVertex* v = findNode(f, kCyan);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->x, c.x);
    EXPECT_FLOAT_EQ(v->y, c.y);
    EXPECT_FLOAT_EQ(v->z, -0.75f);  // 150 / 100 × 0.5, along −z
    // The origin follows the flips alone: x turns with flipB and y with flipA, and swap leaves it
    // in place.
    EXPECT_FLOAT_EQ(f.origin.x, c.flipB ? -1.0f : 1.0f);
    EXPECT_FLOAT_EQ(f.origin.y, c.flipA ? 1.0f : -1.0f);
}

// Without swap x runs over the E = 2 rows (x(1) = 4/3), y over the G = 3 columns (y(2) = 1.5);
// with swap x runs over the columns (x(2) = 1.5) and y over the rows (y(1) = 4/3).
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(PlacementCase{"Plain", false, false, false, 1 - 4.0f / 3, 0.5f},
                      PlacementCase{"FlipA", true, false, false, 1 - 4.0f / 3, -0.5f},
                      PlacementCase{"FlipB", false, true, false, 4.0f / 3 - 1, 0.5f},
                      PlacementCase{"FlipAB", true, true, false, 4.0f / 3 - 1, -0.5f},
                      PlacementCase{"Swap", false, false, true, -0.5f, 4.0f / 3 - 1},
                      PlacementCase{"SwapFlipA", true, false, true, -0.5f, 1 - 4.0f / 3},
                      PlacementCase{"SwapFlipB", false, true, true, 0.5f, 4.0f / 3 - 1},
                      PlacementCase{"SwapFlipAB", true, true, true, 0.5f, 1 - 4.0f / 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts exact matches over axis numbers, node values and names alike, so a test must pick a text
// that only the labels it means can have.
int labelsWith(const ViewFrame& f, const std::string& text) {
    return int(std::count_if(f.texts.begin(), f.texts.end(),
                             [&](const MeshText& t) { return t.text == text; }));
}

TEST(ViewFrame, ANodeAtTIsBlueAndUnlabelledAndTPlusOneIsCyanAndLabelled) {
    Matrix m;
    // Node (0, 0) lies exactly at T and node (1, 2) one count above it, which shows that both the
    // label and cyan need d > T.
    m.current[0] = 1100;
    m.current[5] = 1101;
    const ViewFrame f = buildViewFrame(m.input(false, false, false));
    EXPECT_EQ(labelsWith(f, "100"), 0);
    EXPECT_EQ(labelsWith(f, "101"), 1);
    EXPECT_NE(findNode(f, kBlue), nullptr);
    EXPECT_NE(findNode(f, kCyan), nullptr);
}

TEST(ViewFrame, FlatModeHasNoHeightsAndNoValues) {
    Matrix m;
    // d = 300 is over T, enough for a label outside flat mode, so its absence below comes from the
    // flag.
    m.current[5] = 1300;
    ViewInput in = m.input(false, false, false);
    in.flat = true;
    const ViewFrame f = buildViewFrame(in);
    EXPECT_EQ(labelsWith(f, "300"), 0);
    for (const auto& line : f.lines)
        for (const MeshVertex& v : line) EXPECT_FLOAT_EQ(v.z, 0);
}

TEST(ViewFrame, AfterABaseResetEveryNodeIsGrey) {
    Matrix m;
    m.current = {1010, 990, 1200, 800, 1000, 1049};
    // The differences all become 0 here; against the old base of 1000, the 1200 and 800 would have
    // been cyan and red.
    m.base = m.current;
    const ViewFrame f = buildViewFrame(m.input(false, false, false));
    // The lines also hold vertices that are no matrix nodes, hence white and yellow beside grey.
    for (const auto& line : f.lines)
        for (const MeshVertex& v : line)
            EXPECT_TRUE(v.colour == kGrey || v.colour == kWhite || v.colour == kYellow);
}

TEST(ViewFrame, OneLinePerIndexEachWithItsEdgesAndEveryFifthReachingOut) {
    ViewInput in;
    // Equal arrays give d = 0 everywhere, so no node value can add to the axis numbers counted
    // below.
    std::vector<uint16_t> values(7 * 12, 500);
    in.rows = 7;
    in.columns = 12;
    in.base = values;
    in.current = values;
    in.threshold = 50;
    const ViewFrame f = buildViewFrame(in);
    // Tail marker (1 + 6 short lines) and the square come first.
    ASSERT_EQ(f.lines.size(), 8u + 7u + 12u);
    // The 7 x lines start at index 8 and the 12 y lines at 8 + 7 = 15. An x line crosses the 12
    // columns and adds one vertex at each edge, hence 14.
    const auto& firstX = f.lines[8];
    ASSERT_EQ(firstX.size(), 12u + 2u);
    EXPECT_FLOAT_EQ(firstX.front().y, -1);
    EXPECT_FLOAT_EQ(firstX.back().y, 1);
    EXPECT_FLOAT_EQ(f.lines[8 + 7].front().x, 1.07f);      // y index 0
    EXPECT_FLOAT_EQ(f.lines[8 + 7 + 1].front().x, 1.0f);   // y index 1
    EXPECT_FLOAT_EQ(f.lines[8 + 7 + 5].front().x, 1.07f);  // y index 5
    EXPECT_FLOAT_EQ(f.lines[8 + 7].back().x, -1.0f);
    EXPECT_EQ(labelsWith(f, "10"), 1);  // y axis: 0, 5, 10
    EXPECT_EQ(labelsWith(f, "5"), 2);   // both axes
    EXPECT_EQ(labelsWith(f, "Sensor"), 1);
}

TEST(ViewFrame, ScaleTextsCarryTheThreshold) {
    Matrix m;
    const ViewFrame f = buildViewFrame(m.input(false, false, false));
    ASSERT_EQ(f.scale.size(), 5u);
    EXPECT_EQ(f.scale.front().colour, kCyan);
    EXPECT_EQ(f.scale.back().colour, kRed);
    bool plus = false, minus = false;
    for (const MeshText& t : f.scaleTexts) {
        plus = plus || (t.text == "+100" && t.colour == kCyan);
        minus = minus || (t.text == "-100" && t.colour == kRed);
    }
    EXPECT_TRUE(plus);
    EXPECT_TRUE(minus);
}

TEST(ViewFrame, AThresholdOfZeroDrawsFlatInsteadOfDividingByZero) {
    Matrix m;
    // d = 400 is above a T of 0, so the node still turns cyan and can be found by colour; only its
    // height is dropped.
    m.current[3] = 1400;
    ViewInput in = m.input(false, false, false);
    in.threshold = 0;
    const ViewFrame f = buildViewFrame(in);
    const MeshVertex* v = findNode(f, kCyan);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->z, 0);
}

TEST(ViewFrame, ArraysShorterThanTheGeometryDrawNoMatrix) {
    Matrix m;
    ViewInput in = m.input(false, false, false);
    // 3 rows of 3 columns need 9 values and the arrays hold 6; the 8 lines left are the tail
    // marker and the square.
    in.rows = 3;
    const ViewFrame f = buildViewFrame(in);
    EXPECT_EQ(f.lines.size(), 8u);
}

}  // namespace
}  // namespace kv::diag
