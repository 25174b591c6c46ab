// The kvsim program: a pty that answers at its rate, the socket protocol, the state file,
// run-time control and a clean end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Runs kvsim as a child process and judges it by what comes back: exit status, captured output,
// reply bytes, and the paths it creates or removes. Kvsim owns the process and its two pipes, Pty
// speaks to the terminal whose path is the first output line, and Client exchanges length-prefixed
// frames over a Unix socket. Socket tests wait for the path to appear, connect, and read the hello
// before asking anything, because replies are matched to requests by order alone. A TempDir is
// declared ahead of the process that uses it, so the process is stopped before its directory goes.
extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Polls every 5 ms. The last call after the deadline catches a condition that came true during the
// final sleep, and gives one check even when ms is 0.
bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = Clock::now() + milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return done();
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the path itself, so a dangling symbolic link counts as existing too.
    return ::lstat(path.c_str(), &st) == 0;
}

// One kvsim process; SIGTERM and reaping at the end of the test.
class Kvsim {
  public:
    explicit Kvsim(std::vector<std::string> args) {
        // KVSIM names the program to run. posix_spawn does not search PATH, so the fallback is
        // looked up in the working directory.
        const char* program = std::getenv("KVSIM");
        std::string path = program ? program : "kvsim";
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must not change or grow until the
        // spawn has returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2], err[2];
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        EXPECT_EQ(posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // The parent keeps just the read ends. With its own write ends closed, a read meets end of
        // file once the child has gone.
        out_ = out[0];
        err_ = err[0];
    }
    ~Kvsim() {
        // Once wait has reaped the child, pid_ is -1, and kill with -1 would signal every process
        // the user may reach. Hence stop runs only while pid_ is positive.
        if (pid_ > 0) stop();
        ::close(out_);
        ::close(err_);
    }
    // Reads a byte at a time so that nothing after the newline is taken; output() can still return
    // the rest. At the deadline or end of file it gives whatever part of the line it has.
    std::string firstLine(int ms = 3000) {
        std::string line;
        char c;
        auto end = Clock::now() + milliseconds(ms);
        while (Clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (::read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Takes what is in the pipe at this moment and removes it. Call it after wait() when the whole
    // text matters.
    std::string errors() { return drain(err_); }
    std::string output() { return drain(out_); }
    void signal(int s) { ::kill(pid_, s); }
    // The exit status; -1 when it did not end in time.
    int wait(int ms = 3000) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child still runs, so the deadline holds; it
        // returns the id once the child is reaped.
        bool ended = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, ms);
        if (!ended) return -1;
        // A reaped id may be given to another process, so it is forgotten at once.
        pid_ = -1;
        // A death by signal is told apart from an exit: SIGTERM, number 15, gives 143. A test that
        // expects 0 from stop() therefore needs the program to handle SIGTERM and exit by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int stop() {
        signal(SIGTERM);
        int status = wait();
        // A child that ignores SIGTERM for the 3 seconds of wait() is killed and reaped here, and
        // the -1 still reaches the caller, so a check for 0 fails.
        if (status == -1) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return status;
    }

  private:
    // The descriptor is made non-blocking so that the loop ends when the pipe is empty, even with
    // the child alive and holding the write end.
    static std::string drain(int fd) {
        std::string text;
        char buffer[256];
        ssize_t n;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/kvsimtest.XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A client of the socket protocol.
class Client {
  public:
    explicit Client(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The structure starts zeroed and the copy stops one byte short, so the path stays
        // terminated; a longer one is cut.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(uint8_t type, const Bytes& payload) {
        // The length counts the type byte as well as the payload and goes out low byte first. A
        // six-byte payload gives n = 7, sent as 07 00 00 00, then the type: 11 bytes in all.
        uint32_t n = payload.size() + 1;
        Bytes frame{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), type};
        frame.insert(frame.end(), payload.begin(), payload.end());
        ASSERT_EQ(::write(fd_, frame.data(), frame.size()), ssize_t(frame.size()));
    }
    // Type then payload; empty when nothing came in time or the server closed.
    Bytes receive(int ms = 2000) {
        Bytes header = read(5, ms);
        if (header.size() < 5) return {};
        // The cast keeps a top byte of 0x80 or more from being shifted into the sign of an int.
        uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
        Bytes frame{header[4]};
        // The type, already read with the header, is counted in n, so n - 1 bytes remain. This
        // read has its own time limit, and a payload cut short gives a shorter frame.
        Bytes payload = read(n - 1, ms);
        frame.insert(frame.end(), payload.begin(), payload.end());
        return frame;
    }
    // Takes the next frame as the answer, so earlier frames, the hello above all, must have been
    // read.
    Bytes ask(uint8_t type, const Bytes& payload) {
        send(type, payload);
        return receive();
    }

  private:
    Bytes read(size_t count, int ms) {
        Bytes out;
        auto end = Clock::now() + milliseconds(ms);
        while (out.size() < count && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buffer[256];
            // Never asks for more than is still wanted, so the start of a following frame stays in
            // the socket for the next call.
            ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    int fd_ = -1;
    bool connected_ = false;
};

// Also clears the hello out of the way for ask(), which is why some tests call it and drop the
// text.
std::string helloText(Client& c) {
    Bytes hello = c.receive();
    if (hello.empty() || hello[0] != 0x01) return "";
    return std::string(hello.begin() + 1, hello.end());
}

Bytes identifyOverHid(Client& c) {
    EXPECT_EQ(c.ask(0x10, {0, 0xEE, 0, 0, 0, 0}), (Bytes{0x90, 1}));
    // The result holds the reply type at index 0, the status at 1 (1 for success) and the six
    // report bytes from 2 on. The echoed command byte is thus at index 3, which the tests below
    // check.
    return c.ask(0x11, {6, 0, 0});
}

// --- serial

class Pty {
  public:
    explicit Pty(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal. The raw mode set
        // next stops echo, line buffering and character translation, which would alter binary
        // frames.
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Pty() { ::close(fd_); }
    bool open() const { return fd_ >= 0; }
    void rate(speed_t speed) {
        // The current settings are read first so that only the speeds change and raw mode stays.
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    Bytes exchange(const Bytes& frame, size_t expect, int ms) {
        ::tcflush(fd_, TCIFLUSH);
        EXPECT_EQ(::write(fd_, frame.data(), frame.size()), ssize_t(frame.size()));
        Bytes out;
        auto end = Clock::now() + milliseconds(ms);
        while (out.size() < expect && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buffer[64];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // Up to 64 bytes are kept even past expect, so surplus bytes in a reply make the
            // comparison fail.
            if (n > 0) out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

  private:
    int fd_ = -1;
};

TEST(KvsimSerial, AnswersAnIdentifyAtItsRateAndNotAtAnother) {
    Kvsim sim({"--serial"});
    std::string path = sim.firstLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path << sim.errors();
    Pty port(path);
    ASSERT_TRUE(port.open());
    port.rate(B38400);
    // In this test the six bytes of each frame add up to 0xFF modulo 256: EE + 11 = FF for the
    // request, and EE + 34 + 08 + 01 + 00 + D4 = 1FF for the reply.
    EXPECT_EQ(port.exchange({0xEE, 0, 0, 0, 0, 0x11}, 6, 2000),
              (Bytes{0xEE, 0x34, 0x08, 0x01, 0x00, 0xD4}));
    port.rate(B115200);
    EXPECT_TRUE(port.exchange({0xEE, 0, 0, 0, 0, 0x11}, 6, 200).empty());
    port.rate(B38400);
    EXPECT_EQ(port.exchange({0xE0, 0, 0xF4, 0, 0, 0x2B}, 6, 2000),
              (Bytes{0xE0, 0x82, 0, 0, 0, 0x9D}));
    EXPECT_EQ(sim.stop(), 0);
}

// Ten bits a byte at the host's rate, both ways: twenty identify commands of six bytes and
// their six-byte replies at 9600 cannot pass in less than 250 ms (125 ms each way); without
// pacing they come as fast as the pty carries them.
TEST(KvsimSerial, RepliesArriveNoFasterThanTheLineRate) {
    for (bool paced : {true, false}) {
        std::vector<std::string> args = {"--serial", "--set", "baud=9600"};
        if (!paced) args.push_back("--no-pacing");
        Kvsim sim(args);
        Pty port(sim.firstLine());
        ASSERT_TRUE(port.open());
        port.rate(B9600);
        const auto start = Clock::now();
        // Each round waits for its reply before the next command, so the line times add up instead
        // of overlapping.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(port.exchange({0xEE, 0, 0, 0, 0, 0x11}, 6, 2000),
                      (Bytes{0xEE, 0x34, 0x08, 0x01, 0x00, 0xD4}))
                << i;
        const auto took = Clock::now() - start;
        if (paced) {
            EXPECT_GE(took, milliseconds(250));
        } else {
            // The bound is the time of one direction alone, so pacing in just one direction would
            // already break it.
            EXPECT_LT(took, milliseconds(125));
        }
    }
}

TEST(KvsimSerial, VegaAnswersFiveByteFramesAt19200) {
    Kvsim sim({"--serial", "--set", "series=vega", "--set", "build=0x21"});
    Pty port(sim.firstLine());
    ASSERT_TRUE(port.open());
    port.rate(B19200);
    // The last reply byte is the build number given on the command line.
    EXPECT_EQ(port.exchange({0xF2, 0, 0, 0, 0}, 5, 2000), (Bytes{0xF2, 0xD9, 1, 2, 0x21}));
}

// --- sockets

TEST(KvsimSocket, HidHelloAndAFeatureExchange) {
    TempDir dir;
    std::string socket = dir / "hid.sock";
    Kvsim sim({"--hid", "--socket", socket, "--location", "3-2.1"});
    ASSERT_TRUE(waitUntil([&] { return exists(socket); })) << sim.errors();
    Client c(socket);
    ASSERT_TRUE(c.connected());
    std::string hello = helloText(c);
    // The newline is part of each search, so a longer value with the same beginning does not
    // match.
    EXPECT_NE(hello.find("kind=hid\n"), std::string::npos) << hello;
    EXPECT_NE(hello.find("vid=2c9a\n"), std::string::npos) << hello;
    EXPECT_NE(hello.find("pid=3500\n"), std::string::npos) << hello;
    EXPECT_NE(hello.find("location=3-2.1\n"), std::string::npos) << hello;
    EXPECT_EQ(identifyOverHid(c), (Bytes{0x91, 1, 0, 0xEE, 0xAC, 0x0D, 0x01, 0x00}));
    // A report with the wrong id is refused, the connection stays.
    EXPECT_EQ(c.ask(0x10, {1, 0xEE, 0, 0, 0, 0}), (Bytes{0x90, 0}));
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(exists(socket));
}

TEST(KvsimSocket, UnknownFrameTypeClosesTheConnection) {
    TempDir dir;
    std::string socket = dir / "hid.sock";
    Kvsim sim({"--hid", "--socket", socket});
    ASSERT_TRUE(waitUntil([&] { return exists(socket); }));
    Client c(socket);
    helloText(c);
    c.send(0x55, {});
    EXPECT_TRUE(c.receive(1000).empty());
    // A new connection shows that the simulator goes on serving after it has dropped a client.
    Client again(socket);
    helloText(again);
    EXPECT_EQ(identifyOverHid(again)[1], 1);
}

TEST(KvsimSocket, DriverHelloAndRequests) {
    TempDir dir;
    std::string socket = dir / "drv.sock";
    Kvsim sim({"--driver", "--socket", socket, "--path", "/dev/kvuqtxm_api2"});
    ASSERT_TRUE(waitUntil([&] { return exists(socket); }));
    Client c(socket);
    std::string hello = helloText(c);
    EXPECT_NE(hello.find("kind=driver\n"), std::string::npos) << hello;
    EXPECT_NE(hello.find("path=/dev/kvuqtxm_api2\n"), std::string::npos) << hello;
    // family code 0x223CA8, 4 output bytes
    EXPECT_EQ(c.ask(0x20, {0xA8, 0x3C, 0x22, 0, 4, 0, 0, 0}), (Bytes{0xA0, 1, 0, 0, 0xE8, 0x03}));
    // command write 0x223D88 with the identify, then read 0x223D8C
    EXPECT_EQ(c.ask(0x20, {0x88, 0x3D, 0x22, 0, 0, 0, 0, 0, 0xEE, 0, 0, 0, 0}), (Bytes{0xA0, 1}));
    // A request is the code and the output size, each four bytes low byte first, then any input.
    // Here 8C 3D 22 00 is 0x223D8C, and 05 00 00 00 asks for the five bytes that follow the status
    // in the reply.
    EXPECT_EQ(c.ask(0x20, {0x8C, 0x3D, 0x22, 0, 5, 0, 0, 0}),
              (Bytes{0xA0, 1, 0xEE, 0xAC, 0x0D, 0x01, 0x00}));
    // A HID request on a driver socket is answered with status 0 and zeros; the connection is not
    // dropped.
    EXPECT_EQ(c.ask(0x11, {6, 0, 0}), (Bytes{0x91, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(KvsimSocket, ResetRemovesTheSocketForAWhile) {
    TempDir dir;
    std::string socket = dir / "hid.sock";
    Kvsim sim({"--hid", "--socket", socket, "--set", "reset_ms=300"});
    ASSERT_TRUE(waitUntil([&] { return exists(socket); }));
    {
        Client c(socket);
        helloText(c);
        // Both commands must be answered in full before the socket goes away.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(c.ask(0x10, {0, 0xFE, 0, 0, 0, 0}), (Bytes{0x90, 1}));
            EXPECT_EQ(c.ask(0x11, {6, 0, 0}), (Bytes{0x91, 1, 0, 0xFE, 0, 0, 0, 0}));
        }
        EXPECT_TRUE(waitUntil([&] { return !exists(socket); }, 1000));
        EXPECT_TRUE(c.receive(500).empty());  // the connection was closed
    }
    EXPECT_TRUE(waitUntil([&] { return exists(socket); }, 2000));
    Client again(socket);
    helloText(again);
    EXPECT_EQ(identifyOverHid(again)[1], 1);
}

TEST(KvsimSocket, ControlFifoAndSigusr1UnplugAndReplug) {
    TempDir dir;
    std::string socket = dir / "hid.sock";
    std::string control = dir / "control";
    Kvsim sim({"--hid", "--socket", socket, "--control", control});
    ASSERT_TRUE(waitUntil([&] { return exists(socket) && exists(control); }));
    // The temporary stream closes at the end of the statement, which flushes the line. Opening a
    // FIFO for writing blocks until a reader has it open.
    auto command = [&](const std::string& line) { std::ofstream(control) << line << "\n"; };
    command("unplug");
    EXPECT_TRUE(waitUntil([&] { return !exists(socket); }));
    command("plug");
    EXPECT_TRUE(waitUntil([&] { return exists(socket); }));
    // The same signal unplugs and then plugs again. Each effect is awaited before the next signal,
    // since two pending SIGUSR1 would merge into one.
    sim.signal(SIGUSR1);
    EXPECT_TRUE(waitUntil([&] { return !exists(socket); }));
    sim.signal(SIGUSR1);
    EXPECT_TRUE(waitUntil([&] { return exists(socket); }));

    Client c(socket);
    helloText(c);
    command("reject 1");
    // The command travels by the FIFO and the frames by the socket, with no order between them, so
    // the identify is repeated until one comes back with 0xAA in place of its command byte.
    ASSERT_TRUE(waitUntil([&] {
        c.send(0x10, {0, 0xEE, 0, 0, 0, 0});
        c.receive();
        Bytes reply = c.ask(0x11, {6, 0, 0});
        return reply.size() > 3 && reply[3] == 0xAA;
    }));
    // The rejection was for one command, so the next identify is answered normally.
    EXPECT_EQ(identifyOverHid(c)[3], 0xEE);

    Client input(socket);
    helloText(input);
    input.send(0x30, {});
    // No reply to 0x30 is read here, so the pause gives the simulator time to take it before the
    // input line arrives by the other route.
    std::this_thread::sleep_for(milliseconds(50));
    command("input 0x70 1 2 3 4");
    EXPECT_EQ(input.receive(), (Bytes{0xB0, 0, 0x70, 1, 2, 3, 4}));
    EXPECT_EQ(sim.stop(), 0);
    // A FIFO the simulator made itself is removed at exit, unlike one it found in place, as the
    // next test shows.
    EXPECT_FALSE(exists(control));
}

// A FIFO made beforehand is taken and left in place; a file is not replaced.
TEST(KvsimSocket, ControlTakesAnExistingFifoAndRefusesAFile) {
    TempDir dir;
    const std::string socket = dir / "hid.sock";
    const std::string control = dir / "control";
    ASSERT_EQ(::mkfifo(control.c_str(), 0600), 0);
    {
        Kvsim sim({"--hid", "--socket", socket, "--control", control});
        ASSERT_TRUE(waitUntil([&] { return exists(socket); }));
        std::ofstream(control) << "unplug\n";
        EXPECT_TRUE(waitUntil([&] { return !exists(socket); }));
        EXPECT_EQ(sim.stop(), 0);
    }
    EXPECT_TRUE(exists(control));
    const std::string file = dir / "plain";
    std::ofstream(file) << "kept\n";
    Kvsim refused({"--hid", "--socket", socket, "--control", file});
    // Reaping first means the whole error message is in the pipe when errors() reads it.
    EXPECT_EQ(refused.wait(), 1);
    EXPECT_NE(refused.errors().find("cannot create the control FIFO " + file +
                                    ": something else is there"),
              std::string::npos);
    std::ifstream kept(file);
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "kept");
}

TEST(KvsimState, WrittenRegistersSurviveARestart) {
    TempDir dir;
    std::string socket = dir / "hid.sock";
    std::string state = dir / "state.txt";
    {
        Kvsim sim({"--hid", "--socket", socket, "--state", state});
        ASSERT_TRUE(waitUntil([&] { return exists(socket); }));
        Client c(socket);
        helloText(c);
        EXPECT_EQ(c.ask(0x10, {0, 0xE1, 0, 0x49, 0, 0x42}), (Bytes{0x90, 1}));
        EXPECT_EQ(c.ask(0x11, {6, 0, 0}), (Bytes{0x91, 1, 0, 0xE1, 0, 0x49, 0, 0x42}));
        // The process has to end before the state file is read and a second one starts from it.
        EXPECT_EQ(sim.stop(), 0);
    }
    std::ifstream in(state);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("reg.0x49 = 0x00 0x00 0x00 0x42"), std::string::npos) << text;
    Kvsim sim({"--hid", "--socket", socket, "--state", state});
    ASSERT_TRUE(waitUntil([&] { return exists(socket); }));
    Client c(socket);
    helloText(c);
    // Reads register 0x49 in a process that never wrote it, so the 0x42 can come only from the
    // state file.
    c.ask(0x10, {0, 0xE0, 0, 0x49, 0, 0});
    EXPECT_EQ(c.ask(0x11, {6, 0, 0}), (Bytes{0x91, 1, 0, 0xE0, 0, 0, 0, 0x42}));
}

// --- command line

TEST(KvsimCommandLine, HelpDocumentsOptionsAndKeys) {
    Kvsim sim({"--help"});
    // Nothing reads the pipe while the program runs, so the help text must fit in the pipe's
    // buffer; it stays there after the exit.
    EXPECT_EQ(sim.wait(), 0);
    std::string text = sim.output();
    for (const char* word : {"--serial", "--hid", "--driver", "--state", "--control", "SIGUSR1",
                             "reset_ms", "panel.*", "fault.slow_ms", "slave<i>."})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST(KvsimCommandLine, BadConfigurationIsRefused) {
    TempDir dir;
    std::string file = dir / "bad.conf";
    std::ofstream(file) << "product = 3500\ncolour = red\n";
    Kvsim sim({"--hid", "--socket", dir / "s", "--config", file});
    // Status 2 stands for a bad configuration or command line; a path occupied by something else
    // gives 1 in the tests here.
    EXPECT_EQ(sim.wait(), 2);
    EXPECT_NE(sim.errors().find("colour"), std::string::npos);
}

TEST(KvsimCommandLine, ModeIsRequired) {
    Kvsim sim({"--socket", "/tmp/x"});
    EXPECT_EQ(sim.wait(), 2);
}

TEST(KvsimCommandLine, RefusesAPathThatIsNotASocket) {
    TempDir dir;
    std::string file = dir / "plain";
    std::ofstream(file) << "keep me\n";
    Kvsim sim({"--hid", "--socket", file});
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_TRUE(exists(file));
}

}  // namespace
