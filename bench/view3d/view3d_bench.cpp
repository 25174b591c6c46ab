// Frames per second of the 3D view on a 40 × 64 matrix over the virtual HID socket, beside
// what the controller delivers: each tick reads a frame and the view waits 10 ms before the
// next, so it cannot beat 1 / (frame read time + 10 ms). Drawing alone redraws one frame
// from memory.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "sim_fixture.h"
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

Rig& rig() {
    if (!theRig) {
        theRig = new Rig;
        if (!theRig->start()) std::abort();
    }
    return *theRig;
}

void BM_FrameRead(benchmark::State& st) {
    Rig& r = rig();
    auto& c = r.h->context();
    for (auto _ : st)
        if (c.binder.api().GetRawCount(c.binder.device, &c.binder.records.rawArray) != 1)
            return st.SkipWithError("read failed");
}

// The view's loop in real time: a tick reads a frame, asks for a redraw and starts the 10 ms
// timer; the drawing happens while the timer runs.
void BM_ViewLoop(benchmark::State& st) {
    Rig& r = rig();
    for (auto _ : st) {
        const uint64_t before = r.view->framesDrawn();
        r.view->tick();
        const auto timerDue = Clock::now() + std::chrono::milliseconds(10);
        if (!r.painted(before)) return st.SkipWithError("no frame drawn");
        std::this_thread::sleep_until(timerDue);
    }
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawOnly(benchmark::State& st) {
    Rig& r = rig();
    for (auto _ : st) {
        const uint64_t before = r.view->framesDrawn();
        r.view->update();
        if (!r.painted(before)) return st.SkipWithError("no frame drawn");
    }
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FrameRead)->UseRealTime();
BENCHMARK(BM_ViewLoop)->UseRealTime();
BENCHMARK(BM_DrawOnly)->UseRealTime();

int main(int argc, char** argv) {
    testApp();  // the harness's application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    rig().view->closeView();
    delete theRig;  // while the application still runs
    return 0;
}
