// A 64 KiB master image programmed into kvsim --hid over the virtual HID socket, once with
// output reports and once with four-byte data commands, each beside the floor that one
// block per 10 ms tick sets (program_image.h).
#include "program_image.h"

namespace {

bool startSocket(kvtest::KvsimProcess& sim, const kvtest::TempDir& dir,
                 const std::vector<std::string>& args) {
    const std::string socket = dir.file("hid.sock");
    if (!sim.startSocket("hid", socket, args)) return false;
    setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
    return true;
}

void BM_Program64KiB_OutputReports(benchmark::State& st) {
    kvbench::programImage(st, true, startSocket);
}
void BM_Program64KiB_DataCommands(benchmark::State& st) {
    kvbench::programImage(st, false, startSocket);
}

}  // namespace

BENCHMARK(BM_Program64KiB_OutputReports)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Program64KiB_DataCommands)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
