// The real start of the program: from starting the process to the first paint of its main
// window on an X display, and on to the paint that shows the controller's versions, beside
// a minimal Qt program started the same way (its first paint). They report on standard
// output (KV_FIRST_PAINT; "controller" makes QTXUtility go on to the controller) and end.
// QTXUtility starts as make run starts it, with a simulated HID controller whose firmware
// tables the cache folder holds from the runs before; settings and data in folders of the
// run's own. Runs under xvfb-run (scripts/bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvsim_process.h"
#include "trace_reading.h"

extern char** environ;

namespace {

struct Setup {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    bool ready = false;
    std::string program, minimal;

    Setup() {
        const std::string root = dir.path();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        kvtest::useOwnFolders(root);
        setenv("KV_FIRST_PAINT", "controller", 1);
        const std::string socket = root + "/controller.sock";
        ready = sim.startSocket("hid", socket) && std::getenv("DISPLAY");
        setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
        const auto bin = std::filesystem::path(kvtest::KvsimProcess::program()).parent_path();
        program = (bin / "QTXUtility").string();
        minimal = (bin / "minimal_qt_window").string();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

struct Start {
    double firstPaint = -1, controller = -1;  // ms; -1 when the line did not come
};

// Milliseconds from starting path to its "first paint" and "controller shown" lines.
Start startMs(const std::string& path) {
    Start ms;
    int out[2];
    if (pipe(out) != 0) return ms;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned == 0) {
        FILE* lines = fdopen(out[0], "r");
        char line[256];
        auto since = [&] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             start)
                .count();
        };
        while (std::fgets(line, sizeof line, lines)) {
            if (std::string(line) == "first paint\n") ms.firstPaint = since();
            if (std::string(line) == "controller shown\n") ms.controller = since();
        }
        std::fclose(lines);
        waitpid(pid, nullptr, 0);
    } else {
        close(out[0]);
    }
    return ms;
}

// Each iteration starts both programs one after the other, so that a busy machine slows
// both alike; the iteration time is QTXUtility's to the controller shown.
void ProcessStartToControllerShown(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) {
        state.SkipWithError("needs kvsim and an X display (run under xvfb-run)");
        return;
    }
    // The first start reads the firmware's tables into the cache folder, as the first
    // start on a station does; its trace shows the library's fixed waits on the way to
    // the controller: 50 ms after every scanning-off command (F0), while the versions of
    // the slaves are read.
    const std::string trace = s.dir.file("start.trace");
    setenv("KV_TRACE", trace.c_str(), 1);
    const Start traced = startMs(s.program);
    unsetenv("KV_TRACE");
    if (traced.controller < 0) {
        state.SkipWithError("QTXUtility did not show the controller");
        return;
    }
    double waitsMs = 0;
    for (const auto& c : kvbench::readCommands(trace))
        if (c.is(0xF0) && c.b[1] == 0 && c.b[2] == 0 && c.b[3] == 0 && c.b[4] == 0) waitsMs += 50;
    // Starts that find no tables kept (the first start of a firmware) beside them.
    double reading = 0;
    constexpr int kReadingStarts = 5;
    for (int i = 0; i < kReadingStarts; ++i) {
        std::filesystem::remove(s.dir.file("cache/Korvanta Utility/firmware-tables"));
        const Start p = startMs(s.program);
        if (p.controller < 0) {
            state.SkipWithError("QTXUtility did not show the controller");
            return;
        }
        reading += p.controller / kReadingStarts;
    }
    double program = 0, controller = 0, minimal = 0;
    for (auto _ : state) {
        const Start m = startMs(s.minimal);
        const Start p = startMs(s.program);
        if (m.firstPaint < 0 || p.firstPaint < 0 || p.controller < 0) {
            state.SkipWithError("a program did not report its first paint or the controller");
            return;
        }
        minimal += m.firstPaint;
        program += p.firstPaint;
        controller += p.controller;
        state.SetIterationTime(p.controller / 1000.0);
    }
    const auto average = [&](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["minimal_ms"] = average(minimal);
    state.counters["first_paint_ms"] = average(program);
    state.counters["first_paint_ratio"] = minimal > 0 ? program / minimal : 0;
    state.counters["controller_ms"] = average(controller);
    state.counters["controller_to_minimal"] = minimal > 0 ? controller / minimal : 0;
    state.counters["controller_reading_tables_ms"] = reading;
    // The floor: a Qt window's first paint plus the waits the controller's reading holds.
    const double n = static_cast<double>(state.iterations());
    state.counters["waits_ms"] = waitsMs;
    state.counters["floor_ms"] = minimal / n + waitsMs;
    state.counters["ratio"] = controller / n / (minimal / n + waitsMs);
}

BENCHMARK(ProcessStartToControllerShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
