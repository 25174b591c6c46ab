/*
 * Completes a panel's unit record with batch, step and files, then hands it to the journal and the
 * results store.
 */
#include "panel_records.h"

#include "production/record_keeping.h"

namespace kv::shell {

void keepPanelRecord(DiagnosticShared& shared, results::UnitRecord record, const char* step,
                     const std::vector<std::string>& files, std::string& error) {
    record.batch = shared.batch.batch1;
    record.steps.push_back({step, record.passed, {}, 0});
    record.files = files;
    // Callers list the result file before its pictures, so the first entry is the result file.
    if (!files.empty()) record.resultFile = files.front();
    std::string problem;
    std::string storeError;
    auto store = results::openStore(results::configuredStoreLocation(problem), storeError);
    const auto kept = production::keepRecord(shared.csvFolder, record, store.get());
    // Appends on a new line, so an error the caller already had stays in front.
    auto add = [&error](const std::string& text) { error += (error.empty() ? "" : "\n") + text; };
    if (!kept.journalError.empty()) add("Results journal not written: " + kept.journalError);
    if (!kept.storeError.empty()) add("Results store not written: " + kept.storeError);
    if (!problem.empty()) add(problem);
}

}  // namespace kv::shell
