/*
 * Drives the back end's serial calls against a pseudo-terminal, so real terminal settings and real
 * reads and writes are tested without hardware. The fixture opens the slave side through the back
 * end and keeps the master side to inspect settings, send bytes and collect output. Tests that
 * move data first call configure(), which sets the line, the time-outs and the event mask. A few
 * properties, such as modem lines and parity, cannot be observed on a pty.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "kvplatform/backend.h"
#include "test_support.h"

namespace kv::platform {
namespace {

using testing::ScopedEnv;

// A pty made by the test: the port side is opened through the back end, the test plays the
// controller on the master side.
class PtySerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        // The path is known only now, which is why env_ is an optional filled here and not a plain
        // member.
        path_ = name;
        env_.emplace("KV_SERIAL_PORTS", path_);
        port_ = backend_->openSerial(path_);
        ASSERT_NE(port_, kNoHandle);
    }
    void TearDown() override {
        backend_->close(port_);
        // The hang-up test closes the master itself and sets it to -1, so this check prevents
        // closing the same descriptor number twice.
        if (master_ >= 0) ::close(master_);
    }

    SerialState stateFor(int rate) {
        SerialState s;
        // Starts from the port's present state so that fields not set below keep their values.
        // EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(backend_->serialGetState(port_, s));
        s.baudRate = rate;
        s.dataBits = 8;
        s.parity = false;
        s.twoStopBits = false;
        s.ctsFlow = false;
        s.dsrFlow = false;
        s.dtrEnabled = false;
        s.rtsEnabled = rate == 1200;
        s.abortOnError = true;
        return s;
    }

    void configure(int rate) {
        ASSERT_TRUE(backend_->serialSetState(port_, stateFor(rate)));
        SerialTimeouts t;
        ASSERT_TRUE(backend_->serialGetTimeouts(port_, t));
        // The 30 is the total read time in milliseconds that
        // ReadReturnsWhatArrivedWithinTheTimeout measures.
        t = {0, 0, 30, 0, 10};
        ASSERT_TRUE(backend_->serialSetTimeouts(port_, t));
        ASSERT_TRUE(backend_->serialSetEventMask(port_));
    }

    // Gathers output that may come in pieces, never reading past count. It gives up after two
    // seconds of silence or on a hang-up and returns what it has, so callers must check the size.
    std::vector<uint8_t> readMaster(size_t count) {
        std::vector<uint8_t> out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            uint8_t buffer[64];
            const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

    void writeMaster(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Waits until the port side has `count` bytes waiting (the handle is the descriptor).
    bool waitInput(int count) {
        // Polls about once a millisecond, giving up after some two seconds.
        for (int i = 0; i < 2000; ++i) {
            int waiting = 0;
            if (::ioctl(port_, FIONREAD, &waiting) == 0 && waiting >= count) return true;
            ::usleep(1000);
        }
        return false;
    }

    // Built before SetUp sets KV_SERIAL_PORTS, so these tests depend on the variable being read
    // when a call is made and not when the back end is created.
    std::unique_ptr<Backend> backend_ = makeSystemBackend();
    int master_ = -1;
    std::string path_;
    std::optional<ScopedEnv> env_;
    Handle port_ = kNoHandle;
};

TEST_F(PtySerialTest, ListedExactlyAsKvSerialPortsSays) {
    EXPECT_EQ(backend_->listSerialPorts(), std::vector<std::string>{path_});
    // Splitting at the colons gives two empty parts, between the paths and at the end; both are
    // dropped. The second path is listed without the test having created it.
    ScopedEnv many{"KV_SERIAL_PORTS", path_ + "::/dev/ttyUSB7:"};
    EXPECT_EQ(backend_->listSerialPorts(), (std::vector<std::string>{path_, "/dev/ttyUSB7"}));
}

TEST_F(PtySerialTest, OpenIsExclusive) {
    EXPECT_EQ(backend_->openSerial(path_), kNoHandle);
    backend_->close(port_);
    // Stored in port_ so that TearDown closes the new handle.
    port_ = backend_->openSerial(path_);
    EXPECT_NE(port_, kNoHandle);
}

TEST_F(PtySerialTest, LineSettingsReachTheTerminal) {
    struct Case {
        int rate;
        speed_t speed;
    } cases[] = {{38400, B38400}, {1200, B1200}, {115200, B115200}, {9600, B9600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        // At 1200 baud RTS is raised: a pty has no modem lines, and that is no failure.
        configure(c.rate);
        termios tio{};
        ASSERT_EQ(::tcgetattr(master_, &tio), 0);  // a pty master reports its slave's settings
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        // These flags being clear means input is not held back until a line end, echoed or turned
        // into signals, and output is not rewritten.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        SerialState read;
        ASSERT_TRUE(backend_->serialGetState(port_, read));
        EXPECT_EQ(read.baudRate, c.rate);
        EXPECT_EQ(read.dataBits, 8);
        EXPECT_TRUE(read.abortOnError);
    }
    // (A pty always keeps 8 data bits without parity, so those two cannot be seen here.)
    SerialState flow = stateFor(19200);
    // Unlike parity and data size, these two settings do show on a pty, so they are checked
    // through the master.
    flow.ctsFlow = true;
    flow.twoStopBits = true;
    ASSERT_TRUE(backend_->serialSetState(port_, flow));
    termios tio{};
    ASSERT_EQ(::tcgetattr(master_, &tio), 0);
    EXPECT_EQ(tio.c_cflag & (CSTOPB | CRTSCTS), tcflag_t(CSTOPB | CRTSCTS));
}

TEST_F(PtySerialTest, NothingIsEchoedBeforeTheLineIsConfigured) {
    writeMaster({0xEE, 0x0A, 0x00});
    // Waiting until the bytes have reached the port side means an echo would already have been
    // produced when the poll looks for it. A fresh pty normally echoes, so opening the port has to
    // turn that off.
    ASSERT_TRUE(waitInput(3));
    pollfd p{master_, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 20), 0);  // the controller hears nothing back
}

TEST_F(PtySerialTest, RatesAndSizesTheLineCannotTakeAreRefused) {
    // 12345 is not one of the standard terminal rates, and a terminal character has at most 8 data
    // bits, so both states must be refused and not rounded to something close.
    SerialState s = stateFor(12345);
    EXPECT_FALSE(backend_->serialSetState(port_, s));
    s = stateFor(9600);
    s.dataBits = 9;
    EXPECT_FALSE(backend_->serialSetState(port_, s));
}

TEST_F(PtySerialTest, FramesPassUnchanged) {
    configure(38400);
    // Line ends and control characters must not be translated in either direction.
    const std::vector<uint8_t> frame{0xE0, 0x0A, 0x0D, 0x03, 0x11, 0x2B};
    // With usual terminal settings 0x0A would go out as 0x0D 0x0A, making seven bytes of the six.
    EXPECT_EQ(backend_->serialWrite(port_, frame.data(), frame.size()), 6);
    EXPECT_EQ(readMaster(6), frame);

    const std::vector<uint8_t> reply{0xE0, 0x0D, 0x0A, 0x13, 0x7F, 0x00};
    writeMaster(reply);
    uint8_t buffer[6] = {};
    // On input 0x0D could become 0x0A, and 0x13 could be swallowed as flow control, so the
    // comparison covers both.
    EXPECT_EQ(backend_->serialRead(port_, buffer, 6), 6);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), reply);
}

TEST_F(PtySerialTest, ReadReturnsWhatArrivedWithinTheTimeout) {
    configure(38400);
    uint8_t buffer[6] = {};
    const auto start = std::chrono::steady_clock::now();
    // A time-out without data is 0, not an error; -1 is kept for a line that failed.
    EXPECT_EQ(backend_->serialRead(port_, buffer, 6), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The limit lies 5 ms below the configured 30 to leave room for timer rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(25));  // the 30 ms total constant

    writeMaster({0xAA, 0xBB, 0xCC});
    // Three of the six bytes asked for have come, and the read returns them when its time is up
    // and does not wait for the rest.
    EXPECT_EQ(backend_->serialRead(port_, buffer, 6), 3);
    EXPECT_EQ(buffer[2], 0xCC);
}

TEST_F(PtySerialTest, PurgeDropsWaitingInput) {
    configure(38400);
    writeMaster({1, 2, 3, 4});
    // Without this wait the bytes could arrive after the purge and be read below.
    ASSERT_TRUE(waitInput(4));
    EXPECT_TRUE(backend_->serialPurge(port_));
    uint8_t buffer[4];
    EXPECT_EQ(backend_->serialRead(port_, buffer, 4), 0);
}

TEST_F(PtySerialTest, PurgeKeepsWhatWasWritten) {
    configure(38400);
    // Commands written with the reply switch off, each exchange starting with a purge.
    // The other end reads as it goes, as a controller does.
    std::vector<uint8_t> received;
    // Reads in parallel so that the 256 frames of 6 bytes, 1536 in all, do not have to fit into
    // the pty's buffer.
    std::thread reader([&] { received = readMaster(256 * 6); });
    const std::vector<uint8_t> frame{0x01, 0x10, 0x20, 0x30, 0x40, 0x5E};
    for (int i = 0; i < 256; ++i) {
        // Each purge comes right after the previous write, so one that also dropped pending output
        // would lose bytes and the total would fall short.
        EXPECT_TRUE(backend_->serialPurge(port_));
        EXPECT_EQ(backend_->serialWrite(port_, frame.data(), frame.size()), 6);
    }
    reader.join();
    EXPECT_EQ(received.size(), 256u * 6);
}

TEST_F(PtySerialTest, HungUpLineFailsReadsAndWrites) {
    configure(38400);
    ::close(master_);
    // Keeps TearDown from closing the descriptor a second time.
    master_ = -1;
    uint8_t buffer[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(backend_->serialRead(port_, buffer, 6), -1);
    EXPECT_EQ(backend_->serialWrite(port_, buffer, 6), -1);
}

TEST_F(PtySerialTest, ClosedHandleIsNoPort) {
    backend_->close(port_);
    EXPECT_FALSE(backend_->serialSetEventMask(port_));
    EXPECT_FALSE(backend_->serialPurge(port_));
    uint8_t b[1] = {0};
    EXPECT_EQ(backend_->serialWrite(port_, b, 1), -1);
    // Stops TearDown from passing the old handle to close() again.
    port_ = kNoHandle;
}

TEST(SerialListTest, EmptyVariableMeansNoPorts) {
    ScopedEnv env{"KV_SERIAL_PORTS", ""};
    auto backend = makeSystemBackend();
    auto ports = backend->listSerialPorts();
    ASSERT_TRUE(ports.has_value());
    EXPECT_TRUE(ports->empty());
}

TEST(SerialOpenTest, OnlyTerminalsOpen) {
    testing::TempDir dir;
    const std::string file = dir.file("plain");
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    auto backend = makeSystemBackend();
    // The file exists and its owner may read and write it, so the refusal comes from its not being
    // a terminal.
    EXPECT_EQ(backend->openSerial(file), kNoHandle);
}

}  // namespace
}  // namespace kv::platform
