// The program's command line: "-m" (resident run, close after initialising), "-e" (no
// effect) and a firmware file path.
#pragma once

#include <string>
#include <vector>

namespace kv::shell {

struct CommandLine {
    bool residentRun = false;
    std::string path;  // empty when the command line holds none
};

inline constexpr size_t kMaxCommandLinePath = 259;

// The arguments after the program name, joined by one blank each.
std::string joinArguments(const std::vector<std::string>& arguments);

// Switches are recognised in any case at the start of a word and removed together with the
// one character after them; the rest, trimmed, is the path when it has 1 to 259
// characters. The path keeps its case: file names are case-sensitive here.
CommandLine parseCommandLine(const std::string& commandLine);

}  // namespace kv::shell
