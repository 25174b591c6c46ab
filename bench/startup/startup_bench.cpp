// From start-up to a detected controller and its first refresh on screen: settings, the
// main window and its pages, binding the library, detection over the simulated HID
// controller, the refresh and the first paint of the window. Beside it the floor from the
// same run: a bare widget of the window's size painted the same way, plus the library's
// fixed waits the run's own trace shows (50 ms after every scanning-off command, F0).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/testing/scripted_prompts.h"
#include "context.h"
#include "kvsim_process.h"
#include "platform/system_environment.h"
#include "qt/qt_timer_service.h"
#include "trace_reading.h"
#include "windows/main_window.h"

namespace {

using namespace kv::shell;

// One simulated controller and one application for the whole run; settings and data in a
// folder of the run's own.
struct Setup {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::unique_ptr<QApplication> app;
    bool ready = false;

    Setup() {
        const std::string root = dir.path();
        kvtest::useOwnFolders(root);
        const std::string socket = root + "/controller.sock";
        ready = sim.startSocket("hid", socket);
        qputenv("KV_VIRTUAL_DEVICES", QByteArray::fromStdString(socket));
        static int argc = 1;
        static char name[] = "startup_bench";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        // The window is grabbed, never shown: its 3D page has no OpenGL context on the
        // off-screen platform and says so at every grab.
        static const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (text == "QOpenGLWidget is not supported on this platform.") return;
                if (previous) previous(type, context, text);
            });
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

std::string libraryFile() {
    const char* p = std::getenv("KV_LIBRARY");
    return p ? p : "libKV_Standard.so";
}

void StartupToFirstRefresh(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) {
        state.SkipWithError("kvsim did not start");
        return;
    }
    QtTimerService timers;
    kv::testing::ScriptedPrompts prompts;
    SystemEnvironment environment;
    ShellServices services;
    services.timers = &timers;
    services.prompts = &prompts;
    services.environment = &environment;
    services.libraryFile = libraryFile();
    services.output = [](const std::string&) {};
    const std::string trace = s.dir.path() + "/startup.trace";
    std::remove(trace.c_str());  // this run's exchanges alone
    qputenv("KV_TRACE", QByteArray::fromStdString(trace));
    double bareMs = 0, oursMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ShellContext context(services);
        auto window = std::make_unique<CQTXUtilityDlg>(context);
        window->initialise();
        const QImage frame = window->grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
        if (context.binder.device == KV_NO_DEVICE) {
            state.SkipWithError("no controller detected");
            break;
        }
        state.PauseTiming();
        oursMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        const auto b0 = std::chrono::steady_clock::now();
        {
            QWidget bare;
            bare.resize(window->size());
            const QImage empty = bare.grab().toImage();
            benchmark::DoNotOptimize(empty.constBits());
        }
        bareMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b0)
                      .count();
        window->exitPath();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    qunsetenv("KV_TRACE");
    const double n = static_cast<double>(state.iterations());
    double waitsMs = 0;
    for (const auto& c : kvbench::readCommands(trace))
        if (c.is(0xF0) && c.b[1] == 0 && c.b[2] == 0 && c.b[3] == 0 && c.b[4] == 0) waitsMs += 50;
    const double floor = bareMs / n + waitsMs / n;
    state.counters["bare_window_ms"] = bareMs / n;
    state.counters["waits_ms"] = waitsMs / n;
    state.counters["floor_ms"] = floor;
    state.counters["ours_ms"] = oursMs / n;
    state.counters["ratio"] = oursMs / n / floor;
}

BENCHMARK(StartupToFirstRefresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
