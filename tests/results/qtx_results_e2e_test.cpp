// qtx and the results store as a station and a line engineer use them: qtx test and qtx
// process run keep every unit's record, a store that is away holds no station up, and
// qtx results imports journals and answers from the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kvsim_process.h"
#include "production/process_setting.h"
#include "results/journal_sync.h"
#include "results/store.h"
#include "run_command.h"
#include "station_records.h"

namespace {

class QtxResults : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& faults = {}) {
        std::vector<std::string> args = {"--set", "slaves=0"};
        for (const auto& f : faults) args.insert(args.end(), {"--set", f});
        ASSERT_TRUE(sim.startSocket("hid", dir.file("a.sock"), args));
    }
    kvtest::CommandResult qtx(const std::string& args) {
        return kvtest::runQtx("KV_VIRTUAL_DEVICES=" + dir.file("a.sock"), args);
    }
    std::vector<kv::results::UnitRow> stored() {
        std::string error;
        auto store = kv::results::openStore(store_, error);
        std::vector<kv::results::UnitRow> rows;
        EXPECT_TRUE(store->rows({}, rows, error)) << error;
        return rows;
    }
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string store_ = dir.file("line.sqlite");
};

TEST_F(QtxResults, TheOpenShortTestKeepsItsRecordWithTheFailingColumn) {
    start({"matrix.open_drivers=5"});
    const auto r =
        qtx("test open-short --folder " + dir.file("r") + " --batch B9 --store " + store_);
    ASSERT_EQ(r.code, 1) << r.out;
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].passed);
    EXPECT_EQ(rows[0].failures, std::vector<std::string>{"driver"});
    EXPECT_EQ(rows[0].failedColumns, std::vector<int>{5});
    EXPECT_EQ(rows[0].nodes.size(), 12u) << "the whole column";
    EXPECT_EQ(rows[0].matrixRows, 12);
    const auto summary = qtx("results summary --store " + store_ + " --batch B9 --json");
    ASSERT_EQ(summary.code, 0) << summary.out;
    EXPECT_NE(summary.out.find(R"("columns":[{"column":5,"runs":1}])"), std::string::npos)
        << summary.out;
}

TEST_F(QtxResults, AUnitTestedAgainCountsOnce) {
    start({"matrix.open_drivers=5"});
    const std::string common = " --folder " + dir.file("r") + " --store " + store_;
    ASSERT_EQ(qtx("test open-short --unit SN-1" + common).code, 1);
    // Mended, the same unit passes on the next controller's socket.
    kvtest::KvsimProcess mended;
    ASSERT_TRUE(mended.startSocket("hid", dir.file("b.sock"), {"--set", "slaves=0"}));
    const auto again = kvtest::runQtx("KV_VIRTUAL_DEVICES=" + dir.file("b.sock"),
                                      "test open-short --unit SN-1" + common);
    ASSERT_EQ(again.code, 0) << again.out;
    ASSERT_EQ(qtx("test open-short --unit SN-2" + common).code, 1);
    const auto summary = qtx("results summary --store " + store_ + " --json");
    ASSERT_EQ(summary.code, 0) << summary.out;
    EXPECT_NE(summary.out.find(R"("total":{"units":2,"runs":3,"firstPassed":0,"finalPassed":1,)"),
              std::string::npos)
        << summary.out;
}

TEST_F(QtxResults, AStoreThatIsAwayHoldsNoTestUpAndShowsNoPassword) {
    start();
    const std::string away = "postgresql://line:hunter2@/results?host=" + dir.file("none");
    // A data folder of this test's own: the journals its stations remember.
    const std::string station =
        "KV_VIRTUAL_DEVICES=" + dir.file("a.sock") + " XDG_DATA_HOME=" + dir.file("data");
    const auto r =
        kvtest::runQtx(station, "test noise --folder " + dir.file("r") + " --store '" + away + "'");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("results store not written (kept in the journal)"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
    // The journal holds it; a sync (of the journals the station remembers) stores it once the
    // store is there.
    const std::string journal = dir.file("r/results.jsonl");
    std::ifstream in(journal);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find(R"("noise":{"level":)"), std::string::npos) << line;
    const auto sync = kvtest::runQtx(station, "results sync --store " + store_);
    ASSERT_EQ(sync.code, 0) << sync.out;
    EXPECT_NE(sync.out.find("1 records, 1 stored now"), std::string::npos) << sync.out;
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(QtxResults, TheProcessRunKeepsTheRunsRecord) {
    start();
    kv::production::ProcessSetting s;
    s.resultFolder = dir.file("r");
    s.batchNumber = "B7";
    s.switches = kv::production::kOpenShortBit | kv::production::kAutoSaveBit;
    const std::string setting = dir.file("station.ini");
    ASSERT_TRUE(kv::production::writeProcessSetting(setting, s));
    const auto r = qtx("process run " + setting + " --store " + store_);
    ASSERT_EQ(r.code, 0) << r.out;
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].passed);
    const auto summary = qtx("results summary --store " + store_ + " --batch B7");
    ASSERT_EQ(summary.code, 0) << summary.out;
    EXPECT_NE(summary.out.find("1 units       1 runs   first pass 100.0%"), std::string::npos)
        << summary.out;
}

TEST_F(QtxResults, ImportStoresEachRecordOnceAndTheReportIsWritten) {
    const std::string journal = dir.file("old.jsonl");
    {
        std::ofstream out(journal);
        for (int i = 0; i < 40; ++i) out << kv::results::recordLine(kvtest::stationRecord(1, i));
        out << "Save Open Short Result Finish\n";
    }
    auto r = qtx("results import " + journal + " --store " + store_ + " --json");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(R"("records":40,"stored":40,"notRecords":1)"), std::string::npos) << r.out;
    r = qtx("results import " + journal + " --store " + store_ + " --json");
    EXPECT_NE(r.out.find(R"("records":40,"stored":0,)"), std::string::npos) << r.out;
    r = qtx("results report " + dir.file("line.html") + " --store " + store_ +
            " --station station-1 --since 2026-01-01");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("(20 units)"), std::string::npos) << r.out;
    std::ifstream html(dir.file("line.html"));
    const std::string text((std::istreambuf_iterator<char>(html)), {});
    EXPECT_NE(text.find("data:image/png;base64,"), std::string::npos);
}

struct UsageCase {
    const char* name;
    const char* args;
    int code;
    const char* says;
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class QtxResultsUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(QtxResultsUsage, IsRefusedWithAReason) {
    kvtest::TempDir dir;
    const auto r =
        kvtest::runQtx("", std::string(GetParam().args) + " --store " + dir.file("s.sqlite"));
    EXPECT_EQ(r.code, GetParam().code) << r.out;
    EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QtxResultsUsage,
    ::testing::Values(
        UsageCase{"SinceNotATime", "results summary --since yesterday", 2, "not a time"},
        UsageCase{"ReportWithoutFile", "results report", 2, "usage: qtx results report"},
        UsageCase{"ImportWithoutJournal", "results import", 2, "usage: qtx results import"},
        UsageCase{"MissingJournal", "results import /nonexistent/j.jsonl", 1,
                  "cannot open the journal"},
        UsageCase{"UnknownOption", "results summary --frob", 2, "unknown option --frob"},
        UsageCase{"OneUnitInALoop", "process run /nonexistent.ini --loop --unit SN-1", 2,
                  "--unit names one unit"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
