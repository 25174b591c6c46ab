// The draw test's scene on a full-HD window: how many touch reports per second painting
// keeps up with, and whether a steady 1000 reports per second from another thread (as
// the touch threads deliver them) lose any report. Painting is the raster engine's work on
// the program's own canvas: nothing of the controller or the line bounds it, so it has no
// floor (said on its line). The steady feed's floor is no report lost.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "draw/draw_scene.h"

namespace {

using kv::draw::DrawScene;

QGuiApplication& app() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "draw_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication a(argc, argv);
    return a;
}

void prepare(DrawScene& scene, QImage& canvas) {
    app();
    canvas = QImage(1920, 1080, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    scene.setSize(canvas.width(), canvas.height());
    scene.setRange({4095, 4095});
}

// Painting cost of one report: a dot and the line from the previous one.
void BM_PaintPerReport(benchmark::State& st) {
    DrawScene scene;
    QImage canvas;
    prepare(scene, canvas);
    scene.setMode(DrawScene::Mode(st.range(0)));
    int i = 0;
    for (auto _ : st) {
        ++i;
        scene.pointInput(0x11, (i * 37) % 4096, (i * 53) % 4096);
        scene.paint(canvas);
    }
    st.counters["reports_per_s"] =
        benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
    st.SetLabel("no floor: painting on the program's canvas, no controller or line bounds it");
}

// A producer thread at a fixed rate, the window's thread painting whenever it is woken.
void BM_SteadyFeed(benchmark::State& st) {
    const int perSecond = int(st.range(0));
    const int reports = perSecond / 5;  // 0.2 s of touches
    DrawScene scene;
    QImage canvas;
    prepare(scene, canvas);
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    scene.setWake([&] {
        std::lock_guard lock(m);
        woken = true;
        cv.notify_one();
    });
    uint64_t dropped = 0, sent = 0;
    for (auto _ : st) {
        const uint64_t droppedBefore = scene.dropped();
        std::atomic<bool> done{false};
        std::thread painter([&] {
            std::unique_lock lock(m);
            while (!done) {
                cv.wait_for(lock, std::chrono::milliseconds(5),
                            [&] { return woken || done.load(); });
                woken = false;
                lock.unlock();
                scene.paint(canvas);
                lock.lock();
            }
        });
        const auto period = std::chrono::nanoseconds(1'000'000'000 / perSecond);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < reports; ++i) {
            scene.pointInput(0x10 | (i % 10), (i * 37) % 4096, (i * 53) % 4096);
            next += period;
            std::this_thread::sleep_until(next);
        }
        done = true;
        cv.notify_one();
        painter.join();
        dropped += scene.dropped() - droppedBefore;
        sent += reports;
    }
    st.counters["sent"] = double(sent);
    st.counters["dropped"] = double(dropped);
    st.counters["floor_dropped"] = 0;
    st.counters["kept_ratio"] = sent ? double(sent - dropped) / double(sent) : 0;
}

}  // namespace

BENCHMARK(BM_PaintPerReport)->Arg(DrawScene::kDraw)->Arg(DrawScene::kTouch);
BENCHMARK(BM_SteadyFeed)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
