/*
 * Readies the connected controller for the diagnostic commands: it connects, reads the parameter
 * groups where the controller can give them, then refreshes the diagnostic state with the
 * controller lists from the program's own folder.
 */
#include "diagnostic_device.h"

#include <filesystem>

#include "cli_prompts.h"
#include "diagnostics/diagnostic_refresh.h"
#include "parameter_device.h"
#include "parameter_sequences/group_sequences.h"

namespace qtx {

std::string programFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current directory stands in for the program's folder.
    return ec ? std::string(".") : exe.parent_path().string();
}

bool openDiagnosticController(Context& context, const Args& args, kv::diag::DiagnosticState& state,
                              int& exitCode) {
    if (!openParameterController(context, exitCode)) return false;
    const auto& access = context.access();
    CliPrompts prompts(args);
    // A Lyra controller or one in its boot loader skips the groups but still goes on to the
    // refresh.
    if (!access.facts.lyra && !inBootLoader(access)) kv::params::ReadAllGroups(access, prompts);
    if (!kv::diag::refreshDiagnostics(access, state,
                                      kv::diag::loadControllerLists(programFolder()))) {
        exitCode = fail(kDeviceError, "the controller gives no diagnostic frames");
        return false;
    }
    return true;
}

}  // namespace qtx
