// qtx firmware update: programs the connected controller from a firmware file through its
// boot loader, as the Field Update page does.
#include <unistd.h>

#include <cstring>

#include "binding/notice_queue.h"
#include "cli_prompts.h"
#include "command.h"
#include "common/clock_timer_service.h"
#include "file_exits.h"
#include "firmware/update_run.h"
#include "kvplatform/backend.h"
#include "update_console.h"

namespace qtx {
namespace {

// Stops at the first zero byte or after 50 bytes, so a text that fills its field without a
// terminator is not read beyond it.
std::string text50(const char* text) {
    return std::string(text, strnlen(text, 50));
}

int update(Context& context, const Args& args) {
    const auto files = args.positional();
    if (files.size() != 1) return fail(kUsage, "usage: qtx firmware update FILE [--yes|--no]");
    if (!context.loadLibrary()) return kNoLibrary;
    // Checked before connecting, so a library that cannot run an update is reported without
    // touching the controller.
    if (const auto missing = kv::firmware::UpdateEngine::missingEntries(context.api());
        !missing.empty())
        return fail(kNoLibrary, "the library lacks " + kv::binding::joinNames(missing));
    if (!context.connect()) return kNoDevice;
    const auto& api = context.api();
    const kv::binding::DeviceAccess& access = context.access();
    // A reference, not a copy: the version texts printed after the run come from the same facts
    // that runUpdate is given.
    kv::binding::DeviceFacts& device = access.facts;
    if (!kv::binding::readDevice(access))
        return fail(kDeviceError, "the controller did not report its versions");
    kv::binding::deriveFlags(access);

    CliPrompts prompts(args);
    // The loader's questions and the final confirmation go through the same prompts object, built
    // from the command line.
    kv::firmware::FirmwareLoader loader(prompts);
    loader.setFileName(files[0]);
    UpdateConsole console(stdout, isatty(STDOUT_FILENO));
    kv::ClockTimerService timers(kv::platform::systemClock());
    kv::firmware::UpdateEngine engine(
        {access, loader, timers, console, kv::firmware::OutputForm::FieldUpdate});

    std::printf("Controller %s\n", text50(device.versions.texts[0]).c_str());
    const bool loaded = loader.LoadFirmwareFile(false);
    // Called before a refusal is handled, so the engine is told of the load result on both paths.
    engine.showFileVersions(loaded);
    if (!loaded) return refused(loader);
    // The question's line, with its answer, is the one line a No leaves.
    if (!prompts.askYesNo("Update the controller's firmware?", "Field Update")) return kFailed;

    // Arrivals and removals of the controller while it restarts.
    kv::binding::NoticeQueue notices(api);
    // Registered before the engine starts, so that a removal or arrival early in the run is
    // already queued.
    notices.registerNotices();
    engine.start();
    kv::firmware::runUpdate(engine, timers, notices, device);
    // The order decides the exit code: a negative result means nothing was programmed, and the
    // boot loader test precedes the test for 0, so a controller left there gives 30 even when the
    // result is 0.
    if (console.result() < 0) return fail(kFailed, files[0] + ": no image to program");
    if (engine.leftInBootLoader())
        return fail(kFirmwareStillInBoot,
                    "firmware written, but the controller still runs its "
                    "boot loader: " +
                        text50(device.versions.texts[0]));
    if (console.result() == 0) return fail(kFailed, "firmware update failed");
    std::printf("Firmware updated: %s\n", text50(device.versions.texts[0]).c_str());
    return kOk;
}

}  // namespace

// The main program checks options against this usage text, so an option that update reads must be
// named here to be accepted.
QTX_COMMAND("firmware update", "FILE [--yes|--no]",
            "program the controller from a .kvf or .kvc file through its boot loader", update);

}  // namespace qtx
