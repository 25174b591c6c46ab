// A controller that a host left routing commands to a slave is brought back to its master
// by the next detection, over serial and HID alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

struct Link {
    const char* name;
    bool serial;
    const char* master;  // the master's version text begins so
};

class LeftOnSlave : public ::testing::TestWithParam<Link> {
  protected:
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string env;

    void SetUp() override {
        const std::string fifo = dir.file("control");
        if (GetParam().serial) {
            const std::string pty = sim.startSerial({"--control", fifo});
            ASSERT_FALSE(pty.empty());
            env = "KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty;
        } else {
            const std::string socket = dir.file("hid.sock");
            ASSERT_TRUE(sim.startSocket("hid", socket, {"--control", fifo}));
            env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;
        }
        // The state a failed exchange in the middle of reading the slaves leaves behind.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "route 1\n", 8), 8);
        ::close(fd);
        usleep(100000);  // kvsim reads its FIFO on its next loop turn
    }
};

TEST_P(LeftOnSlave, DetectionRoutesBackAndIdentifiesTheMaster) {
    const auto info = kvtest::runQtx(env, "info");
    EXPECT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find(std::string("Master  Firmware Version  ") + GetParam().master),
              std::string::npos)
        << info.out;
    // The controller now answers as the master for every later program.
    const auto list = kvtest::runQtx(env, "list --json");
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find(std::string("\"model\":\"") + GetParam().master + "\""),
              std::string::npos)
        << list.out;
}

INSTANTIATE_TEST_SUITE_P(Links, LeftOnSlave,
                         ::testing::Values(Link{"Serial", true, "KV2100"},
                                           Link{"Hid", false, "KV3500"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
