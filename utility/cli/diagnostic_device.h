// The connected controller as the diagnostic commands use it: its parameter groups (the
// thresholds, the panel, the feature flags) and the diagnostic state of a refreshed raw
// array.
#pragma once

#include <string>

#include "command.h"
#include "diagnostics/diagnostic_state.h"

namespace qtx {

// The folder of the qtx program, where "QTXUtility.ini" holds the thresholds and lists.
std::string programFolder();

// Connects, reads the groups and refreshes the diagnostic state; false (after a message)
// with the exit code in exitCode.
bool openDiagnosticController(Context& context, const Args& args, kv::diag::DiagnosticState& state,
                              int& exitCode);

}  // namespace qtx
