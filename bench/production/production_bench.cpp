// A whole production sequence on kvsim --hid over the virtual HID socket: a 64 KiB firmware
// update, the parameter update from a file with its verification, the open/short test and
// the saving of its result, beside the sum of the sequence's floors: the programming floor
// (one block per 10 ms tick), the fixed waits and timers of the steps, and the time the
// controller is away after each reset.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "binding/device_access.h"
#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "core/library_state.h"
#include "firmware/testing/firmware_file_builder.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"
#include "parameters/group_sequences.h"
#include "parameters/parameter_file.h"
#include "production/sequence.h"
#include "production/sequence_run.h"
#include "simulated_image.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kv::production;

constexpr size_t kImageSize = 64 * 1024;
constexpr uint32_t kBlockSize = 1024;
constexpr int kBlocks = kImageSize / kBlockSize;
constexpr int kResetMs = 300;  // kvsim's reset_ms: a USB controller is away this long

// The floors, in milliseconds.
constexpr int kTick = 10;
constexpr int kFirmwareFloor = kTick                // timer 12, the start
                               + kTick              // timer 13, the file
                               + 100                // the pause after scanning is off
                               + 1000               // the boot loader is looked for after 1 s
                               + kBlocks * kTick    // one block per tick, the first after 10 ms
                               + kTick              // timer 18
                               + kResetMs + kTick;  // away after the restart, then timer 20
constexpr int kParameterFloor = kTick + kResetMs + kTick;  // timer 23, the reset, timer 25
constexpr int kOpenShortFloor = kTick                      // timer 33
                                + 100                      // into diagnostic mode
                                + 7 * kTick  // capture steps 0..7 apart, step 4 100 ms
                                + 100 - kTick;
constexpr int kSequenceFloor = kFirmwareFloor + kParameterFloor + kOpenShortFloor;

class Record final : public SequenceObserver {
  public:
    void listCleared() override {}
    void line(const std::string&) override {}
    void progressLine(const std::string&, bool) override {}
    void progressRange(int) override {}
    void progressPosition(int) override {}
    void busyNotice(int, int) override {}
    void started() override {}
    void finished(const RunRecord& record, const std::string&) override { passed = record.passed; }
    bool passed = false;
};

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
    kv::state().useBackend(kv::platform::makeSystemBackend());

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
    double totalMs = 0;
    for (auto _ : st) {
        const auto start = Clock::now();
        sequence.start(settings);
        runSequence(sequence, timers, notices, device);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!record.passed) return st.SkipWithError("the sequence failed");
        totalMs += seconds * 1000;
        st.SetIterationTime(seconds);
    }
    kv::binding::closeDevice(access);
    notices.unregister();
    kv::state().useBackend(nullptr);

    const double measuredMs = totalMs / static_cast<double>(st.iterations());
    st.counters["floor_ms"] = kSequenceFloor;
    st.counters["programming_floor_ms"] = kBlocks * kTick;
    st.counters["measured_ms"] = measuredMs;
    st.counters["ratio"] = measuredMs / kSequenceFloor;
}

}  // namespace

BENCHMARK(BM_WholeSequence)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
