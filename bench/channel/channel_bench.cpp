// SendCmd over each channel beside its floor: a bare loop doing the same write and read on
// the same channel to the same controller, timed in the same run (before and after the
// SendCmd loop, the mean of the two), so that the library's own overhead reads off the ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "core/library_state.h"
#include "discovery/discovery.h"
#include "kv_standard.h"
#include "kvsim/inprocess_backend.h"
#include "kvsim_process.h"

namespace {

// Times one command exchange over three channels: an in-process simulated device, a
// pseudo-terminal and a Unix socket. For each channel one benchmark goes through SendCmd and
// another moves the same command bytes by hand, so the difference between the pair is the
// library's share. The SendCmd runs install a back end in the shared library state, find the
// device, run the common loop and then clear the back end. The pty and socket fixtures must be
// built first, because they start the simulator and export the environment variable naming its
// endpoint.
const uint8_t kIdentify[5] = {0xEE, 0, 0, 0, 0};

using Clock = std::chrono::steady_clock;

// One bare exchange on the channel; false when it failed.
using RawExchange = std::function<bool()>;

// Mean µs of one bare exchange over enough of them to be stable; -1 when one failed.
double rawMicros(const RawExchange& exchange, int exchanges = 2000) {
    for (int i = 0; i < exchanges / 10; ++i)  // warm-up
        if (!exchange()) return -1;
    const auto t0 = Clock::now();
    for (int i = 0; i < exchanges; ++i)
        if (!exchange()) return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / exchanges;
}

// The SendCmd loop, with the bare loop before and after it as the floor. The bare loop runs
// while the library holds no handle (a socket or a line serves one client at a time): open
// finds the controller, close lets it go.
void sendCmdLoop(benchmark::State& st, const std::function<double()>& floorMicros,
                 const std::function<KVHandle()>& open) {
    const double before = floorMicros();
    const KVHandle h = open();
    if (h == KV_NO_DEVICE) return st.SkipWithError("no device");
    uint8_t reply[5];
    const auto t0 = Clock::now();
    for (auto _ : st) {
        if (SendCmd(h, kIdentify, reply) != 1) return st.SkipWithError("SendCmd failed");
        benchmark::DoNotOptimize(reply);
    }
    const double ours = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() /
                        static_cast<double>(st.iterations());
    CloseDevice(h);
    const double after = floorMicros();
    kv::state().useBackend(nullptr);
    if (before < 0 || after < 0) return st.SkipWithError("bare exchange failed");
    const double floor = (before + after) / 2;
    st.counters["ours_us"] = ours;
    st.counters["floor_us"] = floor;
    st.counters["floor_spread"] = std::abs(before - after) / floor;
    st.counters["ratio"] = ours / floor;
}

// ---- in-process

// The floor: set and get feature straight on the same back end's controller.
void BM_SendCmd_InProcess(benchmark::State& st) {
    auto owned = std::make_unique<kvsim::InProcessBackend>();
    kvsim::InProcessBackend& backend = *owned;
    backend.addHid();
    kv::state().useBackend(std::move(owned));
    const auto floor = [&] {
        const auto raw = backend.openHid("/dev/hidraw0");
        const double us = rawMicros([&] {
            uint8_t out[6] = {0, 0xEE, 0, 0, 0, 0}, in[6] = {};
            const bool ok = backend.hidSetFeature(raw, out, 6) && backend.hidGetFeature(raw, in, 6);
            benchmark::DoNotOptimize(in);
            return ok;
        });
        backend.close(raw);
        return us;
    };
    sendCmdLoop(st, floor, [] {
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        int port;
        return FindHidDevice(&h, model, &port) == 1 ? h : KV_NO_DEVICE;
    });
}

// ---- pty to kvsim --serial

// The floor: the six-byte frame written and its six-byte answer read on the same pty.
double rawPtyMicros(const std::string& pty) {
    const int fd = open(pty.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
    const uint8_t frame[6] = {0xEE, 0, 0, 0, 0, static_cast<uint8_t>(~0xEE)};
    const double us = rawMicros(
        [&] {
            uint8_t in[6];
            if (write(fd, frame, 6) != 6) return false;
            size_t got = 0;
            while (got < 6) {
                const ssize_t n = read(fd, in + got, 6 - got);
                if (n <= 0) return false;
                got += static_cast<size_t>(n);
            }
            benchmark::DoNotOptimize(in);
            return true;
        },
        100);  // 3 ms each at the line rate
    close(fd);
    return us;
}

void BM_SendCmd_Pty(benchmark::State& st) {
    kvtest::KvsimProcess sim;
    const std::string pty = sim.startSerial();
    if (pty.empty()) return st.SkipWithError("no kvsim");
    setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
    kv::state().useBackend(kv::platform::makeSystemBackend());
    sendCmdLoop(
        st, [&] { return rawPtyMicros(pty); },
        [&] {
            KVHandle h = KV_NO_DEVICE;
            char model[20];
            return FindRSDevice(kv::discovery::comNumber(pty), 38400, &h, model) == 1
                       ? h
                       : KV_NO_DEVICE;
        });
}

// ---- virtual HID socket to kvsim --hid

// One frame in one write, as the library sends it.
bool sendFrame(int fd, uint8_t type, const uint8_t* payload, uint32_t n) {
    uint8_t frame[64];
    const uint32_t length = n + 1;
    std::memcpy(frame, &length, 4);
    frame[4] = type;
    std::memcpy(frame + 5, payload, n);
    return send(fd, frame, 5 + n, MSG_NOSIGNAL) == static_cast<ssize_t>(5 + n);
}

// One frame, taken in as few reads as it arrives in (the library reads what is there).
bool readFrame(int fd, uint8_t* buffer, size_t room) {
    uint8_t frame[512];
    size_t got = 0;
    for (;;) {
        const ssize_t n = recv(fd, frame + got, sizeof frame - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
        if (got < 5) continue;
        uint32_t length;
        std::memcpy(&length, frame, 4);
        if (length < 1 || length - 1 > room || length + 4 > sizeof frame) return false;
        if (got < length + 4) continue;
        std::memcpy(buffer, frame + 5, length - 1);
        return true;
    }
}

// The floor: a set-feature frame and a get-feature frame, each with its answer, on a
// connection of its own to the same kvsim.
double rawSocketMicros(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    uint8_t buffer[512];
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !readFrame(fd, buffer, sizeof buffer)) {
        close(fd);
        return -1;
    }
    const uint8_t report[6] = {0, 0xEE, 0, 0, 0, 0};
    const uint8_t get[3] = {6, 0, 0};
    const double us = rawMicros([&] {
        const bool ok = sendFrame(fd, 0x10, report, 6) && readFrame(fd, buffer, sizeof buffer) &&
                        sendFrame(fd, 0x11, get, 3) && readFrame(fd, buffer, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
        return ok;
    });
    close(fd);
    return us;
}

// SendCmd over the socket; traced: with KV_TRACE on, the price of a trace line per report
// (off, nothing is added: the back end is not wrapped at all).
void sendCmdOverSocket(benchmark::State& st, bool traced) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string path = dir.file("hid.sock");
    if (!sim.startSocket("hid", path)) return st.SkipWithError("no kvsim");
    setenv("KV_VIRTUAL_DEVICES", path.c_str(), 1);
    if (traced) setenv("KV_TRACE", dir.file("bench.trace").c_str(), 1);
    kv::state().useBackend(kv::platform::makeSystemBackend());
    unsetenv("KV_TRACE");
    sendCmdLoop(
        st, [&] { return rawSocketMicros(path); },
        [] {
            KVHandle h = KV_NO_DEVICE;
            char model[20];
            int port;
            return FindHidDevice(&h, model, &port) == 1 ? h : KV_NO_DEVICE;
        });
}

void BM_SendCmd_Socket(benchmark::State& st) {
    sendCmdOverSocket(st, false);
}

void BM_SendCmd_Socket_Traced(benchmark::State& st) {
    sendCmdOverSocket(st, true);
}

}  // namespace

BENCHMARK(BM_SendCmd_InProcess);
BENCHMARK(BM_SendCmd_Pty)->UseRealTime();
BENCHMARK(BM_SendCmd_Socket)->UseRealTime();
BENCHMARK(BM_SendCmd_Socket_Traced)->UseRealTime();
BENCHMARK_MAIN();
