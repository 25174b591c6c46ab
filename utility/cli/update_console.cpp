/*
 * Shows a firmware update as text lines plus progress, which is a bar redrawn in place on a
 * terminal and one line per tenth elsewhere. A status text starts the bar, later positions redraw
 * it with that same text, and other output first ends its line.
 */
#include "update_console.h"

#include <algorithm>

namespace qtx {
namespace {
constexpr int kBarWidth = 30;
}

void UpdateConsole::endBar() {
    if (!barShown_) return;
    std::fputc('\n', out_);
    barShown_ = false;
}

void UpdateConsole::status(const std::string& text, kv::firmware::StatusKind kind) {
    using kv::firmware::StatusKind;
    if (kind == StatusKind::Message) {
        endBar();
        std::fprintf(out_, "%s\n", text.c_str());
        std::fflush(out_);
        return;
    }
    // A new progress closes the bar of the one before and forgets its last tenth, so that its
    // first line is printed again.
    if (kind == StatusKind::ProgressFirst) {
        endBar();
        lastTenth_ = -1;
    }
    const int done = maximum_ > 0 ? position_ * 100 / maximum_ : 0;
    if (terminal_) {
        // Kept because progressPosition() redraws the bar without being given a text.
        barText_ = text;
        drawBar();
    } else if (done / 10 != lastTenth_) {
        lastTenth_ = done / 10;
        std::fprintf(out_, "%s (%d/%d)\n", text.c_str(), position_, maximum_ + 1);
    }
    std::fflush(out_);
}

// The bar follows the position as it comes, so that it reaches the end with the last block.
void UpdateConsole::progressPosition(int position) {
    position_ = position;
    // A position that comes before any progress text is stored but draws nothing.
    if (terminal_ && barShown_) drawBar();
}

void UpdateConsole::drawBar() {
    // The cap at 100 keeps kBarWidth - filled from going negative, which would be an impossible
    // string length. Position 100 of maximum 200 gives 50 percent and 15 of 30 cells.
    const int done = maximum_ > 0 ? std::min(100, position_ * 100 / maximum_) : 0;
    const int filled = done * kBarWidth / 100;
    std::fprintf(out_, "\r[%s%s] %3d%% %s\033[K", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), done, barText_.c_str());
    std::fflush(out_);
    barShown_ = true;
}

void UpdateConsole::fileVersions(const kv::firmware::FileVersions& versions) {
    std::string text = versions.master;
    if (versions.showSlave) text += "\n" + versions.slave;
    if (text == lastVersions_) return;  // the update loads the file once more
    lastVersions_ = text;
    endBar();
    std::fprintf(out_, "%s\n", text.c_str());
}

void UpdateConsole::finished(bool ok) {
    endBar();
    result_ = ok ? 1 : 0;
}

}  // namespace qtx
