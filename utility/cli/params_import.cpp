// qtx params import FILE: merge a parameter file into the controller's groups, write and
// store them, reset the controller and verify what it holds afterwards, as the production
// process does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cli_prompts.h"
#include "command.h"
#include "file_exits.h"
#include "parameter_device.h"
#include "parameter_sequences/production_steps.h"

namespace qtx {
namespace {

using namespace kv::params;

constexpr int kDefaultWaitSeconds = 30;
constexpr long kMaxWaitSeconds = 3600;
constexpr auto kRetryInterval = std::chrono::milliseconds(1000);

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// After the reset: looks for the controller once a second until it is back.
bool waitForController(Context& context, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        std::this_thread::sleep_for(kRetryInterval);
        if (context.connect(true)) return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

int run(Context& context, const Args& args) {
    const auto words = args.positional({"wait"});
    long waitSeconds = kDefaultWaitSeconds;
    const auto w = args.option("wait");
    if (words.size() != 1 || (w && !parseNumber(*w, 1, kMaxWaitSeconds, waitSeconds)) ||
        (!w && args.flag("wait")))
        return fail(kUsage, "usage: qtx params import FILE [--wait SECONDS]");
    int code;
    if (!openParameterController(context, code)) return code;
    const auto& access = context.access();
    CliPrompts prompts(args);
    ProductionStepContext steps{access, prompts, printLine, [](int ms) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                                }};
    // The records the file is merged into: what the controller holds now.
    if (!access.facts.lyra && !inBootLoader(access) && !ReadAllGroups(access, prompts))
        return fail(kDeviceError, "the controller's parameter groups could not be read");

    ParameterFileLocation location{words[0], ""};
    const StepOutcome update = parameterUpdate(steps, location);
    if (update.end == StepEnd::Failed) return fail(stepExit(update), kUpdateFailedLine);

    context.forgetDevice();
    if (!waitForController(context, static_cast<int>(waitSeconds)))
        return fail(kParamNoReturn, "the controller did not come back after the reset");
    const StepOutcome verdict = parameterVerification(steps);
    return stepExit(verdict);
}

}  // namespace

QTX_COMMAND("params import", "FILE [--wait SECONDS]",
            "merge a parameter file into the controller, store, reset and verify; waits up to "
            "SECONDS (1..3600, default 30) for the controller after its reset",
            run);

}  // namespace qtx
