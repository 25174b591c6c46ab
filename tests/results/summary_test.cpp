// The line's figures: a unit tested again counts once, first-pass and final yield, the
// Pareto table, the rows, columns and nodes that fail most, per station and firmware.
#include "results/summary.h"

#include <gtest/gtest.h>

namespace kv::results {
namespace {

// Only the unit, time and verdict must be given. The matrix size and failed nodes, rows and
// columns keep their defaults, so a test that needs them sets them afterwards.
UnitRow run(const std::string& unit, std::time_t at, bool passed, const std::string& host = "s1",
            const std::string& firmware = "F1", std::vector<std::string> failures = {}) {
    UnitRow r;
    r.unitId = unit;
    r.start = at;
    r.passed = passed;
    r.host = host;
    r.firmware = firmware;
    r.failures = std::move(failures);
    return r;
}

struct YieldCase {
    const char* name;
    // GoogleTest finds this friend by argument-dependent lookup and prints the name when a case
    // fails. The name also ends the test's name, so it must be unique and alphanumeric.
    friend void PrintTo(const YieldCase& c, std::ostream* os) { *os << c.name; }
    std::vector<UnitRow> rows;
    // In order: units, runs, units that passed on their first run, units that passed on their
    // last.
    Yield expected;
};

class YieldOf : public ::testing::TestWithParam<YieldCase> {};

TEST_P(YieldOf, CountsEachUnitOnce) {
    EXPECT_EQ(yieldOf(GetParam().rows), GetParam().expected);
}

// In Mixed, u2 and u4 pass at once, giving 2 first passes; u1 passes on its second run, giving 3
// final passes; u3 fails both of its runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, YieldOf,
    ::testing::Values(
        YieldCase{"None", {}, {0, 0, 0, 0}},
        YieldCase{"OnePass", {run("u1", 1, true)}, {1, 1, 1, 1}},
        YieldCase{"FailedThenPassed", {run("u1", 1, false), run("u1", 2, true)}, {1, 2, 0, 1}},
        YieldCase{"PassedThenFailed", {run("u1", 1, true), run("u1", 2, false)}, {1, 2, 1, 0}},
        YieldCase{"Mixed",
                  {run("u1", 1, false), run("u2", 2, true), run("u3", 3, false), run("u1", 4, true),
                   run("u3", 5, false), run("u4", 6, true)},
                  {4, 6, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Summary, ParetoRowsColumnsAndNodesMostFirst) {
    std::vector<UnitRow> rows = {
        run("u1", 1, false, "s1", "F1", {"open/short", "absolute"}),
        run("u2", 2, false, "s2", "F2", {"open/short", "debounce"}),
        run("u3", 3, false, "s2", "F2", {"open/short", "absolute"}),
        run("u4", 4, true, "s1", "F1"),
    };
    // The size fixes the length of nodeCounts: 4 × 5 = 20.
    for (auto& r : rows) r.matrixRows = 4, r.matrixColumns = 5;
    rows[0].nodes = {{2, 3}, {0, 0}};
    rows[1].nodes = {{2, 3}};
    rows[2].nodes = {{2, 3}, {3, 4}};
    rows[0].failedRows = {2};
    rows[2].failedRows = {2, 1};
    rows[1].failedColumns = {4};
    const Summary s = summarize(rows);
    EXPECT_EQ(s.failures,
              (Counts<std::string>{{"open/short", 3}, {"absolute", 2}, {"debounce", 1}}));
    // Row 2 failed in the runs of u1 and u3, row 1 in that of u3 alone.
    EXPECT_EQ(s.rows, (Counts<int>{{2, 2}, {1, 1}}));
    EXPECT_EQ(s.columns, (Counts<int>{{4, 1}}));
    ASSERT_FALSE(s.nodes.empty());
    // Only the front is compared, because (0,0) and (3,4) tie at one failure each.
    EXPECT_EQ(s.nodes.front(), (std::pair<std::pair<int, int>, int>{{2, 3}, 3}));
    ASSERT_EQ(s.nodeCounts.size(), 20u);
    // Counts lie row by row, so node (2,3) is at 2 × 5 + 3 = 13.
    EXPECT_EQ(s.nodeCounts[2 * 5 + 3], 3);
    EXPECT_EQ(s.nodeCounts[3 * 5 + 4], 1);
    EXPECT_EQ(s.nodeCounts[1], 0);
    EXPECT_EQ(s.stations.at("s1"), (Yield{2, 2, 1, 1}));
    EXPECT_EQ(s.stations.at("s2"), (Yield{2, 2, 0, 0}));
    EXPECT_EQ(s.firmware.at("F2"), (Yield{2, 2, 0, 0}));
    const std::string text = summaryText(s);
    EXPECT_NE(text.find("row 2 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(2,3) 3\n"), std::string::npos) << text;
    const std::string json = summaryJson(s);
    EXPECT_NE(json.find(R"("total":{"units":4,"runs":4,"firstPassed":1,"finalPassed":1,)"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"({"check":"open/short","runs":3})"), std::string::npos) << json;
}

TEST(Summary, YieldOverTimeInBuckets) {
    // A whole multiple of 3600, so an hourly bucket starts exactly here.
    const std::time_t day = 1767225600;
    const Summary s = summarize(
        {run("a", day, true), run("b", day + 100, false), run("c", day + 3 * 3600, true)});
    EXPECT_EQ(s.bucketSeconds, 3600);
    // Runs a and b share the first hour and c comes three hours later; the empty hours between get
    // no bucket.
    ASSERT_EQ(s.overTime.size(), 2u);
    EXPECT_EQ(s.overTime[0].runs, 2);
    EXPECT_EQ(s.overTime[0].passed, 1);
    EXPECT_EQ(s.overTime[1].start, day + 3 * 3600);
}

}  // namespace
}  // namespace kv::results
