// qtx's face of the production sequence: each state line as it comes, the programming line
// rewritten in place on a terminal (off a terminal every tenth of the way, with the block
// count), and with --json the run's journal record instead.
#pragma once

#include <cstdio>
#include <string>

#include "production/sequence.h"

namespace qtx {

class ProcessConsole final : public kv::production::SequenceObserver {
  public:
    ProcessConsole(FILE* out, bool terminal, bool json)
        : out_(out), terminal_(terminal), json_(json) {}

    void listCleared() override {}
    void line(const std::string& text) override;
    void progressLine(const std::string& text, bool first) override;
    void progressRange(int maximum) override { maximum_ = maximum; }
    void progressPosition(int position) override { position_ = position; }
    void busyNotice(int, int) override {}
    void started() override {}
    void finished(const kv::production::RunRecord& record,
                  const std::string& journalError) override;

    // 1 passed, 0 failed, -1 no run has ended yet.
    int result() const { return result_; }
    int runs() const { return runs_; }

  private:
    void endProgress();

    FILE* out_;
    bool terminal_;
    bool json_;
    bool progressOpen_ = false;
    int maximum_ = 0;
    int position_ = 0;
    int lastTenth_ = -1;
    int result_ = -1;
    int runs_ = 0;
};

}  // namespace qtx
