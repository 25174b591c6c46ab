// qtx process run SETTING.ini: the production sequence of the Process List page on the
// connected controller, from a process setting file, for a headless station. With --loop
// it waits for the next controller to be plugged in and runs again until interrupted.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "binding/notice_queue.h"
#include "cli_prompts.h"
#include "command.h"
#include "common/clock_timer_service.h"
#include "diagnostic_device.h"
#include "kvplatform/backend.h"
#include "parameter_device.h"
#include "process_console.h"
#include "production/process_setting.h"
#include "production/sequence.h"
#include "production/sequence_run.h"
#include "results/diagnostic_records.h"
#include "store_option.h"

namespace qtx {
namespace {

using namespace kv::production;

// The signal that asked the station to stop, 0 while none did.
volatile std::sig_atomic_t stopRequested = 0;
// After an arrival, how long the station keeps looking for the controller that announced
// itself (one that comes back in its boot loader, or on a busy machine, takes a while).
constexpr uint64_t kArrivalLookMs = 15000;
void onSignal(int number) {
    stopRequested = number;
}

// Without SA_RESTART: a call that waits (an open, a sleep) returns at the signal.
void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM}) sigaction(number, &action, nullptr);
}

bool stopping() {
    return stopRequested != 0;
}

// A run cut short by a signal exits as the signal's own would.
int interruptedExit() {
    return 128 + stopRequested;
}

StepSwitches switchesOf(const ProcessSetting& s) {
    return {.firmware = s.has(kFirmwareBit),
            .parameters = s.has(kParametersBit) && s.has(kParameterFileBit),
            .reloadDefault = s.reloadDefault(),
            .openShort = s.has(kOpenShortBit),
            .autoSave = s.has(kAutoSaveBit)};
}

// The station between runs: the controller of the last run must leave before an arrival
// counts as the next one (the arrivals of its own resets come late, too).
class Station {
  public:
    Station(Context& context, kv::ClockTimerService& timers, kv::binding::NoticeQueue& notices)
        : context_(context), timers_(timers), notices_(notices) {}

    // False when a signal cut the run short.
    bool run(ProductionSequence& sequence, const RunSettings& settings) {
        sequence.start(settings);
        return !runSequence(sequence, timers_, notices_, context_.access().facts, stopping);
    }

    // Waits for a controller that was not there at the end of the last run; false when
    // interrupted.
    bool waitForNext(bool firstRun) {
        // The controller of the last run is still there when its handle still answers. One
        // that was unplugged does not, even when it is back already: its arrival may have
        // come before this look, and it counts as the next controller.
        const auto& access = context_.access();
        bool present =
            !firstRun && access.handle != KV_NO_DEVICE && kv::binding::readDevice(access);
        kv::binding::closeDevice(access);
        // A controller that announced itself may need a moment before it answers; one that
        // is back before this look has announced itself already.
        auto& clock = kv::platform::systemClock();
        uint64_t lookUntil = !firstRun && !present ? clock.nowMs() + kArrivalLookMs : 0;
        while (!stopRequested) {
            for (auto change : notices_.take()) {
                if (change == kv::binding::DeviceChange::Removal) {
                    kv::binding::closeDevice(access);
                    present = false;
                    lookUntil = 0;
                } else if (!present) {
                    lookUntil = clock.nowMs() + kArrivalLookMs;
                }
            }
            // A controller found without a notice of ours (the first run) is the next one.
            const bool looking = lookUntil != 0 && clock.nowMs() < lookUntil;
            if ((firstRun || looking) && connected()) return true;
            clock.sleepMs(firstRun ? 500 : 50);
        }
        return false;
    }

    // The controller connected and read, with its parameter table.
    bool connected() {
        if (!context_.connect(true)) return false;
        int code = kOk;
        return openParameterController(context_, code);
    }

  private:
    Context& context_;
    kv::ClockTimerService& timers_;
    kv::binding::NoticeQueue& notices_;
};

int run(Context& context, const Args& args) {
    const auto files = args.positional({"store", "unit"});
    if (files.size() != 1)
        return fail(
            kUsage,
            "usage: qtx process run SETTING.ini [--loop] [--unit ID] [--store URL] [--json]");
    const bool loop = args.flag("loop");
    const auto unit = args.option("unit");
    if (args.flag("unit") && (!unit || unit->empty()))
        return fail(kUsage, "--unit needs the unit's identity");
    // Every unit of a loop is another one.
    if (unit && loop) return fail(kUsage, "--unit names one unit: it does not go with --loop");
    SettingReadError refused = SettingReadError::None;
    const auto setting = readProcessSetting(files[0], &refused);
    if (!setting) return fail(kUsage, files[0] + ": " + settingReadText(refused));
    if (!context.loadLibrary()) return kNoLibrary;

    CliPrompts prompts(args);
    kv::firmware::FirmwareLoader loader(prompts);
    loader.setFileName(setting->firmwarePath);
    loader.setFolder(setting->firmwareFolder);
    kv::params::ParameterFileLocation parameterFile{setting->parameterPath,
                                                    setting->parameterFolder};
    kv::ClockTimerService timers(kv::platform::systemClock());
    ProcessConsole console(stdout, !args.json && isatty(STDOUT_FILENO), args.json);
    const auto store = storeOf(args);
    if (!store) return kUsage;
    SequenceSetup setup{context.access(), loader,  parameterFile,   prompts,
                        timers,           console, programFolder(), kv::results::stationHost()};
    setup.store = store.get();
    ProductionSequence sequence(setup);
    const RunSettings settings{switchesOf(*setting), setting->resultFolder, setting->batchNumber,
                               unit.value_or("")};

    kv::binding::NoticeQueue notices(context.api());
    notices.registerNotices();
    Station station(context, timers, notices);
    stopOnSignals();

    if (!loop) {
        int code = kOk;
        if (!openParameterController(context, code)) return code;
        if (!station.run(sequence, settings)) return interruptedExit();
        return console.result() == 1 ? kOk : kFailed;
    }
    std::fprintf(stderr, "qtx: waiting for a controller (interrupt to stop)\n");
    for (bool first = true; station.waitForNext(first); first = false) {
        if (!station.run(sequence, settings)) return interruptedExit();
        std::fprintf(stderr, "qtx: waiting for the next controller\n");
    }
    return console.result() == 1 ? kOk : kFailed;
}

}  // namespace

QTX_COMMAND("process run", "SETTING.ini [--loop] [--unit ID] [--store URL] [--json]",
            "the production sequence of a process setting file; --loop: at every plug-in", run);

}  // namespace qtx
