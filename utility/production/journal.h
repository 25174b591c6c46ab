// The results journal of a production station: one JSON line per run in results.jsonl of
// the result folder, appended and never rewritten, so that a line's log collection can
// ship it and several stations can share the folder.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "results/unit_record.h"

namespace kv::production {

inline constexpr const char* kJournalName = "results.jsonl";

// A run's record is the unit record of the results store; its line is the record's JSON.
using StepRecord = results::StepRecord;
using RunRecord = results::UnitRecord;

// The record as one line of JSON, its line end included.
std::string journalLine(const RunRecord& record);

// Creates the folder when needed and appends the record's line to its journal. False with
// the reason in error.
bool appendJournal(const std::string& folder, const RunRecord& record, std::string& error);

}  // namespace kv::production
