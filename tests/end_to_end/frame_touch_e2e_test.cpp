// qtx frame and qtx touches against kvsim: the same matrices over bulk reads on the virtual
// HID socket and over cell reads on a pty, and a scripted stroke that arrives whole and in
// order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim_process.h"
#include "run_command.h"

namespace {

using Clock = std::chrono::steady_clock;

// qtx running in the background, its output read line by line.
class RunningQtx {
  public:
    // Forks qtx with its standard output and standard error on one pipe, so line() sees status
    // messages and touch reports in the order they were written. If pipe() fails, pid_ and out_
    // stay -1: line() then runs into its timeout and stop() returns -1.
    RunningQtx(const std::vector<std::pair<std::string, std::string>>& env,
               const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Dies with the test: an aborted test must not leave a process holding its output.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[1], STDOUT_FILENO);
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            const char* qtx = std::getenv("QTX");
            std::vector<char*> argv{const_cast<char*>(qtx ? qtx : "qtx")};
            // execvp wants char* pointers but does not write through them. The strings in args
            // stay alive until the new program replaces this process image, and the list must end
            // with a null pointer.
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached when execvp fails. _exit skips the exit handlers and the stdio buffers
            // copied from the test process, which exit() would run and flush a second time. 127 is
            // the shell's code for a command not found.
            _exit(127);
        }
        // The parent must give up its copy of the write end. While it stayed open, read() would
        // not report end of file after qtx exits, and line() would wait out its whole timeout.
        close(fds[1]);
        out_ = fds[0];
    }
    ~RunningQtx() {
        stop();
        if (out_ >= 0) close(out_);
    }
    // The next line, or nothing within timeoutMs.
    std::optional<std::string> line(int timeoutMs) {
        // The deadline is fixed once, so output that trickles in without a newline cannot prolong
        // the wait. The buffer is searched before the deadline is checked, so a line already
        // received is returned even when the time is up.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string l = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return l;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            // A timeout returns 0 and an interrupted poll returns -1; both go round again, where
            // the deadline decides.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            // End of file gives nothing, like a timeout, and an unfinished last line stays in
            // buffer_ unreported.
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    // Stops it as a user does (Ctrl-C); its exit status.
    int stop() {
        // A repeated call, such as the destructor's after a test has stopped qtx itself, returns
        // the remembered status and signals no process.
        if (pid_ <= 0) return status_;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A test that expects 0 therefore needs qtx to handle SIGINT and exit by itself; death by
        // the signal counts as -1.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    // Its exit status once it ends by itself within timeoutMs; nothing while it still runs.
    std::optional<int> ended(int timeoutMs) {
        for (int waited = 0; pid_ > 0 && waited <= timeoutMs; waited += 20) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return status_;
            }
            usleep(20000);
        }
        if (pid_ <= 0) return status_;
        return std::nullopt;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string buffer_;
};

