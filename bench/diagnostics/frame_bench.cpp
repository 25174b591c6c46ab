// GetDiffMutu over the virtual HID socket to kvsim, with bulk reads of several report
// lengths and cell by cell, beside the report transfers each frame takes and the fewest a
// bulk read of that length can take (2 x frame words / report length, rounded up).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/library_state.h"
#include "forwarding_backend.h"
#include "kv_standard.h"
#include "kvsim_process.h"

namespace {

// Counts the feature reports that cross the socket.
class CountingBackend : public kvtest::ForwardingBackend {
  public:
    explicit CountingBackend(std::unique_ptr<kv::platform::Backend> inner)
        : ForwardingBackend(*inner), owned_(std::move(inner)) {}
    bool hidSetFeature(Handle h, const uint8_t* d, size_t n) override {
        ++transfers;
        return inner_.hidSetFeature(h, d, n);
    }
    bool hidGetFeature(Handle h, uint8_t* d, size_t n) override {
        ++transfers;
        return inner_.hidGetFeature(h, d, n);
    }
    std::atomic<uint64_t> transfers{0};

  private:
    std::unique_ptr<kv::platform::Backend> owned_;
};

// kvsim --hid with the default matrix (12 rows, 16 driver columns, 2 sector columns: 228
// words a frame) and the given bulk report length.
void diffFrames(benchmark::State& st, int bulkLength) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string socket = dir.file("hid.sock");
    const std::string config = dir.file("controller.conf");
    std::ofstream(config) << "matrix.bulk_length = " << (bulkLength ? bulkLength : 64) << "\n";
    if (!sim.startSocket("hid", socket, {"--config", config}))
        return st.SkipWithError("kvsim did not start");
    setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
    setenv("KV_SERIAL_PORTS", "", 1);
    auto counting = std::make_unique<CountingBackend>(kv::platform::makeSystemBackend());
    CountingBackend* io = counting.get();
    kv::state().useBackend(std::move(counting));
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    int port = 0;
    KVRawArray rec{};
    rec.size = sizeof rec;
    if (FindHidDevice(&h, model, &port) != 1 || BuildRawArray(h, &rec) != 1)
        return st.SkipWithError("no controller");
    if (bulkLength == 0) rec.bulkLength = 0;  // cell by cell
    const uint64_t before = io->transfers;
    for (auto _ : st) {
        if (GetDiffMutu(h, &rec) != 1) return st.SkipWithError("frame not read");
    }
    const double frames = static_cast<double>(st.iterations());
    const double words = rec.frameCount;
    st.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    st.counters["transfers/frame"] = double(io->transfers - before) / frames;
    st.counters["words"] = words;
    if (bulkLength) {
        // The bulk start is one exchange: its set and its get.
        st.counters["bulk_reports/frame"] = double(io->transfers - before) / frames - 2;
        st.counters["min_reports"] = std::ceil(2 * words / bulkLength);
    }
    FreeRawArray(h, &rec);
    CloseDevice(h);
    kv::state().useBackend(nullptr);
}

void BM_GetDiffMutu_Bulk(benchmark::State& st) {
    diffFrames(st, static_cast<int>(st.range(0)));
}
void BM_GetDiffMutu_Cells(benchmark::State& st) {
    diffFrames(st, 0);
}

}  // namespace

BENCHMARK(BM_GetDiffMutu_Bulk)->Arg(64)->Arg(63)->Arg(255)->Arg(8)->UseRealTime();
BENCHMARK(BM_GetDiffMutu_Cells)->UseRealTime();
BENCHMARK_MAIN();
