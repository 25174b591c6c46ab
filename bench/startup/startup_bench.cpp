// From start-up to a detected controller and its first refresh on screen: settings, the
// main window and its pages, binding the library, detection over the simulated HID
// controller, the refresh and the first paint of the window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>

#include "common/testing/scripted_prompts.h"
#include "context.h"
#include "kvsim_process.h"
#include "platform/system_environment.h"
#include "qt/qt_timer_service.h"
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
    for (auto _ : state) {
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
        window->exitPath();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(StartupToFirstRefresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