void control(const std::string& fifo, const std::string& line) {
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of blocking the
    // test. The assertion below then leaves just this helper, and the calling test goes on.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << fifo;
    const std::string text = line + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

// Each row has 7 + 2 + 1 = 10 values. The fixed seed lets two separate kvsim runs produce the same
// frames, which the comparison of bulk and cell reads depends on.
const char* kMatrix =
    "matrix.rows = 5\nmatrix.columns = 7\nmatrix.sectors = 2\nmatrix.seed = 31\n"
    "matrix.bulk_length = 13\ntouch.finger = 3000 1000\n";

class QtxLive : public ::testing::Test {
  protected:
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;

    std::string configFile(const std::string& text) {
        // The path is the same on each call, so a later configuration overwrites the earlier one.
        // The temporary stream is closed at the end of its statement, so the text is complete on
        // disk before kvsim is started with it.
        const std::string path = dir.file("controller.conf");
        std::ofstream(path) << text;
        return path;
    }
    // Environment for qtx that sees only the simulated controller.
    std::string serveHid(const std::string& config, const std::string& fifo = "") {
        std::vector<std::string> args = {"--config", configFile(config)};
        if (!fifo.empty()) args.insert(args.end(), {"--control", fifo});
        const std::string socket = dir.file("hid.sock");
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(sim.startSocket("hid", socket, args));
        return socket;
    }
    std::string serveSerial(const std::string& config, const std::string& fifo = "") {
        std::vector<std::string> args = {"--config", configFile(config)};
        if (!fifo.empty()) args.insert(args.end(), {"--control", fifo});
        const std::string pty = sim.startSerial(args);
        EXPECT_FALSE(pty.empty());
        return pty;
    }
};

TEST_F(QtxLive, FramesAreTheSameOverBulkAndCellReads) {
    const std::string socket = serveHid(kMatrix);
    const auto hid = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket,
                                    "frame --mode raw --count 3 --csv");
    // The simulator object is reused, so the HID run has to end before the serial one starts. The
    // new process begins again from the seed, and its frames 1 to 3 match the earlier ones.
    sim.stop();
    const std::string pty = serveSerial(kMatrix);
    const auto serial = kvtest::runQtx("KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty,
                                       "frame --mode raw --count 3 --csv");
    ASSERT_EQ(hid.code, 0) << hid.out;
    ASSERT_EQ(serial.code, 0) << serial.out;
    EXPECT_EQ(hid.out, serial.out);
    // A header and five rows per frame, each row 7 mutual, 2 sector and a self value.
    std::istringstream lines(hid.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 1u + 3 * 5);
    EXPECT_EQ(rows[0], "frame,row,m0,m1,m2,m3,m4,m5,m6,s0,s1,self,");
    // Twelve fields, each followed by a comma: frame, row, 7 mutual, 2 sector and self. The header
    // ends in a comma in the same way.
    EXPECT_EQ(std::count(rows[1].begin(), rows[1].end(), ','), 12);
    EXPECT_EQ(rows[1].rfind("1,0,", 0), 0u);
    // Row r of frame f is at index 1 + (f - 1) * 5 + r, so frame 3, row 4 is at 1 + 10 + 4 = 15.
    EXPECT_EQ(rows[15].rfind("3,4,", 0), 0u);
    // Indexes 1 and 6 are row 0 of frames 1 and 2; dropping two characters removes the frame
    // number, which would differ anyway.
    EXPECT_NE(rows[1].substr(2), rows[6].substr(2));  // noise differs between frames

    const auto diff =
        kvtest::runQtx("KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty, "frame --mode diff");
    EXPECT_EQ(diff.code, 0) << diff.out;
    EXPECT_NE(diff.out.find("frame 1 (diff): 5 rows, 7 columns, 2 sector columns"),
              std::string::npos)
        << diff.out;
    EXPECT_EQ(kvtest::runQtx("", "frame --mode sideways").code, 2);
    EXPECT_EQ(kvtest::runQtx("", "frame --count 0").code, 2);
}

TEST_F(QtxLive, ARowTooWideForCellReadsFailsWithItsReasonOverSerial) {
    // One row is 254 + 15 + 1 = 270 values, above the limit of 256 for cell reads. The exit code
    // is 5, apart from 2 for wrong usage and 4 when no controller can be used.
    const std::string pty = serveSerial(
        "matrix.rows = 255\nmatrix.columns = 254\nmatrix.sectors = 15\nmatrix.seed = 3\n");
    const auto r = kvtest::runQtx("KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty, "frame --csv");
    EXPECT_EQ(r.code, 5) << r.out;
    EXPECT_NE(r.out.find("qtx: frame 1 could not be read: a frame row of 270 values cannot be "
                         "read cell by cell (at most 256)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("1,0,"), std::string::npos) << "no frame rows are printed";
}

// Every point of the stroke, in order, then the release.
void expectStroke(RunningQtx& qtx, int points) {
    // Keeps the lines of contact 1 and skips others, such as water reports. Each line may take 5
    // seconds; if one fails to come, the loop ends and the size check fails instead of hanging.
    // points must be at least 2, as the interpolation divides by points - 1.
    std::vector<std::string> got;
    while (got.size() < static_cast<size_t>(points) + 1) {
        auto l = qtx.line(5000);
        if (!l) break;
        if (l->rfind("0x11 ", 0) == 0 || l->rfind("0x21 ", 0) == 0) got.push_back(*l);
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(points) + 1);
    for (int i = 0; i < points; ++i) {
        std::istringstream in(got[i]);
        std::string event;
        int x = 0, y = 0, device = 0;
        in >> event >> x >> y >> device;
        EXPECT_EQ(event, "0x11");
        // Integer division truncates the step. With 50 points, i = 1 gives x = 100 + 2900 / 49 =
        // 159 and y = 4000 - 3800 / 49 = 3923; i = 49 gives exactly 3000 and 200.
        EXPECT_EQ(x, 100 + (3000 - 100) * i / (points - 1)) << got[i];
        EXPECT_EQ(y, 4000 - (4000 - 200) * i / (points - 1)) << got[i];
        EXPECT_GE(device, 0);
    }
    EXPECT_EQ(got.back().rfind("0x21 3000 200 ", 0), 0u) << got.back();
}

TEST_F(QtxLive, TouchesShowTheWholeStrokeOverHid) {
    const std::string fifo = dir.file("kvsim.ctl");
    const std::string socket = serveHid("", fifo);
    RunningQtx qtx({{"KV_SERIAL_PORTS", ""}, {"KV_VIRTUAL_DEVICES", socket}},
                   {"touches", "--seconds", "30"});
    auto first = qtx.line(10000);
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("listening"), std::string::npos) << *first;
    // The input subscription comes up shortly after: touch until a report shows.
    bool seen = false;
    // Up to 50 touches are sent, each followed by reading until 100 ms pass in silence, which also
    // drains the reports they caused. Contact 9 is used so that these lines, which start with
    // 0x19, cannot be taken for the stroke of contact 1.
    for (int i = 0; i < 50 && !seen; ++i) {
        control(fifo, "touch 1 1 9");
        while (auto l = qtx.line(100)) seen |= l->rfind("0x19 1 1 ", 0) == 0;
    }
    ASSERT_TRUE(seen);
    control(fifo, "release 9");
    control(fifo, "water on");
    control(fifo, "stroke 100 4000 3000 200 200 1");
    expectStroke(qtx, 200);
    EXPECT_EQ(qtx.stop(), 0);
}

// qtx touches has said it listens.
void expectListening(RunningQtx& qtx) {
    auto first = qtx.line(10000);
    ASSERT_TRUE(first);
    ASSERT_NE(first->find("listening"), std::string::npos) << *first;
}

// qtx touches has ended with a failure, saying its controller was removed.
void expectEndedForItsController(RunningQtx& qtx) {
    const auto code = qtx.ended(10000);
    ASSERT_TRUE(code) << "qtx touches went on listening without its controller";
    EXPECT_EQ(*code, 4);
    std::string said;
    while (auto l = qtx.line(500)) said += *l + "\n";
    EXPECT_NE(said.find("qtx: the controller was removed"), std::string::npos) << said;
}

// The listening ends with its controller: unplugged, it is said to be gone, with a failure.
TEST_F(QtxLive, TouchesEndsWithAFailureWhenItsControllerIsUnplugged) {
    const std::string fifo = dir.file("kvsim.ctl");
    const std::string socket = serveHid("", fifo);
    RunningQtx qtx({{"KV_SERIAL_PORTS", ""}, {"KV_VIRTUAL_DEVICES", socket}},
                   {"touches", "--seconds", "60"});
    ASSERT_NO_FATAL_FAILURE(expectListening(qtx));
    control(fifo, "unplug");
    expectEndedForItsController(qtx);
}

// A serial controller that goes (its pty closed when kvsim is killed, as an adapter pulled
// out hangs up its port) ends the listening with the same failure; a silent line does not.
TEST_F(QtxLive, TouchesEndsWithAFailureWhenItsSerialLineGoes) {
    const std::string pty = serveSerial("");
    RunningQtx qtx({{"KV_SERIAL_PORTS", pty}, {"KV_VIRTUAL_DEVICES", ""}},
                   {"touches", "--seconds", "60"});
    ASSERT_NO_FATAL_FAILURE(expectListening(qtx));
    EXPECT_FALSE(qtx.ended(1000)) << "qtx touches took a silent line for a removed controller";
    kill(sim.pid(), SIGKILL);
    sim.stop();
    expectEndedForItsController(qtx);
}

TEST_F(QtxLive, TouchesShowTheWholeStrokeOverSerial) {
    const std::string fifo = dir.file("kvsim.ctl");
    const std::string pty = serveSerial("", fifo);
    RunningQtx qtx({{"KV_SERIAL_PORTS", pty}, {"KV_VIRTUAL_DEVICES", ""}},
                   {"touches", "--seconds", "30"});
    auto first = qtx.line(10000);
    ASSERT_TRUE(first);
    EXPECT_NE(first->find("listening"), std::string::npos) << *first;
    control(fifo, "water on");
    control(fifo, "stroke 100 4000 3000 200 50 1");
    // Unlike the HID test there is no warm-up touch: the water report must be the very next line
    // after "listening", so a report lost at the start fails here.
    auto water = qtx.line(5000);
    ASSERT_TRUE(water);
    EXPECT_EQ(water->rfind("0x40 0 1 ", 0), 0u) << *water;
    expectStroke(qtx, 50);
    EXPECT_EQ(qtx.stop(), 0);
}

int ignoreTouch(int, uint16_t, uint16_t, KVHandle) {
    return 1;
}

// The plug-and-play test over a real pty: 1200 baud, the identification string, back.
TEST_F(QtxLive, PlugAndPlayTestOverAPty) {
    // The second case gives a product 6000 controller an identification string ending in 6009.
    // RS232PNPTest still returns 1, since the test itself ran; the mismatch shows as 0 in its
    // output value.
    struct Case {
        const char* config;
        int expected;
    } cases[] = {{"series = lyra\nproduct = 6000\n", 1},
                 {"series = lyra\nproduct = 6000\npnp_id = (01KVL6009)\n", 0}};
    for (const auto& c : cases) {
        const std::string pty = serveSerial(c.config);
        setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
        kv::state().useBackend(kv::platform::makeSystemBackend());
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        // The port number is the run of digits at the end of the path: for /dev/pts/12 the last
        // non-digit is the slash, and atoi reads 12 from the character after it.
        const int com = std::atoi(pty.c_str() + pty.find_last_not_of("0123456789") + 1);
        ASSERT_EQ(FindRSDevice(com, 38400, &h, model), 1);
        ASSERT_EQ(RegisterTouchNotifyEx(ignoreTouch), 1);
        ASSERT_EQ(CreateComPortTouchNotify(), 1);
        int out = -1;
        EXPECT_EQ(RS232PNPTest(h, &out), 1);
        EXPECT_EQ(out, c.expected) << c.config;
        // The controller answers at its own rate again afterwards.
        uint8_t identify[5] = {0xEE, 0, 0, 0, 0};
        CloseComPortTouchNotify();
        // One array serves as command and reply. Success shows that the port has left 1200 baud
        // and talks at the controller's rate again.
        EXPECT_EQ(SendCmd(h, identify, identify), 1);
        UnRegisterTouchNotify();
        kv::state().useBackend(nullptr);
        setenv("KV_SERIAL_PORTS", "", 1);
        sim.stop();
    }
}

}  // namespace
