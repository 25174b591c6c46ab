// What both store engines must do alike: store a record once however often it is given,
// answer the filters, keep the schema's version, and take eight stations writing at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "kvsim_process.h"
#include "pg_server.h"
#include "results/journal_sync.h"
#include "results/summary.h"
#include "station_records.h"
#include "store_location_fixture.h"

namespace kv::results {
namespace {

std::unique_ptr<ResultStore> open(const std::string& location) {
    std::string error;
    auto store = openStore(location, error);
    EXPECT_TRUE(store) << error;
    return store;
}

std::vector<UnitRow> allRows(ResultStore& store, const Filter& f = {}) {
    std::vector<UnitRow> rows;
    std::string error;
    EXPECT_TRUE(store.rows(f, rows, error)) << error;
    return rows;
}

TEST(StoreContract, ARecordGivenTwiceIsStoredOnce) {
    auto store = open(kvtest::freshStoreLocation());
    ASSERT_TRUE(store);
    const auto a = kvtest::stationRecord(1, 0), b = kvtest::stationRecord(1, 1);
    int added = 0;
    std::string error;
    ASSERT_TRUE(store->put({a, b}, added, error)) << error;
    EXPECT_EQ(added, 2);
    ASSERT_TRUE(store->put({b, a, a}, added, error)) << error;
    EXPECT_EQ(added, 0);
    EXPECT_EQ(allRows(*store).size(), 2u);
}

TEST(StoreContract, RowsGiveBackWhatTheRecordSaid) {
    auto store = open(kvtest::freshStoreLocation());
    ASSERT_TRUE(store);
    UnitRecord r = kvtest::stationRecord(3, 1);
    r.passed = false;
    r.openShort.failedChecks = {"debounce", "absolute"};
    r.openShort.nodes = {{0, 0}, {19, 29}};
    r.openShort.failedRows = {4, 19};
    r.openShort.failedColumns = {0};
    r.steps.back().passed = false;
    r.host = "line 'A'; DROP TABLE unit_records; --";
    int added = 0;
    std::string error;
    ASSERT_TRUE(store->put({r}, added, error)) << error;
    const auto rows = allRows(*store);
    ASSERT_EQ(rows.size(), 1u);
    const UnitRow expected = rowOf(r);
    EXPECT_EQ(rows[0].unitId, expected.unitId);
    EXPECT_EQ(rows[0].start, r.time);
    EXPECT_EQ(rows[0].host, r.host);
    EXPECT_EQ(rows[0].firmware, "KV3500.1.3.345");
    EXPECT_FALSE(rows[0].passed);
    EXPECT_EQ(rows[0].failures, (std::vector<std::string>{"debounce", "absolute"}));
    EXPECT_EQ(rows[0].nodes, expected.nodes);
    EXPECT_EQ(rows[0].failedRows, expected.failedRows);
    EXPECT_EQ(rows[0].failedColumns, expected.failedColumns);
    EXPECT_EQ(rows[0].matrixRows, 20);
    EXPECT_EQ(rows[0].matrixColumns, 30);
    // The host text went in as a value: the table is still there and finds it by it.
    Filter f;
    f.station = r.host;
    EXPECT_EQ(allRows(*store, f).size(), 1u);
}

TEST(StoreContract, FiltersTakeBatchStationAndTime) {
    auto store = open(kvtest::freshStoreLocation());
    ASSERT_TRUE(store);
    std::vector<UnitRecord> records;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 300; ++i) records.push_back(kvtest::stationRecord(s, i));
    int added = 0;
    std::string error;
    ASSERT_TRUE(store->put(records, added, error)) << error;
    auto count = [&](auto keep) {
        return static_cast<size_t>(std::count_if(records.begin(), records.end(), keep));
    };
    Filter batch;
    batch.batch = "B2";
    EXPECT_EQ(allRows(*store, batch).size(), count([](auto& r) { return r.batch == "B2"; }));
    Filter station;
    station.station = "station-1";
    EXPECT_EQ(allRows(*store, station).size(), 300u);
    Filter since;
    since.since = records[150].time;
    since.batch = "B1";
    EXPECT_EQ(allRows(*store, since).size(),
              count([&](auto& r) { return r.batch == "B1" && r.time >= records[150].time; }));
    Filter none;
    none.batch = "' OR 1=1 --";
    EXPECT_TRUE(allRows(*store, none).empty());
    const auto rows = allRows(*store);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](auto& a, auto& b) { return a.start < b.start; }));
}

TEST(StoreContract, AStoreOpenedAgainKeepsItsRecordsAndSchema) {
    const std::string location = kvtest::freshStoreLocation();
    int added = 0;
    std::string error;
    {
        auto store = open(location);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->put({kvtest::stationRecord(0, 0)}, added, error)) << error;
    }
    auto store = open(location);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->put({kvtest::stationRecord(0, 1)}, added, error)) << error;
    EXPECT_EQ(allRows(*store).size(), 2u);
}

// Eight station processes at once, each keeping its records as a station does.
struct StationRun {
    int notStored = 0, longestMs = 0;
};

