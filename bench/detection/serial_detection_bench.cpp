// How long the serial scan takes to find a controller at each of its rates: with nothing
// remembered (every rate before the controller's is probed and times out) and with the
// port's last rate remembered. kvsim paces its replies at the line rate, as a real line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim_process.h"

namespace {

int found = 0;
void count(const char*, const char*, int) {
    ++found;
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
    for (auto _ : st) {
        if (!remembered) {
            st.PauseTiming();
            std::filesystem::remove_all(cache.path() + "/Korvanta Utility");
            st.ResumeTiming();
        }
        if (!detect()) return st.SkipWithError("not found");
    }
    setenv("KV_SERIAL_PORTS", "", 1);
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
