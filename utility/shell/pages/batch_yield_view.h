// The batch's yield so far beside the Process List page's PASS / FAIL picture: units,
// passed and failed, read from the results store after every run.
#pragma once

#include <QLabel>
#include <string>

#include "results/summary.h"

namespace kv::shell {

class BatchYieldView final : public QLabel {
  public:
    explicit BatchYieldView(QWidget* parent);
    // Reads the batch's records; a store that cannot answer leaves the reason as a tip.
    void refresh(results::ResultStore& store, const std::string& batch);
};

// "Batch B7\nUnits 12\nPassed 11\nFailed 1" (passed and failed: by each unit's last run).
QString yieldText(const std::string& batch, const results::Yield& yield);

}  // namespace kv::shell
