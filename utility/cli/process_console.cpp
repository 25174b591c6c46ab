/*
 * Turns the callbacks of a production run into one of three outputs: the JSON record alone, a line
 * rewritten in place, or plain lines. Range and position are only stored as they come and show up
 * with the next progress text. An open progress line is closed before other text follows.
 */
#include "process_console.h"

namespace qtx {

void ProcessConsole::endProgress() {
    if (!progressOpen_) return;
    if (terminal_) std::fputc('\n', out_);
    progressOpen_ = false;
}

void ProcessConsole::line(const std::string& text) {
    if (json_) return;
    endProgress();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void ProcessConsole::progressLine(const std::string& text, bool first) {
    if (json_) return;
    if (first) {
        endProgress();
        // No step equals -1, so off a terminal the first text of a new progress is printed even at
        // step 0.
        lastTenth_ = -1;
    }
    progressOpen_ = true;
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K", text.c_str());
    } else {
        // With maximum 99, position 50 gives 500 / 99 = 5; texts that stay within step 5 print
        // nothing more.
        const int tenth = maximum_ > 0 ? position_ * 10 / maximum_ : 0;
        if (tenth != lastTenth_)
            std::fprintf(out_, "%s (%d/%d)\n", text.c_str(), position_, maximum_ + 1);
        lastTenth_ = tenth;
    }
    std::fflush(out_);
}

void ProcessConsole::finished(const kv::production::RunRecord& record,
                              const std::string& journalError) {
    endProgress();
    ++runs_;
    // Each run overwrites the verdict, so after several runs the last one counts.
    result_ = record.passed ? 1 : 0;
    if (json_) {
        std::fputs(kv::production::journalLine(record).c_str(), out_);
    } else {
        std::fprintf(out_, "%s\n", record.passed ? "PASS" : "FAIL");
    }
    if (!journalError.empty())
        std::fprintf(stderr, "qtx: results journal not written: %s\n", journalError.c_str());
    std::fflush(out_);
}

}  // namespace qtx
