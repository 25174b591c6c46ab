// How long the serial scan takes to find a controller at each of its rates: with nothing
// remembered (every rate before the controller's is probed and times out) and with the
// port's last rate remembered. kvsim paces both directions at the line rate, as a real line.
// The floor comes from the run's own trace (KV_TRACE): every byte written and read at the
// rate the line had (ten bits a byte), and for every probe that no answer followed the
// waits of the scan's two empty reads (30 ms read time-out and 5 ms settle each), which
// start as the write returns, while its bytes are still on the line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvplatform/trace_record.h"
#include "kvsim_process.h"

namespace {

int found = 0;
void count(const char*, const char*, int) {
    ++found;
}

constexpr double kUnansweredProbeMs = 2 * (30 + 5);

struct Floor {
    double ms = 0;
    int probes = 0, unanswered = 0;
};

Floor floorOf(const std::string& traceFile) {
    Floor f;
    bool waiting = false;  // a probe written and no answer yet
    double writtenMs = 0;  // its bytes on the line
    const auto unanswered = [&] {
        if (!waiting) return;
        f.ms += kUnansweredProbeMs;
        ++f.unanswered;
        waiting = false;
    };
    std::ifstream in(traceFile);
    std::string error;
    for (std::string line; std::getline(in, line);) {
        const auto r = kv::platform::parseTraceLine(line, error);
        if (!r || r->transport != "serial") continue;
        const double byteMs = r->rate > 0 ? 10.0 * 1000 / r->rate : 0;
        const size_t bytes = r->bytes ? r->bytes->size() : 0;
        if (r->direction == "out") {
            unanswered();
            ++f.probes;
            writtenMs = bytes * byteMs;
            waiting = true;
        } else if (r->direction == "in") {
            f.ms += bytes * byteMs + (waiting ? writtenMs : 0);
            waiting = false;
        } else {
            unanswered();
        }
    }
    unanswered();
    return f;
}

void BM_SerialDetection(benchmark::State& st) {
    const int rate = static_cast<int>(st.range(0));
    const bool remembered = st.range(1) != 0;
    kvtest::TempDir cache;  // never the user's own remembered rates
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    kvtest::KvsimProcess sim;
    const std::string pty = sim.startSerial({"--set", "baud=" + std::to_string(rate)});
    if (pty.empty()) return st.SkipWithError("no kvsim");
    setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
    const auto detect = [&] {
        // A fresh program each time: a new back end, the slots closed.
        kv::state().useBackend(kv::platform::makeSystemBackend());
        found = 0;
        EnumerateRSDevices(count);
        kv::state().useBackend(nullptr);
        return found == 1;
    };
    if (remembered && !detect()) return st.SkipWithError("not found");
    const std::string trace = cache.path() + "/detection.trace";
    setenv("KV_TRACE", trace.c_str(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : st) {
        if (!remembered) {
            st.PauseTiming();
            std::filesystem::remove_all(cache.path() + "/Korvanta Utility");
            st.ResumeTiming();
        }
        if (!detect()) return st.SkipWithError("not found");
    }
    const double ours =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(st.iterations());
    unsetenv("KV_TRACE");
    setenv("KV_SERIAL_PORTS", "", 1);
    const Floor f = floorOf(trace);
    const double n = static_cast<double>(st.iterations());
    st.counters["ours_ms"] = ours;
    st.counters["probes"] = f.probes / n;
    st.counters["unanswered"] = f.unanswered / n;
    st.counters["floor_ms"] = f.ms / n;
    st.counters["ratio"] = f.ms > 0 ? ours / (f.ms / n) : 0;
}

}  // namespace

// The controller's rate; 0 nothing remembered, 1 the port's rate remembered.
BENCHMARK(BM_SerialDetection)
    ->ArgsProduct({{38400, 115200, 19200, 9600, 57600}, {0, 1}})
    ->ArgNames({"rate", "remembered"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK_MAIN();
