// Frames per second of the 3D view on a 40 × 64 matrix over the virtual HID socket, beside
// what the controller delivers: each tick reads a frame and the view waits 10 ms before the
// next, so it cannot beat 1 / (frame read time + 10 ms). The drawing runs while the 10 ms
// timer does: it costs frames only when it takes longer (on software GL that is when its
// render threads do not get the cores they were started for). A frame read's floor comes
// from the run's own trace: 50 ms before each scan-finished poll and its report transfers at
// the cost of one transfer measured in the same run. Drawing alone redraws one frame from
// memory: nothing of the controller bounds it, so it has no floor.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "kvplatform/trace_record.h"
#include "sim_fixture.h"
#include "trace_reading.h"
#include "windows/view3d_window.h"

namespace {

using namespace kv::shell;
using namespace kv::shell::testing;
using Clock = std::chrono::steady_clock;

struct Rig {
    SimulatedController sim;
    std::unique_ptr<ShellHarness> h;
    kv::diag::DiagnosticState state;
    std::unique_ptr<CQTXShowDlg> view;

    bool start() {
        if (!sim.startHid({"slaves=0", "matrix.rows=40", "matrix.columns=64",
                           "matrix.bulk_length=255", "touch.finger=2000 2000"}))
            return false;
        h = std::make_unique<ShellHarness>();
        h->start();
        auto& c = h->context();
        if (c.binder.device == KV_NO_DEVICE ||
            c.binder.api().BuildRawArray(c.binder.device, &c.binder.records.rawArray) != 1)
            return false;
        state.orientation.invertedPolarity = true;
        view = std::make_unique<CQTXShowDlg>(c, state);
        view->openView(100);
        return waitFor([&] { return view->isVisible(); });
    }
    bool painted(uint64_t before) {
        return waitFor([&] { return view->framesDrawn() > before; }, 2000);
    }
};

Rig* theRig = nullptr;
std::string traceFile;  // the whole run's exchanges (KV_TRACE)

Rig& rig() {
    if (!theRig) {
        theRig = new Rig;
        if (!theRig->start()) std::abort();
    }
    return *theRig;
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The mean time of one frame read (GetRawCount with its scan-finished polls), in ms.
double frameReadMs(Rig& r, int reads) {
    auto& c = r.h->context();
    const auto t0 = Clock::now();
    for (int i = 0; i < reads; ++i)
        if (c.binder.api().GetRawCount(c.binder.device, &c.binder.records.rawArray) != 1) return -1;
    return msSince(t0) / reads;
}

// The mean time of one transfer (half an Identify exchange), in µs.
double transferMicros(Rig& r) {
    auto& c = r.h->context();
    const uint8_t identify[5] = {0xEE, 0, 0, 0, 0};
    uint8_t reply[5];
    constexpr int kExchanges = 500;
    const auto t0 = Clock::now();
    for (int i = 0; i < kExchanges; ++i)
        if (c.binder.api().SendCmd(c.binder.device, identify, reply) != 1) return -1;
    return msSince(t0) * 1000 / kExchanges / 2;
}

// The scan-finished polls (F9 00 00 80 01) and the feature report transfers of the trace
// between two times (µs on the system clock).
struct Transfers {
    int polls = 0, transfers = 0;
};

Transfers transfersBetween(double from, double to) {
    Transfers t;
    std::ifstream in(traceFile);
    std::string error;
    for (std::string line; std::getline(in, line);) {
        const auto r = kv::platform::parseTraceLine(line, error);
        if (!r || r->report != "feature" || !r->bytes) continue;
        const double us = kvbench::traceMicros(r->time);
        if (us < from || us >= to) continue;
        ++t.transfers;
        const auto& b = *r->bytes;
        if (r->direction == "out" && b.size() >= 6 && b[1] == 0xF9 && b[2] == 0 && b[3] == 0 &&
            b[4] == 0x80 && b[5] == 0x01)
            ++t.polls;
    }
    return t;
}

void BM_FrameRead(benchmark::State& st) {
    Rig& r = rig();
    const double transferUs = transferMicros(r);
    const double from = kvbench::systemMicros();
    const auto t0 = Clock::now();
    for (auto _ : st)
        if (frameReadMs(r, 1) < 0) return st.SkipWithError("read failed");
    const double ours = msSince(t0) / static_cast<double>(st.iterations());
    const Transfers t = transfersBetween(from, kvbench::systemMicros());
    const double reads = static_cast<double>(st.iterations());
    const double floor = (t.polls * 50.0 + t.transfers * transferUs / 1000) / reads;
    st.counters["ours_ms"] = ours;
    st.counters["polls_per_read"] = t.polls / reads;
    st.counters["transfers_per_read"] = t.transfers / reads;
    st.counters["floor_ms"] = floor;
    st.counters["ratio"] = transferUs > 0 && t.polls > 0 ? ours / floor : 0;
}

// One turn of the view's loop in real time: a tick reads a frame, asks for a redraw and
// starts the 10 ms timer; the drawing happens while the timer runs.
bool viewTurn(Rig& r) {
    const uint64_t before = r.view->framesDrawn();
    r.view->tick();
    const auto timerDue = Clock::now() + std::chrono::milliseconds(10);
    if (!r.painted(before)) return false;
    std::this_thread::sleep_until(timerDue);
    return true;
}

// The loop for a fixed time after a warm-up, beside the rate the controller allows: one
// frame read (timed in the same run, before and after) plus the 10 ms timer per frame.
void BM_ViewLoop(benchmark::State& st) {
    Rig& r = rig();
    constexpr double kWarmUpMs = 1000, kRunMs = 3000;
    for (auto _ : st) {
        const double readBefore = frameReadMs(r, 5);
        const auto warm = Clock::now();
        while (msSince(warm) < kWarmUpMs)
            if (!viewTurn(r)) return st.SkipWithError("no frame drawn");
        int frames = 0;
        const auto t0 = Clock::now();
        while (msSince(t0) < kRunMs) {
            if (!viewTurn(r)) return st.SkipWithError("no frame drawn");
            ++frames;
        }
        const double ms = msSince(t0);
        st.SetIterationTime(ms / 1000);
        const double readMs = (readBefore + frameReadMs(r, 5)) / 2;
        const double fps = frames / (ms / 1000);
        const double floorFps = 1000 / (readMs + 10);
        st.counters["frame_read_ms"] = readMs;
        st.counters["fps"] = fps;
        st.counters["floor_fps"] = floorFps;
        st.counters["ratio"] = floorFps / fps;
    }
}

void BM_DrawOnly(benchmark::State& st) {
    Rig& r = rig();
    for (auto _ : st) {
        const uint64_t before = r.view->framesDrawn();
        r.view->update();
        if (!r.painted(before)) return st.SkipWithError("no frame drawn");
    }
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.SetLabel("no floor: drawing from memory, nothing of the controller bounds it");
}

}  // namespace

BENCHMARK(BM_FrameRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawOnly)->UseRealTime();

int main(int argc, char** argv) {
    // The whole run is traced (about 1 µs a transfer, against 100 ms a frame), so that the
    // frame read's floor counts the waits it really made.
    kvtest::TempDir dir;
    traceFile = dir.file("view3d.trace");
    setenv("KV_TRACE", traceFile.c_str(), 1);
    testApp();  // the harness's application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    rig().view->closeView();
    delete theRig;  // while the application still runs
    return 0;
}
