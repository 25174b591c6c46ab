// CPU time of the whole process per touch report delivered to the callback: input reports
// of one record each from an in-process HID controller, and six-byte frames from a serial
// one, through the notification threads to the callback, beside its floor measured in the
// same run: a bare reader thread taking the same reports straight from the back end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <functional>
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

double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The floor: CPU time of the whole process per report when a bare thread reads the same
// reports from a back end of its own (read: one call of the transport, the reports it
// took), fed by push as the benchmark feeds the library.
double bareNsPerReport(const std::function<int()>& read, const std::function<void()>& push) {
    constexpr int kBatches = 20;
    std::atomic<uint64_t> taken{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) taken += static_cast<uint64_t>(std::max(0, read()));
    });
    for (int i = 0; i < 2; ++i) {  // warm-up
        push();
        while (taken < uint64_t(i + 1) * kBatch) std::this_thread::yield();
    }
    const double t0 = processCpuNs();
    for (int i = 0; i < kBatches; ++i) {
        push();
        while (taken < uint64_t(i + 3) * kBatch) std::this_thread::yield();
    }
    const double ns = (processCpuNs() - t0) / (kBatches * kBatch);
    done = true;
    reader.join();
    return ns;
}

// CPU time per delivered report beside the floor, then the notification and the back end
// are taken down.
void finish(benchmark::State& st, double cpuNs, double floorNs) {
    const double ours = cpuNs / (double(st.iterations()) * kBatch);
    st.counters["ours_ns"] = ours;
    st.counters["floor_ns"] = floorNs;
    st.counters["ratio"] = ours / floorNs;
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
    const auto batch = [](kvsim::InProcessBackend& b) {
        for (int i = 0; i < kBatch; ++i)
            b.pushInput("/dev/hidraw0", {0x71, uint8_t(i), 0, uint8_t(i >> 8), 0});
    };
    const double t0 = processCpuNs();
    for (auto _ : st) {
        batch(*sim);
        target += kBatch;
        waitFor(target);
    }
    const double cpu = processCpuNs() - t0;
    kvsim::InProcessBackend bare;
    bare.addHid();
    const auto bareHandle = bare.openHidInput("/dev/hidraw0");
    uint8_t report[64];
    const double floor = bareNsPerReport(
        [&] { return bare.hidReadInput(bareHandle, report, sizeof report, 100) > 0 ? 1 : 0; },
        [&] { batch(bare); });
    bare.close(bareHandle);
    finish(st, cpu, floor);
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
    const double t0 = processCpuNs();
    for (auto _ : st) {
        sim->pushInput("/dev/ttySIM0", bytes);
        target += kBatch;
        waitFor(target);
    }
    const double cpu = processCpuNs() - t0;
    kvsim::InProcessBackend bare;
    bare.addSerial();
    const auto bareHandle = bare.openSerial("/dev/ttySIM0");
    uint8_t buffer[6 * kBatch];
    size_t pending = 0;  // bytes of a frame not yet complete
    const double floor = bareNsPerReport(
        [&] {
            const int n = bare.serialRead(bareHandle, buffer, sizeof buffer);
            if (n <= 0) return 0;
            pending += static_cast<size_t>(n);
            const int frames = static_cast<int>(pending / 6);
            pending %= 6;
            return frames;
        },
        [&] { bare.pushInput("/dev/ttySIM0", bytes); });
    bare.close(bareHandle);
    finish(st, cpu, floor);
}

}  // namespace

BENCHMARK(BM_TouchReport_Hid)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TouchReport_Serial)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_MAIN();
