// The seven checks on frames built here: each check's failing and passing side, the edge
// cases of small matrices, both polarities, and the fail map's notices.
#include "diagnostics/open_short_checks.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::diag {
namespace {

// A capture whose six frames all read `level`, then changed by the case.
CaptureBuffers capture(int rows, int columns, uint16_t level) {
    CaptureBuffers b;
    Geometry g;
    g.rows = rows;
    g.columns = columns;
    // prepare has to come before the fill, which can only write to nodes the frames already have.
    b.prepare(g);
    for (auto& f : b.frames) std::fill(f.begin(), f.end(), level);
    return b;
}

// Nodes are stored row by row, so (1, 2) in a matrix of 3 columns is index 5, the same numbering
// the result lists use. Nothing checks the range: a column past the end would land in the next
// row.
void set(CaptureBuffers& b, int frame, int row, int column, uint16_t v) {
    b.frames[static_cast<size_t>(frame)][static_cast<size_t>(row * b.geometry.columns + column)] =
        v;
}

// One capture and the verdict expected from one check on it. In the comments below E is the number
// of rows and G the number of columns. The change runs last and may alter nodes as well as the
// setup.
struct CheckCase {
    const char* name;
    int rows, columns;
    uint16_t normal, condition;  // frames 0-2 and frames 5-7
    std::function<void(CaptureBuffers&, CheckSetup&)> change;
    Check check;
    bool passes;
    // A notice is {row, column}, or has a code in place of the row: 253 with 0 for the whole
    // panel, 254 with a row, 255 with a column. FailMap::apply takes the same codes as wParam.
    std::vector<NodeFault> notices;  // of that check
};

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, Verdict) {
    const CheckCase& c = GetParam();
    // The order matters: capture gives the frames the normal level, frames 5 to 7 are then
    // overwritten, and the case makes its change after that. Filling later would wipe out the node
    // the case has set.
    CaptureBuffers b = capture(c.rows, c.columns, c.normal);
    for (int k : {5, 6, 7})
        std::fill(b.frames[size_t(k)].begin(), b.frames[size_t(k)].end(), c.condition);
    // The defaults hold unless a case changes them: levels C and F are 100, the polarity is
    // normal, there are no slaves and the model is not the special one.
    CheckSetup s;
    // Calling an empty std::function throws, so cases that pass none must skip the call.
    if (c.change) c.change(b, s);
    const CheckResults r = runChecks(b, s);
    // Just the named check is judged, because a capture may fail others too: the 20000 in frame 0
    // of IllogicalNormalFrameFails is also far beyond the debounce limit.
    EXPECT_EQ(r.passedCheck(c.check), c.passes) << checkName(c.check);
    // Vectors compare in order and with repeats, so a column reported from two pairs must stand in
    // the case twice.
    EXPECT_EQ(r.noticesOf(c.check), c.notices);
}

const auto none = std::function<void(CaptureBuffers&, CheckSetup&)>{};

