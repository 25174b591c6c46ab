// qtx envref status / qtx envref build: the Diagnostic page's environment reference tool on
// the connected controller: the reference the firmware holds, and a build by the builder of
// its reference version with the panel's result texts and log.
#include <cstdio>

#include "binding/controller_queries.h"
#include "cli_prompts.h"
#include "command.h"
#include "common/clock_timer_service.h"
#include "diagnostic_device.h"
#include "diagnostics/batch_record.h"
#include "diagnostics/diagnostic_refresh.h"
#include "diagnostics/env_builder.h"
#include "json.h"
#include "kvplatform/backend.h"
#include "parameter_device.h"
#include "parameter_sequences/group_sequences.h"

namespace qtx {
namespace {

// Building is tested first, so a reference that is being built reads "building" whatever
// notInitialized() says.
const char* statusName(const kv::binding::EnvironmentReference& r) {
    if (r.building()) return "building";
    return r.notInitialized() ? "not initialized" : "active";
}

// Connects and reads what the builders use; false with the exit code.
bool connectForReference(Context& context, const Args& args, kv::diag::DiagnosticState& state,
                         int& exitCode) {
    if (!openDiagnosticController(context, args, state, exitCode)) return false;
    // Bit 0 of the fifth feature flag byte tells whether there is a reference at all. The byte is
    // looked at only after the controller has been opened, because that step reads the parameter
    // groups.
    if (!(context.access().parameters.featureFlags[4] & 1)) {
        exitCode = fail(kFailed, "the controller has no environment reference");
        return false;
    }
    return true;
}

// Tests the feature flag itself instead of going through connectForReference, because with --json
// a controller without a reference must still give an object on standard output.
int status(Context& context, const Args& args) {
    if (!args.positional().empty()) return fail(kUsage, "usage: qtx envref status [--json]");
    kv::diag::DiagnosticState state;
    int code = kOk;
    if (!openDiagnosticController(context, args, state, code)) return code;
    if (!(context.access().parameters.featureFlags[4] & 1)) {
        // Nothing to report is still an answer: the object says so.
        if (args.json)
            std::printf("%s\n",
                        Json().beginObject().field("present", false).endObject().str().c_str());
        // The exit is kFailed with --json too, so a script can go by the exit status or by
        // "present".
        return fail(kFailed, "the controller has no environment reference");
    }
    // An empty result means that the query failed, which is a device error and not the same as a
    // reference that is not initialized.
    const auto r = kv::binding::readEnvironmentReference(context.access());
    if (!r) return fail(kDeviceError, "the controller did not answer E4 00 00 00 00");
    if (args.json) {
        Json j;
        j.beginObject().field("present", true).field("version", int(r->version));
        j.field("status", statusName(*r)).field("allowed", state.environmentAllowed).endObject();
        std::printf("%s\n", j.str().c_str());
    } else {
        std::printf("Environment reference version %d: %s%s\n", r->version, statusName(*r),
                    state.environmentAllowed ? "" : " (may not be built)");
    }
    return kOk;
}

// Collects what the builder reports. The loop in build() watches result, and the last question is
// kept for the printout after the build.
class BuildConsole final : public kv::diag::EnvBuildObserver {
  public:
    explicit BuildConsole(bool quiet) : quiet_(quiet) {}
    void progress(const std::string& text) override {
        // Progress goes to standard error, and a text equal to the one before is not printed
        // again. With --json quiet_ is set and no progress is shown.
        if (!quiet_ && text != last_) std::fprintf(stderr, "%s\n", text.c_str());
        last_ = text;
    }
    void question(const std::string& text) override {
        // An empty text does not wipe out the question, so asked still holds it when the result is
        // printed.
        if (!text.empty()) asked = text;
    }
    void finished(int code) override { result = code; }
    // Empty while the build runs; the first code given to finished() ends the loop in build().
    std::optional<int> result;
    std::string asked;

