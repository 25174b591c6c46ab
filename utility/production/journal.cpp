/*
 * Turns a run's record into its JSON line and appends that line to the journal in the result
 * folder, creating the folder first.
 */
#include "production/journal.h"

#include <filesystem>

#include "kvplatform/append_file.h"

namespace kv::production {

std::string journalLine(const RunRecord& r) {
    return results::recordLine(r);
}

bool appendJournal(const std::string& folder, const RunRecord& record, std::string& error) {
    if (folder.empty()) {
        error = "no result folder is set";
        return false;
    }
    std::error_code ec;
    // A folder that already exists leaves ec clear, so repeated runs pass through here without an
    // error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    return platform::appendRecord((std::filesystem::path(folder) / kJournalName).string(),
                                  journalLine(record), error);
}

}  // namespace kv::production
