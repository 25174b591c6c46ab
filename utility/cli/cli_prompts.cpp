/*
 * Prints each question to standard error with the answer it gets, so that standard output stays
 * free for a command's results.
 */
#include "cli_prompts.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace qtx {

CliPrompts::CliPrompts(const Args& args) {
    if (args.flag("yes")) answer_ = true;
    // Looked at last, so --no wins when both flags are given.
    if (args.flag("no")) answer_ = false;
}

bool CliPrompts::askYesNo(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "qtx: %s: %s", caption.c_str(), text.c_str());
    if (answer_) {
        std::fprintf(stderr, " %s\n", *answer_ ? "yes" : "no");
        return *answer_;
    }
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, " no (use --yes to continue)\n");
        return false;
    }
    std::fprintf(stderr, " [y/N] ");
    std::string reply;
    // End of input or an empty line leaves reply empty and counts as No.
    std::getline(std::cin, reply);
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

void CliPrompts::showMessage(const std::string& text, const std::string& caption, kv::PromptIcon) {
    std::fprintf(stderr, "qtx: %s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace qtx
