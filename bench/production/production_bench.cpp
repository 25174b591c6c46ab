// A whole production sequence on kvsim --hid over the virtual HID socket: a 64 KiB firmware
// update, the parameter update from a file with its verification, the open/short test and
// the saving of its result, part by part beside the fixed waits of that part: the steps'
// timers, one block per 10 ms tick, the time the controller is away after each reset and
// the waits of the frame reads, counted from the commands the run's own trace holds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "binding/device_access.h"
#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "core/library_state.h"
#include "firmware/boot_codes.h"
#include "firmware/testing/firmware_file_builder.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"
#include "parameter_sequences/group_sequences.h"
#include "parameters/parameter_file.h"
#include "production/sequence.h"
#include "production/sequence_run.h"
#include "simulated_image.h"
#include "trace_reading.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kv::production;

constexpr size_t kImageSize = 64 * 1024;
constexpr uint32_t kBlockSize = 1024;
constexpr int kResetMs = 300;  // kvsim's reset_ms: a USB controller is away this long
constexpr int kTick = 10;

// The parts of a run, each from the state line that starts it.
enum Part { kToBootLoader, kProgramming, kParameterStep, kOpenShort, kSaving, kParts };
constexpr const char* kPartNames[kParts] = {"to_boot_loader", "programming", "parameters",
                                            "open_short", "saving"};

class Record final : public SequenceObserver {
  public:
    void listCleared() override {}
    void line(const std::string& text) override {
        if (text.find("Parameter") != std::string::npos && starts[kParameterStep] == 0)
            starts[kParameterStep] = kvbench::systemMicros();
        if (text == "Open / Short Test State") starts[kOpenShort] = kvbench::systemMicros();
        if (text == "Save Open Short Result State") starts[kSaving] = kvbench::systemMicros();
    }
    void progressLine(const std::string&, bool) override {}
    void progressRange(int) override {}
    void progressPosition(int) override {}
    void busyNotice(int, int) override {}
    void started() override {}
    void finished(const RunRecord& record, const std::string&) override {
        passed = record.passed;
        end = kvbench::systemMicros();
    }
    void clear() {
        for (double& t : starts) t = 0;
        end = 0;
        passed = false;
    }
    bool passed = false;
    double starts[kParts] = {};
    double end = 0;
};

// The fixed waits of one part, in ms: the steps' own timers (which no exchange shows) and
// the waits the trace shows the run made.
//   to the boot loader: timer 12 (start), timer 13 (the file), 100 ms after scanning is
//     switched off, the boot loader looked for 1 s after the boot entry, the first block
//     one tick later;
//   programming: the other blocks one per 10 ms tick, timer 18, the controller away after
//     each restart (seen as its opening again), timer 20;
//   parameters: timer 23, the controller away after the reset, timer 25;
//   open/short: timer 33, 100 ms into diagnostic mode, capture steps 10 ms apart (step 4
//     100 ms), and 50 ms before every scan-finished poll of its frame reads (F9 00 00 80 01);
//   saving: none.
struct Waits {
    int blocks = 0, resets = 0, scanPolls = 0;  // resets: the controller opened again
};

Waits waitsIn(const std::vector<kvbench::Command>& commands, double from, double to) {
    Waits w;
    for (const auto& c : commands) {
        if (c.us < from || c.us >= to) continue;
        if (c.is(kv::boot::kStartBlockOpcode)) ++w.blocks;
        // The controller came back after a reset or a restart (the boot loader restarts it
        // by itself after the last block): it was away that long before.
        if (c.open) ++w.resets;
        if (c.is(0xF9) && c.b[3] == 0x80 && c.b[4] == 0x01) ++w.scanPolls;
    }
    return w;
}

double partFloor(Part part, const Waits& w) {
    switch (part) {
        case kToBootLoader:
            return kTick + kTick + 100 + 1000 + kTick + w.scanPolls * 50.0;
        case kProgramming:
            return (w.blocks - 1) * kTick + kTick + w.resets * kResetMs + kTick +
                   w.scanPolls * 50.0;
        case kParameterStep:
            return kTick + w.resets * kResetMs + kTick + w.scanPolls * 50.0;
        case kOpenShort:
            return kTick + 100 + 7 * kTick + 100 - kTick + w.scanPolls * 50.0;
        default:
            return w.scanPolls * 50.0;
    }
}

std::string parameterFile(const kv::binding::DeviceAccess& access, kv::Prompts& prompts,
                          const std::string& path) {
    if (!kv::params::ReadAllGroups(access, prompts)) return "";
    kv::params::ParameterState state = access.parameters;
    auto& item = state.records.finger.item4;
    item.value = item.value == 3 ? 4 : 3;
    // Made on a controller that runs the firmware the sequence programs.
    KVFirmwareInfo identity = access.info;
    identity.letter = 1;
    identity.variant = 5;
    identity.major = 3;
    identity.minor = 4;
    identity.build = 99;
    std::ostringstream out(std::ios::binary);
    kv::params::WriteParameterFile(out, identity, state.records);
    const std::string bytes = out.str();
    return kv::firmware::testing::writeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()))
               ? path
               : "";
}