// Debounce compares frame 0 with 1 and 1 with 2, so a node changed in frame 1 alone is reported
// twice. Driver compares neighbouring columns and sensor neighbouring rows of the condition
// frames. Both fail a pair when more than E/3 positions differ, with E/3 cut to a whole number,
// and both blame the higher side.
INSTANTIATE_TEST_SUITE_P(
    Cases, Checks,
    ::testing::Values(
        // Debounce: a change of exactly L_C passes, one more fails on both frame pairs.
        CheckCase{"DebounceAtLimitPasses",
                  3,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 1, 1, 2, 3100); },
                  Check::Debounce,
                  true,
                  {}},
        CheckCase{"DebounceAboveLimitFailsBothPairs",
                  3,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 1, 1, 2, 3101); },
                  Check::Debounce,
                  false,
                  {{1, 2}, {1, 2}}},
        CheckCase{"DebounceUsesLevelC",
                  3,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto& s) {
                      // The change of 150 between frames 1 and 2 would fail the default limit of
                      // 100, so passing shows that levelC is read.
                      s.thresholds.levelC = 200;
                      set(b, 2, 0, 0, 3150);
                  },
                  Check::Debounce,
                  true,
                  {}},
        // Driver: with G = 1 there is no column pair.
        CheckCase{"DriverSingleColumnPasses",
                  4,
                  1,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 7, 0, 0, 5); },
                  Check::Driver,
                  true,
                  {}},
        // Column 1 higher than its neighbours in more than E/3 rows: blamed from both sides.
        CheckCase{"DriverHighColumnBlamed",
                  6,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto&) {
                      // Three rows are more than 6/3 = 2. Column 1 reads 1200 against 1000 on both
                      // sides, so the pairs 0/1 and 1/2 each report it.
                      for (int r = 0; r < 3; ++r) set(b, 7, r, 1, 1200);
                  },
                  Check::Driver,
                  false,
                  {{255, 1}, {255, 1}}},
        // In exactly E/3 rows: not more than E/3, passes.
        CheckCase{"DriverThirdOfRowsPasses",
                  6,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto&) {
                      // The difference is the same 200 as in the case above; the number of rows
                      // alone turns the verdict.
                      for (int r = 0; r < 2; ++r) set(b, 7, r, 1, 1200);
                  },
                  Check::Driver,
                  true,
                  {}},
        // Sensor: with E = 1 there is no row pair.
        CheckCase{"SensorSingleRowPasses",
                  1,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 7, 0, 0, 5); },
                  Check::Sensor,
                  true,
                  {}},
        // E = 3: one differing column is not more than E/3 = 1.
        CheckCase{"SensorOneColumnOfThreeRowsPasses",
                  3,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 7, 1, 2, 1500); },
                  Check::Sensor,
                  true,
                  {}},
        // E = 2: one differing column is more than E/3 = 0; the higher row is blamed.
        CheckCase{"SensorOneColumnOfTwoRowsFails",
                  2,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 7, 1, 2, 1500); },
                  Check::Sensor,
                  false,
                  {{254, 1}}},
        CheckCase{"SensorLowerRowBlamesTheOther",
                  2,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 7, 1, 2, 500); },
                  Check::Sensor,
                  false,
                  {{254, 0}}},
        // A row pair at the master/slave boundary is skipped when there are slaves.
        CheckCase{"SensorSlaveBoundarySkipped",
                  2,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto& s) {
                      // With masterSlavePins = 1 the boundary lies between rows 0 and 1, the only
                      // pair of this matrix, so nothing is left to check. The same difference of
                      // 500 fails in SensorOneColumnOfTwoRowsFails.
                      s.slaveCount = 1;
                      s.masterSlavePins = 1;
                      set(b, 7, 1, 2, 1500);
                  },
                  Check::Sensor,
                  true,
                  {}},
        CheckCase{"SensorBoundaryWithoutSlavesChecked",
                  2,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto& s) {
                      // The pin count has no effect while slaveCount stays at 0.
                      s.masterSlavePins = 1;
                      set(b, 7, 1, 2, 1500);
                  },
                  Check::Sensor,
                  false,
                  {{254, 1}}},
        // The special model's first row pair has the limit 100 whatever L_E is.
        CheckCase{"SensorSpecialModelFirstPair",
                  2,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto& s) {
                      // The difference of 150 is within levelE = 500 but above the fixed 100, so
                      // the failure shows that levelE is not used for this pair.
                      s.specialModel = true;
                      s.thresholds.levelE = 500;
                      set(b, 7, 1, 2, 1150);
                  },
                  Check::Sensor,
                  false,
                  {{254, 1}}},
        CheckCase{"SensorLevelEAppliesOtherwise",
                  2,
                  4,
                  3000,
                  1000,
                  [](auto& b, auto& s) {
                      // Without the special model the same 150 is measured against 500 and passes.
                      // Under a smaller limit this one column would be enough to fail the pair,
                      // since 2/3 is cut to 0.
                      s.thresholds.levelE = 500;
                      set(b, 7, 1, 2, 1150);
                  },
                  Check::Sensor,
                  true,
                  {}},
        // Same: frames of zeros reach the last node with 0 - 0 - 0 = 0.
        CheckCase{"SameAllZeroFails", 2, 3, 0, 1000, none, Check::Same, false, {{253, 0}}},
        CheckCase{"SameRawCountsPass", 2, 3, 3000, 1000, none, Check::Same, true, {}},
        // Only the last row decides: a first row of zeros is left at its first node.
        CheckCase{"SameLastRowNonZeroPasses",
                  2,
                  3,
                  0,
                  1000,
                  [](auto& b, auto&) { set(b, 0, 1, 0, 7); },
                  Check::Same,
                  true,
                  {}},
        CheckCase{"SameOnlyLastNodeDiffersPasses",
                  2,
                  3,
                  0,
                  1000,
                  [](auto& b, auto&) { set(b, 0, 1, 2, 7); },
                  Check::Same,
                  true,
                  {}},
        CheckCase{"SameFrame0IsSumOfOthersFails",
                  1,
                  2,
                  0,
                  1000,
                  [](auto& b, auto&) {
                      // Each node gives 3000 − 1000 − 2000 = 0, so readings that are not zero can
                      // fail too. The single row is also the last row, the one that decides.
                      for (int c = 0; c < 2; ++c) {
                          set(b, 0, 0, c, 3000);
                          set(b, 1, 0, c, 1000);
                          set(b, 2, 0, c, 2000);
                      }
                  },
                  Check::Same,
                  false,
                  {{253, 0}}},
        // Illogical: above 10000 in either frame of a pair; zeros pass.
        CheckCase{"IllogicalZerosPass", 2, 3, 0, 0, none, Check::Illogical, true, {}},
        CheckCase{"IllogicalAt10000Passes",
                  2,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 6, 1, 1, 10000); },
                  Check::Illogical,
                  true,
                  {}},
        CheckCase{"IllogicalAbove10000Fails",
                  2,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 6, 1, 1, 10001); },
                  Check::Illogical,
                  false,
                  {{1, 1}}},
        CheckCase{"IllogicalNormalFrameFails",
                  2,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 0, 0, 2, 20000); },
                  Check::Illogical,
                  false,
                  {{0, 2}}},
        // Absolute, normal polarity, LevelF 100: the limit is 2020.
        CheckCase{"AbsoluteNormalAt2020Passes", 2, 3, 3000, 2020, none, Check::Absolute, true, {}},
        CheckCase{"AbsoluteNormalAbove2020Fails",
                  2,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto&) { set(b, 5, 0, 1, 2021); },
                  Check::Absolute,
                  false,
                  {{0, 1}}},
        // Inverted polarity, LevelF 100: a node reading 99 fails, 100 passes.
        CheckCase{"AbsoluteInverted99Fails",
                  2,
                  3,
                  3000,
                  1000,
                  [](auto& b, auto& s) {
                      // Inverted polarity fails low readings: 99 is below the limit of 100, while
                      // the 1000 of the other nodes passes. One node in one condition frame is
                      // enough.
                      s.invertedPolarity = true;
                      set(b, 7, 1, 0, 99);
                  },
                  Check::Absolute,
                  false,
                  {{1, 0}}},
        CheckCase{"AbsoluteInverted100Passes",
                  2,
                  3,
                  3000,
                  100,
                  [](auto&, auto& s) { s.invertedPolarity = true; },
                  Check::Absolute,
                  true,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    int levelF;
    bool inverted;
    // failsBelow gives the direction: false fails readings above the limit, true those below it. A
    // reading equal to the limit passes either way, as the cases with 2020 and 100 show.
    AbsoluteLimit expected;
};
class AbsoluteLimits : public ::testing::TestWithParam<LimitCase> {};
TEST_P(AbsoluteLimits, LimitAndDirection) {
    const auto& c = GetParam();
    const AbsoluteLimit l = absoluteLimit(c.levelF, c.inverted);
    EXPECT_EQ(l.limit, c.expected.limit);
    EXPECT_EQ(l.failsBelow, c.expected.failsBelow);
}
// In normal polarity the limit is 2020 for levelF 100 and 199, and levelF itself from 200. In
// inverted polarity 200 still gives levelF itself and the change comes at 201, so a boundary moved
// by one in either polarity is caught.
INSTANTIATE_TEST_SUITE_P(Levels, AbsoluteLimits,
                         ::testing::Values(LimitCase{"Normal100", 100, false, {2020, false}},
                                           LimitCase{"Normal199", 199, false, {2020, false}},
                                           LimitCase{"Normal200", 200, false, {200, false}},
                                           LimitCase{"Normal3000", 3000, false, {3000, false}},
                                           LimitCase{"Inverted100", 100, true, {100, true}},
                                           LimitCase{"Inverted200", 200, true, {200, true}},
                                           LimitCase{"Inverted201", 201, true, {1834, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChecksLists, NodeFailingBothDebouncePassesListedTwiceMarkedOnce) {
    CaptureBuffers b = capture(2, 2, 3000);
    for (int k : {5, 6, 7}) std::fill(b.frames[size_t(k)].begin(), b.frames[size_t(k)].end(), 1000);
    set(b, 1, 0, 1, 3500);
    const CheckResults r = runChecks(b, {});
    // Frame 1 is 500 away from both frame 0 and frame 2, so each pair's list gets the node 0 · 2 +
    // 1 = 1. The mark is kept per node, so two entries do not make two marks.
    EXPECT_EQ(r.debounce[0], std::vector<uint16_t>{1});
    EXPECT_EQ(r.debounce[1], std::vector<uint16_t>{1});
    EXPECT_TRUE(r.marked(1));
    EXPECT_FALSE(r.marked(0));
}

TEST(ChecksLists, IllogicalAndAbsoluteListEachNodeOnce) {
    CaptureBuffers b = capture(2, 2, 3000);
    for (int k : {5, 6, 7}) std::fill(b.frames[size_t(k)].begin(), b.frames[size_t(k)].end(), 1000);
    // Node 1 · 2 + 1 = 3 is above 10000 in frame 0 and in all three condition frames, where it
    // also exceeds the absolute limit of 2020. Each list must still name it once and not once per
    // frame.
    for (int k : {0, 5, 6, 7}) set(b, k, 1, 1, 15000);
    const CheckResults r = runChecks(b, {});
    EXPECT_EQ(r.illogical, std::vector<uint16_t>{3});
    EXPECT_EQ(r.absolute, std::vector<uint16_t>{3});
    EXPECT_FALSE(r.pass);
}

TEST(ChecksLists, CleanCapturePassesEveryCheck) {
    CaptureBuffers b = capture(4, 5, 3000);
    // The condition frames have to be lowered for a clean result: left at 3000 they would exceed
    // the absolute limit of 2020. The Same check passes because 3000 − 3000 − 3000 is not zero.
    for (int k : {5, 6, 7}) std::fill(b.frames[size_t(k)].begin(), b.frames[size_t(k)].end(), 1000);
    const CheckResults r = runChecks(b, {});
    EXPECT_TRUE(r.pass);
    EXPECT_TRUE(r.notices.empty());
    EXPECT_TRUE(r.driver.empty() && r.sensor.empty() && r.illogical.empty());
}

struct MapCase {
    const char* name;
    // wParam is a row unless it is one of the codes 253 to 255; lParam is then the row or column
    // the code applies to, and otherwise the column of the node.
    int wParam, lParam;
    std::vector<int> failedNodes;  // in a 3 x 4 matrix
};
class FailMapNotices : public ::testing::TestWithParam<MapCase> {};
TEST_P(FailMapNotices, Effect) {
    const auto& c = GetParam();
    FailMap map;
    // reset comes first because it gives the map its 3 · 4 = 12 nodes, all unmarked. The loop
    // below depends on that count, so a different geometry needs a different bound.
    map.reset(Geometry{3, 4});
    map.apply(c.wParam, c.lParam);
    std::vector<int> failed;
    for (int n = 0; n < 12; ++n)
        if (map.nodes()[size_t(n)]) failed.push_back(n);
    EXPECT_EQ(failed, c.failedNodes);
}
// Row 2, column 1 is node 2 · 4 + 1 = 9; row 1 covers nodes 4 to 7, and column 3 each fourth node
// from 3. 250 is neither a code nor a row of this map, and column 9 would give 2 · 4 + 9 = 17,
// beyond the 12 nodes, so both notices must leave the map untouched.
INSTANTIATE_TEST_SUITE_P(
    Notices, FailMapNotices,
    ::testing::Values(MapCase{"Node", 2, 1, {9}},
                      MapCase{"EveryNode", 253, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                      MapCase{"Row", 254, 1, {4, 5, 6, 7}}, MapCase{"Column", 255, 3, {3, 7, 11}},
                      MapCase{"OtherCode", 250, 1, {}}, MapCase{"OutsideNode", 2, 9, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::diag
