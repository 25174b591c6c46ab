// Where a unit's record goes: the journal of its result folder first (the station's own
// copy, written even when nothing else can be), then the results store when one is set.
#pragma once

#include <string>

#include "production/journal.h"
#include "results/store.h"

namespace kv::production {

struct KeptRecord {
    std::string journalError;  // empty when the journal holds the record
    std::string storeError;    // empty when the store holds it (or none is set)
};

KeptRecord keepRecord(const std::string& folder, const RunRecord& record,
                      results::ResultStore* store);

}  // namespace kv::production
