// The real start of the program: from starting the process to the first paint of its main
// window on an X display, beside a minimal Qt program started the same way. Both report
// their first paint on standard output (KV_FIRST_PAINT) and end. QTXUtility starts as
// make run starts it, with a simulated HID controller; settings and data in folders of the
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
        setenv("KV_FIRST_PAINT", "1", 1);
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

// Milliseconds from starting path to its "first paint" line; negative when none came.
double firstPaintMs(const std::string& path) {
    int out[2];
    if (pipe(out) != 0) return -1;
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
    double ms = -1;
    if (spawned == 0) {
        FILE* lines = fdopen(out[0], "r");
        char line[256];
        while (std::fgets(line, sizeof line, lines)) {
            if (std::string(line) == "first paint\n") {
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count();
                break;
            }
        }
        std::fclose(lines);
        waitpid(pid, nullptr, 0);
    } else {
        close(out[0]);
    }
    return ms;
}

// Each iteration starts both programs one after the other, so that a busy machine slows
// both alike; the iteration time is QTXUtility's.
void ProcessStartToFirstPaint(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ready) {
        state.SkipWithError("needs kvsim and an X display (run under xvfb-run)");
        return;
    }
    double program = 0, minimal = 0;
    for (auto _ : state) {
        const double m = firstPaintMs(s.minimal);
        const double p = firstPaintMs(s.program);
        if (m < 0 || p < 0) {
            state.SkipWithError("a program did not report its first paint");
            return;
        }
        minimal += m;
        program += p;
        state.SetIterationTime(p / 1000.0);
    }
    state.counters["minimal_ms"] = benchmark::Counter(minimal, benchmark::Counter::kAvgIterations);
    state.counters["program_ms"] = benchmark::Counter(program, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = minimal > 0 ? program / minimal : 0;
}

BENCHMARK(ProcessStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
