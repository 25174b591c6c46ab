// The batch's yield so far beside the Process List page's PASS / FAIL picture: units,
// passed and failed, read from the results store when the page is shown, when the batch
// changes and after every run.
#pragma once

#include <QLabel>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "results/summary.h"

namespace kv::shell {

class BatchYieldView final : public QLabel {
  public:
    BatchYieldView(QWidget* parent, std::string storeLocation);
    ~BatchYieldView() override;

    // Reads the batch's records off the UI thread (a server may take its time-out to answer):
    // the text follows once they are read, and a batch asked for meanwhile is read next. A
    // store that cannot answer leaves the reason as a tip.
    void refresh(const std::string& batch);
    bool reading() const { return reading_; }

  private:
    void startRead(const std::string& batch);
    void readDone(const QString& text, const QString& tip);

    const std::string location_;
    std::unique_ptr<results::ResultStore> store_;  // used by one read at a time
    std::thread reader_;
    bool reading_ = false;
    std::optional<std::string> next_;  // the batch to read once this read is done
};

// "Batch B7\nUnits 12\nPassed 11\nFailed 1" (passed and failed: by each unit's last run).
QString yieldText(const std::string& batch, const results::Yield& yield);

}  // namespace kv::shell
