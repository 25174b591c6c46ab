// The results journal of a production station: one JSON line per run in results.jsonl of
// the result folder, appended and never rewritten, so that a line's log collection can
// ship it and several stations can share the folder.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace kv::production {

inline constexpr const char* kJournalName = "results.jsonl";

struct StepRecord {
    std::string name;
    bool passed = false;
    std::vector<std::string> lines;  // the step's lines in the state list, in order
};

struct RunRecord {
    std::time_t time = 0;  // when the run began
    std::string host;
    std::string model;
    std::vector<std::string> versionsBefore;  // master first, then the slaves
    std::vector<std::string> versionsAfter;
    std::vector<StepRecord> steps;
    std::string resultFile;  // the open/short result written, empty when none
    bool passed = false;
};

// The record as one line of JSON, its line end included.
std::string journalLine(const RunRecord& record);

// Creates the folder when needed and appends the record's line to its journal. False with
// the reason in error.
bool appendJournal(const std::string& folder, const RunRecord& record, std::string& error);

}  // namespace kv::production
