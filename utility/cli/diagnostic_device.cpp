#include "diagnostic_device.h"

#include "cli_prompts.h"
#include "diagnostics/diagnostic_refresh.h"
#include "parameter_device.h"
#include "parameter_sequences/group_sequences.h"

namespace qtx {

bool openDiagnosticController(Context& context, const Args& args, kv::diag::DiagnosticState& state,
                              int& exitCode) {
    if (!openParameterController(context, exitCode)) return false;
    const auto& access = context.access();
    CliPrompts prompts(args);
    if (!access.facts.lyra && !inBootLoader(access)) kv::params::ReadAllGroups(access, prompts);
    if (!kv::diag::refreshDiagnostics(access, state)) {
        exitCode = fail(kDeviceError, "the controller gives no diagnostic frames");
        return false;
    }
    return true;
}

}  // namespace qtx
