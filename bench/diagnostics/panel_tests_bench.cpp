// One open/short run and one noise level run over the virtual HID socket to kvsim, on the
// real clock, beside their floors: the engines' own timer delays plus their frame reads at
// the frame time measured here (GetRawCount with its scan-finished polls).
//   open/short floor = 100 ms start + 4 x 10 ms + 100 ms after the scan-condition command
//                      + 3 x 10 ms, plus 7 frame reads
//   noise floor      = 50 ticks of the 100 ms timer, each no shorter than its frame read
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "binding/device_access.h"
#include "common/clock_timer_service.h"
#include "core/library_state.h"
#include "diagnostics/frame_reader.h"
#include "diagnostics/noise_engine.h"
#include "diagnostics/open_short_engine.h"
#include "kvplatform/backend.h"
#include "kvsim_process.h"
#include "linked_entry_points.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// kvsim --hid with the default matrix (12 x 16, 2 sector columns), connected and ready.
struct Station {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    kv::binding::EntryPoints api = kvtest::linkedEntryPoints();
    kv::binding::DeviceHoldings holdings;
    const kv::binding::DeviceAccess access = holdings.access(api);
    kv::ClockTimerService timers{kv::platform::systemClock()};
    kv::diag::DiagnosticState state;

    bool open() {
        const std::string socket = dir.file("hid.sock");
        if (!sim.startSocket("hid", socket)) return false;
        setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
        setenv("KV_SERIAL_PORTS", "", 1);
        kv::state().useBackend(kv::platform::makeSystemBackend());
        return kv::binding::detectDevice(access,
                                         [](int ms) { kv::platform::systemClock().sleepMs(ms); }) &&
               kv::binding::readDevice(access) && kv::diag::FrameReader(access).build();
    }
    // The mean time of one GetRawCount, in ms.
    double frameTime(int reads = 10) {
        kv::diag::FrameReader reader(access);
        const auto t0 = Clock::now();
        for (int i = 0; i < reads; ++i) reader.refresh(kv::diag::FrameMode::Raw);
        const double ms = msSince(t0) / reads;
        reader.enterDiagnosticMode(false);
        return ms;
    }
    ~Station() {
        kv::diag::FrameReader(access).release();
        kv::binding::closeDevice(access);
        kv::state().useBackend(nullptr);
    }
};

class OpenShortDone final : public kv::diag::OpenShortObserver {
  public:
    void finished(kv::diag::RunEnd e) override { end = e; }
    std::optional<kv::diag::RunEnd> end;
};

class NoiseDone final : public kv::diag::NoiseObserver {
  public:
    void finished(kv::diag::NoiseEnd e) override { end = e; }
    std::optional<kv::diag::NoiseEnd> end;
};

void BM_OpenShortRun(benchmark::State& st) {
    Station s;
    if (!s.open()) return st.SkipWithError("no controller");
    const double frame = s.frameTime();
    OpenShortDone done;
    kv::diag::OpenShortEngine engine(s.access, s.state, s.timers, done);
    engine.reset({});
    double total = 0;
    for (auto _ : st) {
        done.end.reset();
        const auto t0 = Clock::now();
        engine.start();
        while (!done.end) s.timers.advance(1);
        total += msSince(t0);
        if (*done.end != kv::diag::RunEnd::Passed) return st.SkipWithError("the run did not pass");
    }
    const double run = total / static_cast<double>(st.iterations());
    const double floor = 270 + 7 * frame;
    st.counters["run_ms"] = run;
    st.counters["frame_ms"] = frame;
    st.counters["floor_ms"] = floor;
    st.counters["ratio"] = run / floor;
}

void BM_NoiseRun(benchmark::State& st) {
    Station s;
    if (!s.open()) return st.SkipWithError("no controller");
    const double frame = s.frameTime();
    NoiseDone done;
    kv::diag::NoiseEngine engine(s.access, s.timers, done);
    engine.reset();
    double total = 0;
    for (auto _ : st) {
        done.end.reset();
        const auto t0 = Clock::now();
        engine.start(30);
        while (!done.end) s.timers.advance(1);
        total += msSince(t0);
        if (*done.end != kv::diag::NoiseEnd::Evaluated)
            return st.SkipWithError("the run ended early");
    }
    const double run = total / static_cast<double>(st.iterations());
    const double floor = 50 * std::max(100.0, frame);
    st.counters["run_ms"] = run;
    st.counters["frame_ms"] = frame;
    st.counters["floor_ms"] = floor;
    st.counters["ratio"] = run / floor;
}

}  // namespace

BENCHMARK(BM_OpenShortRun)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseRun)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
