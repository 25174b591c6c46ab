// GetDiffMutu over the virtual HID socket to kvsim, with bulk reads of several report
// lengths and cell by cell, beside its floor from the same run: the report transfers a frame
// needs, each at the cost a bare loop of the same transfers straight on the back end takes
// here, plus 50 ms for every scan-finished poll (F9 00 00 80 01) the frame sent. A bulk
// read needs its start exchange (a set and a get) and 2 x frame words / report length
// reports, rounded up; a cell read one exchange for every two cells of a row. A frame that
// takes more transfers than that pays for them in its ratio, not in its floor.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/library_state.h"
#include "forwarding_backend.h"
#include "kv_standard.h"
#include "kvsim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// One feature report transfer as the library made it: the buffer it passed (a get's
// buffer holds its report id), and whether it was a set.
struct Transfer {
    bool set = false;
    std::vector<uint8_t> bytes;
};

// Counts the feature reports that cross the socket and the scan-finished polls among them;
// while recording, keeps the transfers themselves.
class CountingBackend : public kvtest::ForwardingBackend {
  public:
    explicit CountingBackend(std::unique_ptr<kv::platform::Backend> inner)
        : ForwardingBackend(*inner), owned_(std::move(inner)) {}
    bool hidSetFeature(Handle h, const uint8_t* d, size_t n) override {
        ++transfers;
        const size_t skip = n >= 6 ? 1 : 0;  // the report id
        if (n >= skip + 5 && d[skip] == 0xF9 && d[skip + 1] == 0 && d[skip + 2] == 0 &&
            d[skip + 3] == 0x80 && d[skip + 4] == 0x01)
            ++scanPolls;
        keep(h, true, d, n);
        return inner_.hidSetFeature(h, d, n);
    }
    bool hidGetFeature(Handle h, uint8_t* d, size_t n) override {
        ++transfers;
        keep(h, false, d, n);
        return inner_.hidGetFeature(h, d, n);
    }
    kv::platform::Backend& inner() { return inner_; }
    std::atomic<uint64_t> transfers{0}, scanPolls{0};
    bool recording = false;
    Handle handle{};
    std::vector<Transfer> recorded;

  private:
    void keep(Handle h, bool set, const uint8_t* d, size_t n) {
        if (!recording) return;
        handle = h;
        recorded.push_back({set, std::vector<uint8_t>(d, d + n)});
    }
    std::unique_ptr<kv::platform::Backend> owned_;
};

// The mean time of the given transfers made straight on the back end, again and again for
// about a quarter of a second, in µs.
double bareMicros(CountingBackend& io, const std::vector<Transfer>& frame) {
    std::vector<uint8_t> buffer;
    int rounds = 0;
    const auto t0 = Clock::now();
    double us = 0;
    while (rounds < 20 || us < 250000) {
        for (const Transfer& t : frame) {
            if (t.set) {
                if (!io.inner().hidSetFeature(io.handle, t.bytes.data(), t.bytes.size())) return -1;
            } else {
                buffer = t.bytes;
                if (!io.inner().hidGetFeature(io.handle, buffer.data(), buffer.size())) return -1;
            }
        }
        ++rounds;
        us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    return us / rounds;
}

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

    // One frame read outside the timing gives the transfers the bare loop makes.
    io->recording = true;
    const bool read = GetDiffMutu(h, &rec) == 1;
    io->recording = false;
    if (!read || io->recorded.empty()) return st.SkipWithError("frame not read");
    const double bareBefore = bareMicros(*io, io->recorded);

    const uint64_t before = io->transfers, pollsBefore = io->scanPolls;
    const auto t0 = Clock::now();
    for (auto _ : st) {
        if (GetDiffMutu(h, &rec) != 1) return st.SkipWithError("frame not read");
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double bareAfter = bareMicros(*io, io->recorded);
    if (bareBefore < 0 || bareAfter < 0) return st.SkipWithError("bare transfers failed");

    const double frames = static_cast<double>(st.iterations());
    const double words = rec.frameCount;
    const double transfers = double(io->transfers - before) / frames;
    const double polls = double(io->scanPolls - pollsBefore) / frames;
    // The fewest transfers a frame takes: the bulk start exchange and its reports, or one
    // exchange for every two cells of a row.
    const double rowWords = words / rec.rows;
    const double fewest =
        bulkLength ? 2 + std::ceil(2 * words / bulkLength) : 2 * rec.rows * std::ceil(rowWords / 2);
    const double transferUs =
        (bareBefore + bareAfter) / 2 / static_cast<double>(io->recorded.size());
    const double ours = elapsedMs / frames;
    const double floor = fewest * transferUs / 1000 + polls * 50;
    st.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    st.counters["words"] = words;
    st.counters["transfers/frame"] = transfers;
    st.counters["min_transfers"] = fewest;
    st.counters["polls/frame"] = polls;
    st.counters["transfer_us"] = transferUs;
    st.counters["ours_ms"] = ours;
    st.counters["floor_ms"] = floor;
    st.counters["ratio"] = ours / floor;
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
