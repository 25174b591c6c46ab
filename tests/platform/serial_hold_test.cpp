// A serial port that another process holds open, without any lock, is never written to and
// never reconfigured: refused when listed, left out when scanned.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kvplatform/backend.h"
#include "serial_list.h"
#include "test_support.h"

namespace kv::platform {
namespace {

using testing::Holder;
using testing::ScopedEnv;
using testing::TempDir;

class HeldPty : public ::testing::Test {
  protected:
    void SetUp() override {
        int slave = -1;
        char name[128] = {};
        ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        ::cfsetspeed(&t, B1200);  // a rate no probe uses
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
        ::close(slave);
        path_ = name;
        ASSERT_EQ(::tcgetattr(master_, &before_), 0);
    }
    void TearDown() override { ::close(master_); }

    // Nothing reached the line and its settings are as they were.
    void expectUntouched() {
        // No byte to read (EAGAIN while the holder is there, EIO once nobody is).
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        uint8_t byte = 0;
        EXPECT_LT(::read(master_, &byte, 1), 0) << "bytes were written to the port";
        termios after{};
        ASSERT_EQ(::tcgetattr(master_, &after), 0);
        EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before_));
        EXPECT_EQ(after.c_cflag, before_.c_cflag);
        EXPECT_EQ(after.c_lflag, before_.c_lflag);
        EXPECT_EQ(after.c_iflag, before_.c_iflag);
    }

    int master_ = -1;
    std::string path_;
    termios before_{};
};

TEST_F(HeldPty, AListedPortIsRefusedNamingItsHolder) {
    Holder holder(path_);
    ScopedEnv ports("KV_SERIAL_PORTS", path_);
    auto backend = makeSystemBackend();
    EXPECT_EQ(backend->openSerial(path_), kNoHandle);
    EXPECT_EQ(backend->errorText(kNoHandle),
              path_ + " is in use by another program (pid " + std::to_string(holder.pid()) + ")");
    expectUntouched();
}

TEST_F(HeldPty, AScannedPortIsLeftOutWithoutBeingOpened) {
    TempDir root;
    const std::string tty = root.file("sys/class/tty"), dev = root.file("dev");
    std::filesystem::create_directories(tty + "/ttyUSB0/device");
    std::filesystem::create_directories(dev);
    std::filesystem::create_symlink(path_, dev + "/ttyUSB0");
    std::ofstream(root.file("cmdline")) << "console=tty0\n";
    SerialScanSource source;
    source.ttyClassDir = tty;
    source.lockDir = root.file("lock");
    source.devDir = dev;
    bool opened = false;
    source.nodeUsable = [&](const std::string&, bool) { return opened = true; };

    {
        Holder holder(path_);
        const auto held = scanSerialPorts(source);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->empty());
        EXPECT_FALSE(opened);
    }
    expectUntouched();
    // Once the holder is gone the same port is found.
    const auto free = scanSerialPorts(source);
    ASSERT_TRUE(free);
    EXPECT_EQ(*free, std::vector<std::string>{dev + "/ttyUSB0"});
}

}  // namespace
}  // namespace kv::platform
