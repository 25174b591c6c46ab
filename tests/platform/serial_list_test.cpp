#include "serial_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "test_support.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// A fake /sys/class/tty and lock folder; the node check is recorded, never a real open.
class SerialScanTest : public ::testing::Test {
  protected:
    TempDir root;
    std::string tty = root.file("sys/class/tty");
    std::string locks = root.file("lock");
    std::vector<std::pair<std::string, bool>> probed;
    std::set<std::string> busyNodes;

    void SetUp() override { fs::create_directories(locks); }

    void port(const std::string& name, bool withDevice, const char* type = nullptr) {
        fs::create_directories(tty + "/" + name);
        if (withDevice) fs::create_directories(tty + "/" + name + "/device");
        if (type) writeFile(tty + "/" + name + "/type", type);
    }

    std::optional<std::vector<std::string>> scan() {
        SerialScanSource source;
        source.ttyClassDir = tty;
        source.lockDir = locks;
        source.devDir = "/dev";
        source.nodeUsable = [this](const std::string& node, bool checkType) {
            probed.emplace_back(node, checkType);
            return !busyNodes.count(node);
        };
        return scan(source);
    }
    static std::optional<std::vector<std::string>> scan(const SerialScanSource& s) {
        return scanSerialPorts(s);
    }
};

TEST_F(SerialScanTest, ListsPortsWithHardwareInOrderWithoutTheConsole) {
    port("ttyS0", true, "4");  // the console
    port("ttyS1", true, "4");
    port("ttyS2", true, "0");  // 8250 slot without a UART
    port("ttyS10", true);      // no type attribute: the driver is asked
    port("ttyUSB1", true);
    port("ttyUSB0", true);
    port("ttyACM0", false);  // nothing behind it
    port("ttyACM3", true);
    port("tty1", true);  // virtual terminals are no serial ports
    port("ttyprintk", true);
    port("console", false);
    port("tty0", false);
    writeFile(tty + "/console/active", "tty0 ttyS0\n");
    writeFile(tty + "/tty0/active", "tty1\n");

    auto ports = scan();
    ASSERT_TRUE(ports);
    EXPECT_EQ(*ports, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM3",
                                                "/dev/ttyS1", "/dev/ttyS10"}));
    // The console is never opened, and only a port without a type is asked for one.
    for (const auto& [node, checkType] : probed) {
        EXPECT_NE(node, "/dev/ttyS0");
        EXPECT_EQ(checkType, node == "/dev/ttyS10") << node;
    }
}

TEST_F(SerialScanTest, ConsoleNamesResolveTheConsoleAndTheCurrentTerminal) {
    writeFile(tty + "/console/active", "tty0 ttyUSB3\n");
    writeFile(tty + "/tty0/active", "tty2 console\n");  // loops back, must end
    const auto names = consoleNames(tty);
    EXPECT_TRUE(names.count("ttyUSB3"));
    EXPECT_TRUE(names.count("tty2"));
    EXPECT_TRUE(names.count("tty0"));
}

TEST_F(SerialScanTest, PortsHeldByOthersAreLeftOut) {
    port("ttyUSB0", true);
    port("ttyUSB1", true);
    port("ttyUSB2", true);
    port("ttyUSB3", true);
    writeFile(locks + "/LCK..ttyUSB0", "      " + std::to_string(::getpid()) + "\n");
    writeFile(locks + "/LCK..ttyUSB1", "  99999999\n");  // stale: no such process
    busyNodes.insert("/dev/ttyUSB2");                    // open refused (TIOCEXCL)
    auto ports = scan();
    ASSERT_TRUE(ports);
    EXPECT_EQ(*ports, (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB3"}));
}

TEST_F(SerialScanTest, LockFileForms) {
    writeFile(locks + "/LCK..a", std::to_string(::getpid()));
    writeFile(locks + "/LCK..b", "garbage");
    const int pid = ::getpid();
    std::ofstream(locks + "/LCK..c", std::ios::binary)
        .write(reinterpret_cast<const char*>(&pid), sizeof pid);
    EXPECT_TRUE(lockFileHeld(locks, "a"));
    EXPECT_TRUE(lockFileHeld(locks, "b"));  // unreadable locks are respected
    EXPECT_TRUE(lockFileHeld(locks, "c"));
    EXPECT_FALSE(lockFileHeld(locks, "d"));
}

TEST_F(SerialScanTest, UnreadableClassIsNoList) {
    EXPECT_FALSE(scan().has_value());  // the tty folder does not exist
    fs::create_directories(tty);
    auto ports = scan();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(ports->empty());
}

}  // namespace
}  // namespace kv::platform
