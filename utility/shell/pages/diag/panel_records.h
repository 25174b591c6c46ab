// The unit record of a test panel's Save: into the CSV folder's journal and the results
// store, as the production station keeps its runs.
#pragma once

#include <string>
#include <vector>

#include "diag_shared.h"
#include "results/unit_record.h"

namespace kv::shell {

// record: begun for the controller, with the test's own part and verdict. A record the store
// did not take stays in the journal; the reason is added to error for the user.
void keepPanelRecord(DiagnosticShared& shared, results::UnitRecord record, const char* step,
                     const std::vector<std::string>& files, std::string& error);

}  // namespace kv::shell
