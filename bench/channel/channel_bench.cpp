// SendCmd over each channel beside a minimal raw loop doing the same write and read on the
// same channel, so that the library's own overhead can be read off one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

void sendCmdLoop(benchmark::State& st, KVHandle h) {
    uint8_t reply[5];
    for (auto _ : st) {
        if (SendCmd(h, kIdentify, reply) != 1) st.SkipWithError("SendCmd failed");
        benchmark::DoNotOptimize(reply);
    }
}

// ---- in-process

void BM_SendCmd_InProcess(benchmark::State& st) {
    auto backend = std::make_unique<kvsim::InProcessBackend>();
    backend->addHid();
    kv::state().useBackend(std::move(backend));
    KVHandle h;
    char model[20];
    int port;
    if (FindHidDevice(&h, model, &port) != 1) return st.SkipWithError("no device");
    sendCmdLoop(st, h);
    kv::state().useBackend(nullptr);
}

void BM_Raw_InProcess(benchmark::State& st) {
    kvsim::InProcessBackend backend;
    backend.addHid();
    const auto h = backend.openHid("/dev/hidraw0");
    // The command's five bytes follow a leading zero byte, hence six bytes each way.
    uint8_t out[6] = {0, 0xEE, 0, 0, 0, 0}, in[6];
    for (auto _ : st) {
        backend.hidSetFeature(h, out, 6);
        in[0] = 0;
        backend.hidGetFeature(h, in, 6);
        benchmark::DoNotOptimize(in);
    }
}

// ---- pty to kvsim --serial

struct SerialSim {
    kvtest::KvsimProcess sim;
    std::string pty;
    SerialSim() {
        pty = sim.startSerial();
        setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
    }
};

void BM_SendCmd_Pty(benchmark::State& st) {
    SerialSim s;
    kv::state().useBackend(kv::platform::makeSystemBackend());
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    if (s.pty.empty() || FindRSDevice(kv::discovery::comNumber(s.pty), 38400, &h, model) != 1)
        return st.SkipWithError("no serial device");
    sendCmdLoop(st, h);
    CloseDevice(h);
    kv::state().useBackend(nullptr);
}

void BM_Raw_Pty(benchmark::State& st) {
    SerialSim s;
    const int fd = open(s.pty.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return st.SkipWithError("cannot open the pty");
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode stops the terminal layer from echoing, translating bytes or holding input back
    // until a newline, which would break a binary exchange.
    cfmakeraw(&t);
    cfsetspeed(&t, B38400);
    tcsetattr(fd, TCSANOW, &t);
    // The last byte is the complement of 0xEE cut to eight bits, 0x11.
    const uint8_t frame[6] = {0xEE, 0, 0, 0, 0, static_cast<uint8_t>(~0xEE)};
    uint8_t in[6];
    for (auto _ : st) {
        if (write(fd, frame, 6) != 6) return st.SkipWithError("write failed");
        size_t got = 0;
        // A read may return only part of the reply, for example 4 bytes and then 2, so it repeats
        // until all six are in.
        while (got < 6) {
            const ssize_t n = read(fd, in + got, 6 - got);
            if (n <= 0) return st.SkipWithError("read failed");
            got += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(in);
    }
    close(fd);
}

// ---- virtual HID socket to kvsim --hid

struct SocketSim {
    // Declaration order matters: the path is made from the directory, and the start result needs
    // both the simulator and the path. Destruction runs in reverse, so the simulator goes before
    // its directory.
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string path;
    bool ok;
    SocketSim() : path(dir.file("hid.sock")), ok(sim.startSocket("hid", path)) {
        setenv("KV_VIRTUAL_DEVICES", path.c_str(), 1);
    }
};

// SendCmd over the socket; traced: with KV_TRACE on, the price of a trace line per report
// (off, nothing is added: the back end is not wrapped at all).
void sendCmdOverSocket(benchmark::State& st, bool traced) {
    SocketSim s;
    if (traced) setenv("KV_TRACE", s.dir.file("bench.trace").c_str(), 1);
    kv::state().useBackend(kv::platform::makeSystemBackend());
    // Cleared once the back end exists, so that later benchmarks in this process do not inherit
    // tracing.
    unsetenv("KV_TRACE");
    KVHandle h;
    char model[20];
    int port;
    if (!s.ok || FindHidDevice(&h, model, &port) != 1) return st.SkipWithError("no device");
    sendCmdLoop(st, h);
    CloseDevice(h);
    kv::state().useBackend(nullptr);
}

void BM_SendCmd_Socket(benchmark::State& st) {
    sendCmdOverSocket(st, false);
}

void BM_SendCmd_Socket_Traced(benchmark::State& st) {
    sendCmdOverSocket(st, true);
}

bool sendFrame(int fd, uint8_t type, const uint8_t* payload, uint32_t n) {
    uint8_t head[5];
    // The length counts the type byte too: a 6-byte payload gives 7, and 11 bytes travel in all.
    const uint32_t length = n + 1;
    std::memcpy(head, &length, 4);
    head[4] = type;
    return send(fd, head, 5, MSG_NOSIGNAL) == 5 &&
           (n == 0 || send(fd, payload, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n));
}

bool readFrame(int fd, uint8_t* buffer, size_t room) {
    uint8_t head[5];
    if (recv(fd, head, 5, MSG_WAITALL) != 5) return false;
    uint32_t length;
    std::memcpy(&length, head, 4);
    // A zero length is refused before the subtraction, which would otherwise wrap to a huge
    // unsigned value. With 512 bytes of room the largest length accepted is 513.
    if (length < 1 || length - 1 > room) return false;
    return length == 1 || recv(fd, buffer, length - 1, MSG_WAITALL) == ssize_t(length - 1);
}

void BM_Raw_Socket(benchmark::State& st) {
    SocketSim s;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, s.path.c_str(), sizeof addr.sun_path - 1);
    uint8_t buffer[512];
    // One frame is taken right after connecting, so that inside the loop each send is paired with
    // its own answer.
    if (!s.ok || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        !readFrame(fd, buffer, sizeof buffer))
        return st.SkipWithError("no socket");
    const uint8_t report[6] = {0, 0xEE, 0, 0, 0, 0};
    const uint8_t get[3] = {6, 0, 0};
    for (auto _ : st) {
        if (!sendFrame(fd, 0x10, report, 6) || !readFrame(fd, buffer, sizeof buffer) ||
            !sendFrame(fd, 0x11, get, 3) || !readFrame(fd, buffer, sizeof buffer))
            return st.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(buffer);
    }
    close(fd);
}

}  // namespace

BENCHMARK(BM_SendCmd_InProcess);
BENCHMARK(BM_Raw_InProcess);
// Wall time is used for the pty and socket runs because much of an exchange is spent waiting on
// another process, which this process's CPU time would leave out.
BENCHMARK(BM_SendCmd_Pty)->UseRealTime();
BENCHMARK(BM_Raw_Pty)->UseRealTime();
BENCHMARK(BM_SendCmd_Socket)->UseRealTime();
BENCHMARK(BM_Raw_Socket)->UseRealTime();
BENCHMARK(BM_SendCmd_Socket_Traced)->UseRealTime();
BENCHMARK_MAIN();
