// A station never waits on the store: every record goes to the journal first, and what the
// store did not take stays there until the next sync stores it. A mark beside the journal
// (one per store) says up to where the journal is known to be stored.
#pragma once

#include <string>
#include <vector>

#include "results/store.h"

namespace kv::results {

struct SyncCount {
    int read = 0;     // records read from the journal
    int added = 0;    // of them, stored now (the others were stored already)
    int skipped = 0;  // lines that are not records
};

// Stores every record of the journal after its mark, then moves the mark; all=true reads the
// journal from its start (an import).
bool syncJournal(ResultStore& store, const std::string& journalPath, bool all, SyncCount& count,
                 std::string& error);

// Stores a record just appended to the journal with whatever the journal still holds for this
// store, each once. False (with the reason) when the store did not take it: it stays in the
// journal.
bool storeRecord(ResultStore& store, const std::string& journalPath, const UnitRecord& record,
                 std::string& error);

// The journals this machine's stations keep records in, listed in the data folder so that a
// plain sync finds them all.
void rememberJournal(const std::string& journalPath);
std::vector<std::string> rememberedJournals();

}  // namespace kv::results
