// qtx params export FILE: the controller's parameter groups into a parameter file.
#include <cstdio>
#include <ostream>

#include "cli_prompts.h"
#include "command.h"
#include "file_exits.h"
#include "kvplatform/files.h"
#include "parameter_device.h"
#include "parameters/parameter_file.h"

namespace qtx {
namespace {

constexpr const char* kExportFailed = "Export Parameter File Failed.";

int run(Context& context, const Args& args) {
    const auto words = args.positional();
    if (words.size() != 1) return fail(kUsage, "usage: qtx params export FILE");
    int code;
    if (!openParameterController(context, code)) return code;
    const auto& access = context.access();
    if (access.facts.lyra || inBootLoader(access))
        return fail(kParamUnsupported, "the controller offers no parameter groups");
    CliPrompts prompts(args);
    if (!kv::params::ReadAllGroups(access, prompts))
        return fail(kDeviceError, "the controller's parameter groups could not be read");

    // A failed write never leaves a damaged file where a good one was.
    std::string why;
    const bool ok = kv::platform::replaceFile(
        words[0],
        [&](std::ostream& out) {
            return kv::params::WriteParameterFile(out, access.info, access.parameters.records);
        },
        &why);
    // The program's text, then the system's reason a user can act on.
    if (!ok) return fail(kFailed, std::string(kExportFailed) + (why.empty() ? "" : " " + why));
    std::printf("Export Parameter File Success.\n");
    return kOk;
}

}  // namespace

QTX_COMMAND("params export", "FILE", "write the controller's parameter groups to a file", run);

}  // namespace qtx
