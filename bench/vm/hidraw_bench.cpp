// The library on the kernel's real HID stack (run inside the VM: tests/vm/run-bench):
// kvsim --usbip attached through vhci-hcd, reached through /dev/hidrawN.
// - SendCmd beside a bare loop of the same feature-report ioctls on the same node (ratio);
// - a 64 KiB image programmed through output reports and through data commands, beside the
//   floor of one block per 10 ms tick (program_image.h).
// Emulation makes absolute times meaningless; the ratios are what counts.
#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../firmware/program_image.h"
#include "kv_standard.h"

namespace {

using Clock = std::chrono::steady_clock;

// The controller's hidraw node (vendor 2c9a), or "" when there is none.
std::string controllerNode() {
    DIR* dir = ::opendir("/sys/class/hidraw");
    if (!dir) return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind("hidraw", 0) != 0) continue;
        std::ifstream uevent("/sys/class/hidraw/" + name + "/device/uevent");
        std::string line;
        while (std::getline(uevent, line))
            if (line.find("HID_ID=") == 0 && line.find(":00002C9A:") != std::string::npos)
                found = "/dev/" + name;
    }
    ::closedir(dir);
    return found;
}

bool waitFor(bool present) {
    for (int i = 0; i < 200; ++i) {
        const std::string node = controllerNode();
        if (present ? !node.empty() && ::access(node.c_str(), R_OK | W_OK) == 0 : node.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// kvsim --usbip --attach: the controller appears as a USB device of this machine.
bool startAttached(kvtest::KvsimProcess& sim, const kvtest::TempDir&,
                   const std::vector<std::string>& args) {
    unsetenv("KV_VIRTUAL_DEVICES");
    std::vector<std::string> all = {"--attach"};
    all.insert(all.end(), args.begin(), args.end());
    return waitFor(false) && !sim.startUsbip(all).empty() && waitFor(true);
}

void BM_SendCmd_Hidraw(benchmark::State& st) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    if (!startAttached(sim, dir, {})) return st.SkipWithError("no hidraw node (vhci-hcd?)");
    setenv("KV_SERIAL_PORTS", "", 1);
    kv::state().useBackend(kv::platform::makeSystemBackend());
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    int port = 0;
    if (FindHidDevice(&h, model, &port) != 1) return st.SkipWithError("not found over hidraw");
    const uint8_t identify[5] = {0xEE, 0, 0, 0, 0};
    uint8_t reply[5];
    const auto ours = Clock::now();
    for (auto _ : st) {
        if (SendCmd(h, identify, reply) != 1) return st.SkipWithError("SendCmd failed");
        benchmark::DoNotOptimize(reply);
    }
    const double oursUs =
        std::chrono::duration<double, std::micro>(Clock::now() - ours).count() / st.iterations();
    CloseDevice(h);
    kv::state().useBackend(nullptr);

    // The bare loop: the same set-feature and get-feature ioctls, polled until the reply.
    const int fd = ::open(controllerNode().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return st.SkipWithError("cannot open the node");
    const auto bare = Clock::now();
    for (int64_t i = 0; i < int64_t(st.iterations()); ++i) {
        uint8_t out[6] = {0, 0xEE, 0, 0, 0, 0};
        if (::ioctl(fd, HIDIOCSFEATURE(6), out) < 0) return st.SkipWithError("set feature");
        uint8_t in[6] = {};
        do {
            in[0] = 0;
            if (::ioctl(fd, HIDIOCGFEATURE(6), in) < 0) return st.SkipWithError("get feature");
        } while (in[1] != 0xEE);
    }
    const double bareUs =
        std::chrono::duration<double, std::micro>(Clock::now() - bare).count() / st.iterations();
    ::close(fd);
    st.counters["sendcmd_us"] = oursUs;
    st.counters["bare_ioctl_us"] = bareUs;
    st.counters["ratio"] = oursUs / bareUs;
}

void BM_Program64KiB_OutputReports_Hidraw(benchmark::State& st) {
    kvbench::programImage(st, true, startAttached);
}
void BM_Program64KiB_DataCommands_Hidraw(benchmark::State& st) {
    kvbench::programImage(st, false, startAttached);
}

}  // namespace

BENCHMARK(BM_SendCmd_Hidraw)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Program64KiB_OutputReports_Hidraw)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Program64KiB_DataCommands_Hidraw)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
