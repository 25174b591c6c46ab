#include "station_records.h"

#include <algorithm>
#include <fstream>

namespace kvtest {
namespace {

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

}  // namespace

kv::results::UnitRecord stationRecord(int station, int i) {
    kv::results::UnitRecord r;
    const uint32_t h = mix(static_cast<uint32_t>(station * 100003 + i));
    r.runId = kv::results::newRunId();
    // Runs come in pairs on one unit: the second is its retest.
    r.unitId = "S" + std::to_string(station) + "-" + std::to_string(i / 2);
    r.time = 1767225600 + i * 60 + station;
    r.endTime = r.time + 30;
    r.host = "station-" + std::to_string(station);
    r.programVersion = "1.0.0";
    r.model = "KV3500";
    r.interface = "hid";
    r.batch = (i / 100) % 2 ? "B2" : "B1";
    r.versionsBefore = {"KV3500.1.2.345"};
    r.versionsAfter = {station % 2 ? "KV3500.1.3.345" : "KV3500.1.3.346"};
    r.passed = h % 10 < 8;
    r.steps = {{"firmware", true, {"Firmware Update Success."}, 1200},
               {"open/short", r.passed, {"Open / Short Test State"}, 800}};
    auto& o = r.openShort;
    o.present = true;
    o.rows = 20;
    o.columns = 30;
    if (!r.passed) {
        static const char* kChecks[] = {"absolute", "debounce", "sensor", "driver", "illogical"};
        o.failedChecks.push_back(kChecks[(h >> 8) % 5 > 2 ? 0 : (h >> 8) % 5]);
        const int row = (h >> 12) % 4 ? 7 : static_cast<int>((h >> 14) % 20);  // row 8 is weak
        o.failedRows.push_back(row);
        o.failedColumns.push_back(static_cast<int>((h >> 20) % 30));
        o.nodes = {{row, static_cast<int>((h >> 20) % 30)},
                   {row, static_cast<int>((h >> 25) % 30)}};
        if (o.nodes[0] == o.nodes[1]) o.nodes.pop_back();
    }
    r.resultFile = "/r/TestPass/KV3500_" + r.batch + "_" + std::to_string(i) + ".csv";
    r.files = {r.resultFile};
    return r;
}

std::vector<kv::results::UnitRow> journalRows(const std::vector<std::string>& journals) {
    std::vector<std::pair<std::string, kv::results::UnitRow>> keyed;
    for (const auto& path : journals) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (auto r = kv::results::parseRecordLine(line))
                keyed.emplace_back(r->runId, kv::results::rowOf(*r));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.second.start != b.second.start ? a.second.start < b.second.start
                                                : a.first < b.first;
    });
    std::vector<kv::results::UnitRow> rows;
    for (auto& [id, row] : keyed) rows.push_back(std::move(row));
    return rows;
}

}  // namespace kvtest
