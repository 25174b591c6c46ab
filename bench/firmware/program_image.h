// A 64 KiB master image programmed into kvsim through the library, once with output reports
// and once with four-byte data commands (the controller refuses the buffer size query), beside
// the floor that one block per 10 ms tick sets. The time measured is that of the programming
// run: from its start to the end of block 0. Shared by the benchmarks of each transport.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "binding/detect.h"
#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "common/testing/scripted_prompts.h"
#include "core/library_state.h"
#include "firmware/testing/firmware_file_builder.h"
#include "firmware/update_run.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"
#include "simulated_image.h"

namespace kvbench {

using Clock = std::chrono::steady_clock;
using kv::firmware::StatusKind;

inline constexpr size_t kImageSize = 64 * 1024;
inline constexpr uint32_t kBlockSize = 1024;
inline constexpr int kBlocks = kImageSize / kBlockSize;

// Notes when the programming run starts and when it ends.
class ProgramStopwatch final : public kv::firmware::UpdateObserver {
  public:
    void status(const std::string& text, StatusKind) override {
        if (text.rfind(" Result : Programing finish.", 0) == 0) end = Clock::now();
    }
    void progressRange(int) override { start = Clock::now(); }
    void progressPosition(int) override {}
    void fileVersions(const kv::firmware::FileVersions&) override {}
    void started() override {}
    void controlsEnabled(bool) override {}
    void busy(bool) override {}
    void finished(bool ok) override { result = ok ? 1 : 0; }

    Clock::time_point start, end;
    int result = -1;
};

// Starts kvsim with the controller's options and makes the library find it; false when it
// did not start.
using StartController = std::function<bool(kvtest::KvsimProcess& sim, const kvtest::TempDir& dir,
                                           const std::vector<std::string>& args)>;

inline void programImage(benchmark::State& st, bool outputReports, const StartController& start) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::vector<std::string> args = {"--set", "slaves=0",
                                     "--set", "boot_letter=1",
                                     "--set", "boot_major=2",
                                     "--set", "boot_minor=7",
                                     "--set", "boot_block_size=" + std::to_string(kBlockSize)};
    if (!outputReports) args.insert(args.end(), {"--set", "fault.reject_opcodes=0xD3"});
    if (!start(sim, dir, args)) return st.SkipWithError("kvsim did not start");
    setenv("KV_SERIAL_PORTS", "", 1);
    kv::state().useBackend(kv::platform::makeSystemBackend());

    const std::string file = dir.file("fw.kvf");
    kv::firmware::testing::writeFile(
        file, kv::firmware::testing::programmingFile(kvtest::simulatedImage(kImageSize)));

    const auto api = kvtest::linkedEntryPoints();
    kv::binding::DeviceHoldings device;
    const kv::binding::DeviceAccess access = device.access(api);
    kv::ClockTimerService timers(kv::platform::systemClock());
    kv::binding::NoticeQueue notices(api);
    notices.registerNotices();
    kv::testing::ScriptedPrompts prompts;
    kv::firmware::FirmwareLoader loader(prompts);
    loader.setFileName(file);
    auto sleep = [](int ms) { kv::platform::systemClock().sleepMs(ms); };

    double totalMs = 0;
    for (auto _ : st) {
        if (!kv::binding::detectDevice(device.access(api), sleep) ||
            !kv::binding::readDevice(device.access(api)))
            return st.SkipWithError("no controller");
        kv::binding::deriveFlags(device, device.info);
        ProgramStopwatch watch;
        kv::firmware::UpdateEngine engine({access, loader, timers, watch});
        engine.start();
        kv::firmware::runUpdate(engine, timers, notices, device);
        if (watch.result != 1) return st.SkipWithError("the update failed");
        const double seconds = std::chrono::duration<double>(watch.end - watch.start).count();
        totalMs += seconds * 1000;
        st.SetIterationTime(seconds);
    }
    kv::binding::closeDevice(api, device.handle);
    notices.unregister();
    kv::state().useBackend(nullptr);

    // The floor: the last block goes at the first tick, 10 ms after the start, and every
    // further block one tick later.
    const double floorMs = kBlocks * kv::firmware::kTickMs;
    st.counters["blocks"] = kBlocks;
    st.counters["floor_ms"] = floorMs;
    const double measuredMs = totalMs / static_cast<double>(st.iterations());
    st.counters["measured_ms"] = measuredMs;
    st.counters["ratio"] = measuredMs / floorMs;
}

}  // namespace kvbench
