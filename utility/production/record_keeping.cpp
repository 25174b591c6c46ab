#include "production/record_keeping.h"

#include <filesystem>

#include "results/journal_sync.h"

namespace kv::production {

KeptRecord keepRecord(const std::string& folder, const RunRecord& record,
                      results::ResultStore* store) {
    KeptRecord kept;
    const bool journaled = appendJournal(folder, record, kept.journalError);
    if (!store) return kept;
    const std::string journal = (std::filesystem::path(folder) / kJournalName).string();
    if (!journaled) {
        // Without the journal's copy the store is the only one: store the record alone.
        int added = 0;
        store->put({record}, added, kept.storeError);
    } else {
        results::rememberJournal(journal);
        results::storeRecord(*store, journal, record, kept.storeError);
    }
    return kept;
}

}  // namespace kv::production