  private:
    bool quiet_;
    std::string last_;
};

// Runs one build to its end: check the words, connect, pick the builder, drive it until the
// console has a result, append the log, then print. The controller is not touched until the
// command line has passed.
int build(Context& context, const Args& args) {
    static const char* kUsageText = "usage: qtx envref build [--yes] [--log FILE] [--json]";
    // A bare --log with no file name is a usage error, found before a build starts and not after
    // it.
    if (!args.positional({"log"}).empty() || (args.flag("log") && !args.option("log")))
        return fail(kUsage, kUsageText);
    kv::diag::DiagnosticState state;
    int code = kOk;
    if (!connectForReference(context, args, state, code)) return code;
    if (!state.environmentAllowed)
        return fail(kFailed, "this controller's environment reference may not be built");
    const auto& access = context.access();

    // The timers and the console are declared before the builder, so they are destroyed after it
    // and outlive it.
    kv::ClockTimerService timers(kv::platform::systemClock());
    BuildConsole console(args.json);
    std::unique_ptr<kv::diag::EnvBuilder> builder;
    // Version 0 takes the first generation builder, which also needs the diagnostic state; other
    // versions take the newer one. The same flag decides further down when a log is written.
    const bool first = state.environmentVersion == 0;
    if (first)
        builder =
            std::make_unique<kv::diag::FirstGenerationBuilder>(access, state, timers, console);
    else
        builder = std::make_unique<kv::diag::NewerBuilder>(access, timers, console);
    builder->refresh();
    builder->start();
    // The builder is driven from here: each pass answers an open question, then advances the
    // timers by 10, until finished() has set a result.
    while (!console.result) {
        // The question of a failed check: --yes stores the reference anyway.
        if (builder->asking()) builder->answer(args.flag("yes"));
        // An answer may end the build at once, so the result is tested again before more time is
        // spent.
        if (!console.result) timers.advance(10);
    }
    const int result = *console.result;

    std::string logError;
    const auto logPath = args.option("log");
    bool logged = false;
    // A first generation build is logged only when it completed; a newer one is logged however it
    // ended.
    if (logPath && (!first || result == kv::diag::kEnvBuildComplete)) {
        kv::diag::BatchRecord stamp;
        kv::diag::stampBatchTimes(stamp, kv::diag::localTimeNow());
        const auto header = kv::diag::headerInfo("Build Environment Reference", access, stamp);
        logged = kv::diag::appendLog(*logPath, builder->log(header));
        if (!logged) logError = "could not write " + *logPath;
    }
    if (args.json) {
        Json j;
        // result is "pass" or "fail" as in every command; code is the build's own number.
        j.beginObject().field("result", result == kv::diag::kEnvBuildComplete ? "pass" : "fail");
        j.field("code", result).field("text", kv::diag::envResultText(result));
        if (!console.asked.empty()) j.field("question", console.asked);
        if (logged) j.field("log", *logPath);
        if (!logError.empty()) j.field("error", logError);
        j.endObject();
        std::printf("%s\n", j.str().c_str());
    } else {
        // Shows the question with the answer the loop gave it: Yes with --yes, otherwise No.
        if (!console.asked.empty())
            std::printf("%s %s\n", console.asked.c_str(), args.flag("yes") ? "Yes" : "No");
        std::printf("%s\n", kv::diag::envResultText(result));
        if (logged) std::printf("wrote %s\n", logPath->c_str());
    }
    // A log that was asked for but not written makes the command fail even when the build itself
    // completed; the printed result still tells how the build went.
    if (!logError.empty()) return fail(kFailed, logError);
    return result == kv::diag::kEnvBuildComplete ? kOk : kFailed;
}

}  // namespace

QTX_COMMAND("envref status", "[--json]",
            "the environment reference the controller holds: version and status", status);
QTX_COMMAND("envref build", "[--yes] [--log FILE] [--json]",
            "builds the controller's environment reference as the Diagnostic page does; --yes "
            "stores it even when a check failed; --log appends the build's log",
            build);

}  // namespace qtx
