// One unit's record: what a station did to one controller in one run, as the results journal
// keeps it (one JSON line) and as the results store keeps it (one row).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace kv::results {

inline constexpr int kRecordSchema = 2;
inline constexpr const char* kOpenShortStep =
    "open/short";  // 1: the journal lines written before the run id

struct StepRecord {
    std::string name;
    bool passed = false;
    std::vector<std::string> lines;  // the step's lines in the state list, in order
    int64_t durationMs = 0;
};

// The open/short test's outcome: per-check verdicts and where it failed.
struct OpenShortRecord {
    bool present = false;
    int rows = 0, columns = 0;               // the sensor matrix
    std::vector<std::string> failedChecks;   // "debounce", "driver", ... in check order
    std::vector<std::pair<int, int>> nodes;  // failing (row, column), each once
    std::vector<int> failedRows, failedColumns;
};

struct NoiseRecord {
    bool present = false;
    int level = 0, threshold = 0;
    double noisyShare = 0, normalShare = 0, bestShare = 0;
    double average = 0, largest = 0, smallest = 0;  // of the mutual nodes' deviations
};

struct UnitRecord {
    std::string runId;     // unique over every station and every run
    std::string unitId;    // the controller's identity; a unit tested again keeps it
    std::time_t time = 0;  // when the run began
    std::time_t endTime = 0;
    std::string host;
    std::string programVersion;
    std::string model;
    std::string interface;  // "hid", "driver", "serial"
    std::string location;
    std::string batch;
    std::vector<std::string> versionsBefore;  // master first, then the slaves
    std::vector<std::string> versionsAfter;
    std::vector<StepRecord> steps;
    OpenShortRecord openShort;
    NoiseRecord noise;
    std::string resultFile;          // the open/short result written, empty when none
    std::vector<std::string> files;  // every file written (CSV, pictures)
    bool passed = false;
    int schema = kRecordSchema;

    // The master's version after the run (before it, when the run has none): the firmware the
    // unit leaves with.
    std::string firmware() const;
    // The names of the failed steps and of the failed open/short checks (which stand for a
    // failed open/short step).
    std::vector<std::string> failures() const;
};

// A new run id: 32 hexadecimal digits from the system's random source.
std::string newRunId();

// The program's version text.
const char* programVersion();

// The identity of a unit that has none of its own: its run id.
inline const std::string& unitKey(const UnitRecord& r) {
    return r.unitId.empty() ? r.runId : r.unitId;
}

// The record as one line of JSON, its line end included.
std::string recordLine(const UnitRecord& record);

// A journal line read back; lines of older journals (no run id) get a run id made from the
// line itself, so that importing them twice stores them once. Nothing for a line that is not
// a record.
std::optional<UnitRecord> parseRecordLine(const std::string& line);

// "2027-01-03T04:05:06+0100" and back; nothing for a text that is not such a time.
std::string isoTime(std::time_t t);
std::optional<std::time_t> parseIsoTime(const std::string& text);

}  // namespace kv::results