std::vector<StationRun> runStations(const std::string& location, const std::string& root,
                                    int stations, int count, int pauseMs = 0,
                                    const std::function<void()>& whileRunning = {}) {
    std::vector<std::pair<pid_t, FILE*>> children;
    for (int s = 0; s < stations; ++s) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            const std::string program = kvtest::stationProgram();
            const std::string folder = root + "/station" + std::to_string(s);
            const std::string station = std::to_string(s), n = std::to_string(count),
                              pause = std::to_string(pauseMs);
            execl(program.c_str(), program.c_str(), location.c_str(), folder.c_str(),
                  station.c_str(), n.c_str(), pause.c_str(), nullptr);
            _exit(127);
        }
        close(pipeFds[1]);
        children.emplace_back(pid, fdopen(pipeFds[0], "r"));
    }
    if (whileRunning) whileRunning();
    std::vector<StationRun> runs;
    for (auto& [pid, out] : children) {
        StationRun run;
        int notJournaled = -1;
        EXPECT_EQ(std::fscanf(out, "notStored %d notJournaled %d longestMs %d", &run.notStored,
                              &notJournaled, &run.longestMs),
                  3);
        EXPECT_EQ(notJournaled, 0);
        fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        runs.push_back(run);
    }
    return runs;
}

std::vector<std::string> journalsOf(const std::string& root, int stations) {
    std::vector<std::string> out;
    for (int s = 0; s < stations; ++s)
        out.push_back(root + "/station" + std::to_string(s) + "/results.jsonl");
    return out;
}

void expectSameSummary(const Summary& stored, const Summary& journals) {
    EXPECT_EQ(stored.total, journals.total);
    EXPECT_EQ(stored.failures, journals.failures);
    EXPECT_EQ(stored.rows, journals.rows);
    EXPECT_EQ(stored.columns, journals.columns);
    EXPECT_EQ(stored.nodes, journals.nodes);
    EXPECT_EQ(stored.stations, journals.stations);
    EXPECT_EQ(stored.firmware, journals.firmware);
    EXPECT_EQ(stored.nodeCounts, journals.nodeCounts);
}

// Every record of the journals is in the store once: importing them all again adds none.
void expectEveryRecordOnce(ResultStore& store, const std::vector<std::string>& journals,
                           size_t total) {
    for (const auto& j : journals) {
        SyncCount count;
        std::string error;
        ASSERT_TRUE(syncJournal(store, j, true, count, error)) << error;
        EXPECT_EQ(count.added, 0) << j;
    }
    const auto rows = allRows(store);
    EXPECT_EQ(rows.size(), total);
    expectSameSummary(summarize(rows), summarize(kvtest::journalRows(journals)));
}

constexpr int kStations = 8, kUnits = 500;
constexpr int kLongestWaitMs = 8000;  // the store's own bounds: connect 5 s, busy 5 s

TEST(StoreLoad, EightStationsAtOnceStoreEveryRecordOnce) {
    const std::string location = kvtest::freshStoreLocation();
    kvtest::TempDir root;
    const auto runs = runStations(location, root.path(), kStations, kUnits);
    for (const auto& run : runs) {
        EXPECT_EQ(run.notStored, 0);
        EXPECT_LT(run.longestMs, kLongestWaitMs);
    }
    auto store = open(location);
    ASSERT_TRUE(store);
    const auto journals = journalsOf(root.path(), kStations);
    expectEveryRecordOnce(*store, journals, kStations * kUnits);
    const auto s = summarize(allRows(*store));
    // 2000 units (pairs of runs), each counted once.
    EXPECT_EQ(s.total.units, kStations * kUnits / 2);
    EXPECT_EQ(s.total.runs, kStations * kUnits);
    EXPECT_EQ(s.stations.size(), static_cast<size_t>(kStations));
    ASSERT_FALSE(s.rows.empty());
    EXPECT_EQ(s.rows.front().first, 7);  // the weak row
}

#ifdef RESULTS_SERVER
// Waits until the journals hold that many records in all (30 s at most).
void waitForJournaled(const std::vector<std::string>& journals, size_t records) {
    for (int tries = 0; tries < 1500; ++tries) {
        size_t lines = 0;
        for (const auto& j : journals) {
            std::ifstream in(j);
            lines += static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>(), '\n'));
        }
        if (lines >= records) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the stations did not get going";
}

TEST(StoreLoad, TheServerStoppedAndStartedMidRunLosesNothingAndStoresNothingTwice) {
    const std::string location = kvtest::freshStoreLocation();
    ASSERT_FALSE(location.empty());
    kvtest::TempDir root;
    auto& server = kvtest::testServer();
    const auto journals = journalsOf(root.path(), kStations);
    // The stations pause 3 ms between units, so that they go on well after the server is back.
    const auto runs = runStations(location, root.path(), kStations, kUnits, 3, [&] {
        waitForJournaled(journals, kStations * kUnits / 5);
        EXPECT_TRUE(server.stop()) << server.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(server.start()) << server.error();
    });
    int notStored = 0, longestMs = 0;
    for (const auto& run : runs) {
        notStored += run.notStored;
        longestMs = std::max(longestMs, run.longestMs);
    }
    EXPECT_LT(longestMs, kLongestWaitMs);
    std::printf("records the stopped server did not take: %d; longest a station waited: %d ms\n",
                notStored, longestMs);
    EXPECT_GT(notStored, 0) << "the stations never met the stopped server";
    auto store = open(location);
    ASSERT_TRUE(store);
    // The stations' later records took along what their journals held; a sync (as qtx results
    // sync does) stores whatever a station that ended early left.
    const size_t storedByStations = allRows(*store).size();
    EXPECT_GT(storedByStations, static_cast<size_t>(kStations * kUnits - notStored));
    for (const auto& j : journals) {
        SyncCount count;
        std::string error;
        EXPECT_TRUE(syncJournal(*store, j, false, count, error)) << error;
    }
    expectEveryRecordOnce(*store, journals, kStations * kUnits);
}
#endif

}  // namespace
}  // namespace kv::results
