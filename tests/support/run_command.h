// Runs a program as a user runs it, from a shell command line.
#pragma once

#include <string>

namespace kvtest {

struct CommandResult {
    int code = -1;    // exit status, -1 when it did not exit normally
    std::string out;  // standard output and standard error
};

CommandResult runCommand(const std::string& commandLine);

// qtx (env QTX) with the given environment assignments and arguments.
CommandResult runQtx(const std::string& env, const std::string& args);

}  // namespace kvtest
