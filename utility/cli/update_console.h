// qtx's face of a firmware update: the engine's texts as lines and a progress bar on a
// terminal.
#pragma once

#include <cstdio>
#include <string>

#include "firmware/update_observer.h"

namespace qtx {

class UpdateConsole final : public kv::firmware::UpdateObserver {
  public:
    // terminal: redraw one progress line in place; otherwise plain lines, the progress
    // every tenth of the way.
    UpdateConsole(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

    void status(const std::string& text, kv::firmware::StatusKind kind) override;
    void progressRange(int maximum) override { maximum_ = maximum; }
    void progressPosition(int position) override;
    void fileVersions(const kv::firmware::FileVersions& versions) override;
    void started() override {}
    void controlsEnabled(bool) override {}
    void busy(bool) override {}
    void finished(bool ok) override;

    // 1 verified, 0 failed, -1 the update never got going (the file did not load).
    int result() const { return result_; }

  private:
    void endBar();
    void drawBar();

    FILE* out_;
    bool terminal_;
    int maximum_ = 0;
    int position_ = 0;
    bool barShown_ = false;
    std::string barText_;
    int lastTenth_ = -1;
    std::string lastVersions_;
    int result_ = -1;
};

}  // namespace qtx
