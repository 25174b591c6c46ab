// qtx's command line through getopt_long: the command's words first (global options may
// stand before them), then its options anywhere, as --name VALUE or --name=VALUE, and
// after "--" only arguments. Each command's options are read from its usage line.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace qtx {

struct OptionSpec {
    std::string name;  // without the dashes
    bool takesValue = false;
};

// The options a usage line names: "--wait SECONDS" takes a value, "[--json]" does not.
std::vector<OptionSpec> optionsOfUsage(const std::string& usage);

struct CommandLine {
    const Command* command = nullptr;  // null: no command named (or an unknown one)
    Args args;
    bool help = false;           // --help, -h or "qtx help ..."
    bool version = false;        // --version
    bool trace = false;          // --trace
    std::string unknownCommand;  // the words that named no command
    std::string error;           // a usage mistake; empty when the line parsed
};

// argv as main receives it.
CommandLine parseCommandLine(int argc, char** argv);

}  // namespace qtx