void BM_WholeSequence(benchmark::State& st) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string socket = dir.file("hid.sock");
    if (!sim.startSocket(
            "hid", socket,
            {"--set", "slaves=0", "--set", "boot_letter=1", "--set", "boot_major=2", "--set",
             "boot_minor=7", "--set", "boot_block_size=" + std::to_string(kBlockSize), "--set",
             "reset_ms=" + std::to_string(kResetMs)}))
        return st.SkipWithError("kvsim did not start");
    setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
    setenv("KV_SERIAL_PORTS", "", 1);
    // The run's own trace: its commands show the waits the floor counts.
    const std::string trace = dir.file("run.trace");
    setenv("KV_TRACE", trace.c_str(), 1);
    kv::state().useBackend(kv::platform::makeSystemBackend());
    unsetenv("KV_TRACE");

    const auto api = kvtest::linkedEntryPoints();
    kv::binding::DeviceHoldings device;
    const kv::binding::DeviceAccess access = device.access(api);
    api.SetupParameterFunctionPointer(&device.table);
    kv::ClockTimerService timers(kv::platform::systemClock());
    kv::binding::NoticeQueue notices(api);
    notices.registerNotices();
    kv::testing::ScriptedPrompts prompts;
    auto sleep = [](int ms) { kv::platform::systemClock().sleepMs(ms); };
    if (!kv::binding::detectDevice(access, sleep) || !kv::binding::readDevice(access))
        return st.SkipWithError("no controller");
    kv::binding::deriveFlags(access);

    kv::firmware::FirmwareLoader loader(prompts);
    loader.setFileName(dir.file("fw.kvf"));
    kv::firmware::testing::writeFile(loader.fileName(), kv::firmware::testing::programmingFile(
                                                            kvtest::simulatedImage(kImageSize)));
    kv::params::ParameterFileLocation file{parameterFile(access, prompts, dir.file("set.kvp")), ""};
    if (file.fileName.empty()) return st.SkipWithError("no parameter file");

    Record record;
    ProductionSequence sequence(
        {access, loader, file, prompts, timers, record, dir.path(), "bench"});
    const RunSettings settings{
        {.firmware = true, .parameters = true, .openShort = true, .autoSave = true},
        dir.file("results"),
        "BENCH"};
    std::vector<Record> runs;
    for (auto _ : st) {
        record.clear();
        const auto start = Clock::now();
        record.starts[kToBootLoader] = kvbench::systemMicros();
        sequence.start(settings);
        runSequence(sequence, timers, notices, device);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!record.passed) return st.SkipWithError("the sequence failed");
        runs.push_back(record);
        st.SetIterationTime(seconds);
    }
    kv::binding::closeDevice(access);
    notices.unregister();
    kv::state().useBackend(nullptr);

    // Each part of each run against the waits its own commands show.
    const auto commands = kvbench::readCommands(trace);
    double ours[kParts] = {}, floors[kParts] = {};
    for (const Record& run : runs) {
        // Programming starts with the first block; what comes before it is the way there.
        double firstBlock = 0;
        for (const auto& c : commands)
            if (c.us >= run.starts[kToBootLoader] && c.is(kv::boot::kStartBlockOpcode)) {
                firstBlock = c.us;
                break;
            }
        const double bounds[kParts + 1] = {run.starts[kToBootLoader],  firstBlock,
                                           run.starts[kParameterStep], run.starts[kOpenShort],
                                           run.starts[kSaving],        run.end};
        for (int p = 0; p < kParts; ++p) {
            if (bounds[p] <= 0 || bounds[p + 1] < bounds[p])
                return st.SkipWithError("a part of the run was not seen");
            ours[p] += (bounds[p + 1] - bounds[p]) / 1000;
            floors[p] += partFloor(Part(p), waitsIn(commands, bounds[p], bounds[p + 1]));
        }
    }
    const double n = static_cast<double>(runs.size());
    double ourTotal = 0, floorTotal = 0;
    for (int p = 0; p < kParts; ++p) {
        ourTotal += ours[p] / n;
        floorTotal += floors[p] / n;
        st.counters[std::string(kPartNames[p]) + "_ms"] = ours[p] / n;
        st.counters[std::string(kPartNames[p]) + "_floor_ms"] = floors[p] / n;
        // Saving has no fixed wait: its time stands alone.
        if (floors[p] > 0) st.counters[std::string(kPartNames[p]) + "_ratio"] = ours[p] / floors[p];
    }
    st.counters["measured_ms"] = ourTotal;
    st.counters["floor_ms"] = floorTotal;
    st.counters["ratio"] = ourTotal / floorTotal;
}

}  // namespace

BENCHMARK(BM_WholeSequence)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
