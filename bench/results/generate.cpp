/*
 * Fills a result store with synthetic production records, built one by one in memory and handed
 * over in chunks. A fixed seed makes the drawn choices repeat from run to run, so adding, removing
 * or reordering a draw changes the records after it.
 */
#include "generate.h"

#include <cstdio>
#include <random>

namespace kvbench {
namespace {

constexpr int kStations = 16;
constexpr size_t kChunk = 5000;
constexpr std::time_t kFirstStart = 1767225600;  // 2026-01-01

}  // namespace

// Pads to four digits, so 7 gives B0007; 10000 simply grows to B10000.
std::string batchName(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "B%04d", n);
    return text;
}

bool generateRecords(kv::results::ResultStore& store, long count, std::string& error) {
    std::mt19937 random(26);
    std::vector<kv::results::UnitRecord> chunk;
    long made = 0;
    int batch = 0, unit = 0;
    std::time_t at = kFirstStart;
    while (made < count) {
        kv::results::UnitRecord r;
        // About one record in ten repeats the previous unit's number without advancing the
        // counter. The first unit of a batch has no predecessor, so no draw is made for it.
        const bool retest = unit > 0 && random() % 10 == 0;
        const int number = retest ? unit - 1 : unit++;
        r.runId = kv::results::newRunId();
        r.unitId = batchName(batch) + "-" + std::to_string(number);
        r.time = at;
        r.endTime = at + 40;
        at += 3;  // 16 stations, one unit each every 48 s
        const int station = static_cast<int>(random() % kStations);
        r.host = "station-" + std::to_string(station);
        r.programVersion = "1.0.0";
        r.model = "KV3500";
        r.interface = "hid";
        r.batch = batchName(batch);
        r.versionsBefore = {"KV3500.1.2.345"};
        r.versionsAfter = {"KV3500.1.3." + std::to_string(345 + batch % 3)};
        r.passed = random() % 100 < (station == 5 ? 80 : 93);
        r.steps = {{"firmware", true, {}, 3400}, {"open/short", r.passed, {}, 900}};
        auto& o = r.openShort;
        o.present = true;
        o.rows = 12;
        o.columns = 16;
        // Failures cluster on row 7 and column 2, and the repeated table entries make "absolute"
        // three draws in eight.
        if (!r.passed) {
            static const char* kChecks[] = {"absolute", "absolute", "absolute", "debounce",
                                            "debounce", "sensor",   "driver",   "illogical"};
            o.failedChecks = {kChecks[random() % 8]};
            const int row = random() % 3 ? 7 : static_cast<int>(random() % 12);
            const int column = random() % 4 ? 2 : static_cast<int>(random() % 16);
            o.failedRows = {row};
            o.failedColumns = {column};
            o.nodes = {{row, column}};
            if (random() % 2) o.nodes.push_back({static_cast<int>(random() % 12), column});
            // The second node shares the column, so drawing the same row again would list one node
            // twice.
            if (o.nodes.size() == 2 && o.nodes[0] == o.nodes[1]) o.nodes.pop_back();
        }
        r.resultFile = "/srv/results/" + std::string(r.passed ? "TestPass/" : "TestFail/") +
                       "KV3500_" + r.batch + "_" + std::to_string(number) + ".csv";
        r.files = {r.resultFile};
        chunk.push_back(std::move(r));
        ++made;
        // Counts distinct units, so retests make a batch hold more records than units.
        if (unit == kUnitsPerBatch) {
            unit = 0;
            ++batch;
        }
        // The second condition flushes the remainder: 12000 records go as 5000, 5000 and 2000. On
        // failure, earlier chunks have already been put.
        if (chunk.size() == kChunk || made == count) {
            int added = 0;
            if (!store.put(chunk, added, error)) return false;
            chunk.clear();
        }
    }
    return true;
}

}  // namespace kvbench
