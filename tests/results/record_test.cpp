// A unit's record as a journal line and back, and the journals of earlier versions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "kvsim_process.h"
#include "results/store.h"
#include "results/unit_record.h"
#include "station_records.h"

namespace kv::results {
namespace {

UnitRecord fullRecord() {
    UnitRecord r = kvtest::stationRecord(2, 3);
    r.unitId = "unit \"7\"\n";
    r.location = "port 3";
    r.versionsBefore = {"KV3500.1.2.345", "KV3500S.1.2.345"};
    r.noise = {true, 3, 40, 12.5, 30.25, 57.25, 3.125, 9.5, 0.25};
    r.files.push_back("/r/TestPass/KV3500_B1_3.png");
    return r;
}

TEST(UnitRecord, ALineReadBackIsTheSameRecord) {
    const UnitRecord r = fullRecord();
    const std::string line = recordLine(r);
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const auto back = parseRecordLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(recordLine(*back), line);
    EXPECT_EQ(back->runId, r.runId);
    EXPECT_EQ(back->unitId, r.unitId);
    EXPECT_EQ(back->time, r.time);
    EXPECT_EQ(back->endTime, r.endTime);
    EXPECT_EQ(back->openShort.nodes, r.openShort.nodes);
    EXPECT_EQ(back->steps[0].durationMs, 1200);
    EXPECT_EQ(back->noise.level, 3);
    EXPECT_DOUBLE_EQ(back->noise.normalShare, 30.25);
}

TEST(UnitRecord, RunIdsAreNewEveryTime) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = newRunId();
        ASSERT_EQ(id.size(), 32u);
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

// A line of the first journals: no run id, no unit, no record of the test's nodes.
constexpr const char* kFirstJournalLine =
    R"({"time":"2026-12-01T10:00:00+0100","host":"st1","model":"KV3500",)"
    R"("versions_before":["KV3500.1.2.345"],"versions_after":["KV3500.1.3.345","KV3500S.1.3.345"],)"
    R"("steps":[{"step":"firmware","verdict":"pass","lines":["Firmware Update Success."]},)"
    R"({"step":"open/short","verdict":"fail","lines":["Open / Short Test Failed."]}],)"
    R"("result_file":"/r/TestFail/KV3500_B_000000.csv","result":"fail"})";

TEST(UnitRecord, AFirstJournalLineReadsWithARunIdOfItsOwn) {
    const auto r = parseRecordLine(std::string(kFirstJournalLine) + "\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->schema, 1);
    EXPECT_EQ(r->time, 1796115600);
    EXPECT_EQ(r->host, "st1");
    EXPECT_EQ(r->firmware(), "KV3500.1.3.345");
    EXPECT_FALSE(r->passed);
    EXPECT_EQ(r->failures(), std::vector<std::string>{"open/short"});
    EXPECT_EQ(r->files, std::vector<std::string>{"/r/TestFail/KV3500_B_000000.csv"});
    // The same line always has the same id (imported twice, stored once); another has another.
    EXPECT_EQ(parseRecordLine(kFirstJournalLine)->runId, r->runId);
    std::string other = kFirstJournalLine;
    other.replace(other.find("10:00:00"), 8, "10:00:01");
    EXPECT_NE(parseRecordLine(other)->runId, r->runId);
    EXPECT_EQ(unitKey(*r), r->runId);  // a unit without an identity counts once per run
}

struct BadLine {
    const char* name;
    friend void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }
    std::string line;
};

class NotARecord : public ::testing::TestWithParam<BadLine> {};

TEST_P(NotARecord, IsSkipped) {
    EXPECT_FALSE(parseRecordLine(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NotARecord,
    ::testing::Values(
        BadLine{"Empty", ""}, BadLine{"NotJson", "Save Open Short Result Finish"},
        BadLine{"Truncated", std::string(kFirstJournalLine).substr(0, 120)},
        BadLine{"TwoValues", std::string(kFirstJournalLine) + "{}"}, BadLine{"AnArray", "[1,2]"},
        BadLine{"NoTime", R"({"result":"pass"})"},
        BadLine{"TimeWithoutZone", R"({"time":"2026-12-01T10:00:00","result":"pass"})"},
        BadLine{"NoVerdict", R"({"time":"2026-12-01T10:00:00+0100","result":"maybe"})"},
        BadLine{"ControlCharacter",
                "{\"time\":\"2026-12-01T10:00:00+0100\x01\",\"result\":\"pass\"}"},
        BadLine{"DeepNesting", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}"},
        BadLine{"KeyTwice",
                R"({"time":"2026-12-01T10:00:00+0100","result":"fail","result":"pass"})"},
        BadLine{"NotUtf8",
                "{\"time\":\"2026-12-01T10:00:00+0100\",\"host\":\"st\xFF\","
                "\"result\":\"pass\"}"},
        BadLine{"LeadingZero",
                R"({"time":"2026-12-01T10:00:00+0100","schema":01,"result":"pass"})"},
        BadLine{"LoneLowSurrogate",
                R"({"time":"2026-12-01T10:00:00+0100","host":"\udc00","result":"pass"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitRecord, NumbersBeyondTheirTypeAreClamped) {
    const auto r = parseRecordLine(
        R"({"time":"2026-12-01T10:00:00+0100","schema":1e999,"result":"pass",)"
        R"("steps":[{"step":"noise","verdict":"pass","lines":[],"durationMs":-1e30}],)"
        R"("openShort":{"rows":3000000000,"columns":-2.5,"failedChecks":[],)"
        R"("nodes":[[1e10,-1e10]],"failedRows":[7,1e99],"failedColumns":[]}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->schema, std::numeric_limits<int>::max());
    EXPECT_EQ(r->steps.at(0).durationMs, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r->openShort.rows, std::numeric_limits<int>::max());
    EXPECT_EQ(r->openShort.columns, -2);
    EXPECT_EQ(r->openShort.nodes.at(0),
              std::make_pair(std::numeric_limits<int>::max(), std::numeric_limits<int>::min()));
    EXPECT_EQ(r->openShort.failedRows, (std::vector<int>{7, std::numeric_limits<int>::max()}));
}

struct Location {
    const char* name;
    friend void PrintTo(const Location& c, std::ostream* os) { *os << c.name; }
    const char* given;
    const char* shown;
    bool password;
};

class StoreLocation : public ::testing::TestWithParam<Location> {};

TEST_P(StoreLocation, ShowsNoPassword) {
    EXPECT_EQ(maskedLocation(GetParam().given), GetParam().shown);
    EXPECT_EQ(holdsPassword(GetParam().given), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, StoreLocation,
    ::testing::Values(
        Location{"UserAndPassword", "postgresql://line:s3cr@t@db.example/results",
                 "postgresql://line:***@db.example/results", true},
        Location{"PasswordInQuery", "postgres://db/results?sslmode=require&password=abc&user=x",
                 "postgres://db/results?sslmode=require&password=***&user=x", true},
        Location{"Both", "postgresql://u:p@h/d?password=q", "postgresql://u:***@h/d?password=***",
                 true},
        Location{"UserOnly", "postgresql://line@db/results", "postgresql://line@db/results", false},
        Location{"ServiceFile", "postgresql:///?service=line", "postgresql:///?service=line",
                 false},
        Location{"PortNotPassword", "postgresql://db:5433/results", "postgresql://db:5433/results",
                 false},
        Location{"SqliteFile", "/srv/a:b@c/results.sqlite", "/srv/a:b@c/results.sqlite", false}),
    [](const auto& info) { return std::string(info.param.name); });

class StoreSetting : public ::testing::Test {
  protected:
    void SetUp() override {
        auto env = [](const char* name) {
            const char* v = std::getenv(name);
            return std::string(v ? v : "");
        };
        savedUser_ = env("XDG_CONFIG_HOME");
        savedMachine_ = env("XDG_CONFIG_DIRS");
        setenv("XDG_CONFIG_HOME", dir_.file("user").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (dir_.file("machine") + ":" + dir_.file("other")).c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", savedUser_.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", savedMachine_.c_str(), 1);
    }
    void write(const std::string& content, const std::string& who = "user") {
        std::filesystem::create_directories(dir_.file(who + "/Korvanta Utility"));
        std::ofstream(dir_.file(who + "/Korvanta Utility/QTXUtility.conf")) << content;
    }
    kvtest::TempDir dir_;
    std::string savedUser_, savedMachine_;
};

TEST_F(StoreSetting, NamesTheStoreOrLeavesTheDefault) {
    std::string problem;
    EXPECT_EQ(configuredStoreLocation(problem), defaultStoreLocation());
    write("[Results]\nStore=postgresql:///results?service=line\n", "machine");
    EXPECT_EQ(configuredStoreLocation(problem), "postgresql:///results?service=line");
    write("[General]\nStore=/elsewhere\n[Results]\nStore=postgresql://line@db/results\n");
    EXPECT_EQ(configuredStoreLocation(problem), "postgresql://line@db/results")
        << "the user's wins";
    EXPECT_TRUE(problem.empty());
}

TEST_F(StoreSetting, APasswordInTheSettingIsNotUsed) {
    write("[Results]\nStore=postgresql://line:secret@db/results\n");
    std::string problem;
    EXPECT_EQ(configuredStoreLocation(problem), defaultStoreLocation());
    EXPECT_NE(problem.find("~/.pgpass"), std::string::npos);
    EXPECT_EQ(problem.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace kv::results
