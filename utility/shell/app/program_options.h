// The program's own options, read before any window exists: --help and --version print
// and end; "-m", "-e" and a firmware file path go on to the program's command line.
#pragma once

#include <QStringList>
#include <optional>

namespace kv::shell {

// The exit code when the command line asks only for information (or is wrong), with the
// text on standard output (standard error for a mistake); nullopt when the program runs.
std::optional<int> informationOnly(const QStringList& arguments);

inline constexpr const char* kDebugOption = "--debug";

}  // namespace kv::shell
