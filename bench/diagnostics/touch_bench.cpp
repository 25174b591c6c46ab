// CPU time of the whole process per touch report delivered to the callback: input reports
// of one record each from an in-process HID controller, and six-byte frames from a serial
// one, through the notification threads to the callback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim/inprocess_backend.h"

namespace {

std::atomic<uint64_t> delivered{0};

int onTouch(int, uint16_t, uint16_t, KVHandle) {
    delivered.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

constexpr int kBatch = 1000;

void waitFor(uint64_t target) {
    while (delivered.load(std::memory_order_relaxed) < target) std::this_thread::yield();
}

// CPU time per delivered report, then the notification and the back end are taken down.
void finish(benchmark::State& st) {
    st.counters["cpu_per_report"] =
        benchmark::Counter(double(st.iterations()) * kBatch,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    UnRegisterTouchNotify();
    kv::state().useBackend(nullptr);
}

void BM_TouchReport_Hid(benchmark::State& st) {
    auto backend = std::make_unique<kvsim::InProcessBackend>();
    kvsim::InProcessBackend* sim = backend.get();
    sim->addHid();
    kv::state().useBackend(std::move(backend));
    KVHandle h;
    char model[20];
    int port;
    if (FindHidDevice(&h, model, &port) != 1 || RegisterTouchNotifyEx(onTouch) != 1)
        return st.SkipWithError("no controller");
    // The watch opens its reader shortly after the registration.
    uint64_t target = delivered + 1;
    while (delivered < target) {
        sim->pushInput("/dev/hidraw0", {0x70, 1, 0, 1, 0});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    target = delivered;
    for (auto _ : st) {
        for (int i = 0; i < kBatch; ++i)
            sim->pushInput("/dev/hidraw0", {0x71, uint8_t(i), 0, uint8_t(i >> 8), 0});
        target += kBatch;
        waitFor(target);
    }
    finish(st);
}

void BM_TouchReport_Serial(benchmark::State& st) {
    auto backend = std::make_unique<kvsim::InProcessBackend>();
    kvsim::InProcessBackend* sim = backend.get();
    sim->addSerial();
    kv::state().useBackend(std::move(backend));
    KVHandle h;
    char model[20];
    if (FindRSDevice(0, 38400, &h, model) != 1 || RegisterTouchNotifyEx(onTouch) != 1 ||
        CreateComPortTouchNotify() != 1)
        return st.SkipWithError("no controller");
    uint64_t target = delivered;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kBatch; ++i) {
        const uint8_t f[5] = {0x71, uint8_t(i), 0, uint8_t(i >> 8), 0};
        uint8_t sum = 0;
        for (uint8_t b : f) sum = uint8_t(sum + b);
        bytes.insert(bytes.end(), f, f + 5);
        bytes.push_back(uint8_t(~sum));
    }
    for (auto _ : st) {
        sim->pushInput("/dev/ttySIM0", bytes);
        target += kBatch;
        waitFor(target);
    }
    finish(st);
}

}  // namespace

BENCHMARK(BM_TouchReport_Hid)->MeasureProcessCPUTime();
BENCHMARK(BM_TouchReport_Serial)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
