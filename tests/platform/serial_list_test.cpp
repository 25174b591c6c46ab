/*
 * Tests which serial ports a scan reports, using a temporary tree in place of /sys/class/tty,
 * /proc, /dev and the lock folder. Each test lays out ports with the fixture's helpers, runs
 * scan() and compares the list. Every node the scan wants to open goes through a recording
 * callback, so the tests also show which nodes were left alone. The callback's answer decides
 * whether a port counts as usable.
 */
#include "serial_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "test_support.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Creates the parent folders first, since an ofstream does not and would fail without a message.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// A fake /sys/class/tty and lock folder; the node check is recorded, never a real open.
class SerialScanTest : public ::testing::Test {
  protected:
    // Comes first because the path members below are built from it.
    TempDir root;
    std::string tty = root.file("sys/class/tty");
    std::string locks = root.file("lock");
    std::string proc = root.file("proc");  // no other process holds anything here
    std::string dev = "/dev";
    std::vector<std::pair<std::string, bool>> probed;
    std::set<std::string> busyNodes;

    void SetUp() override {
        fs::create_directories(locks);
        fs::create_directories(proc);
    }

    // Without type no attribute file is written, which is a different case from a type of "0".
    void port(const std::string& name, bool withDevice, const char* type = nullptr) {
        fs::create_directories(tty + "/" + name);
        if (withDevice) fs::create_directories(tty + "/" + name + "/device");
        if (type) writeFile(tty + "/" + name + "/type", type);
    }

    std::optional<std::vector<std::string>> scan() {
        SerialScanSource source;
        source.ttyClassDir = tty;
        source.lockDir = locks;
        source.devDir = dev;
        source.procDir = proc;
        // Stands in for opening the node: it notes the request and refuses the names in busyNodes.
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
    // USB ports come first, then ACM, then the built-in ones, each group by number although
    // ttyUSB1 was created before ttyUSB0. ttyS2 drops out for its type 0 and ttyACM0 for its
    // missing device folder.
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
    // Following the names goes from console to tty0, and from tty0 back to console, so names
    // already seen must not be followed again.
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
    // The test's own process id is sure to belong to a living process, which makes this lock
    // valid.
    writeFile(locks + "/LCK..ttyUSB0", "      " + std::to_string(::getpid()) + "\n");
    writeFile(locks + "/LCK..ttyUSB1", "  99999999\n");  // stale: no such process
    busyNodes.insert("/dev/ttyUSB2");                    // open refused (TIOCEXCL)
    auto ports = scan();
    ASSERT_TRUE(ports);
    // ttyUSB0 is out through its lock and ttyUSB2 through the refused open; the stale lock does
    // not keep ttyUSB1 off the list.
    EXPECT_EQ(*ports, (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyUSB3"}));
}

TEST_F(SerialScanTest, APortHeldOpenWithoutAnyLockIsNeverOpened) {
    // Real files in the temporary folder replace /dev, so that the descriptor link below has a
    // node to point at.
    dev = root.file("dev");
    port("ttyUSB0", true);
    port("ttyUSB1", true);
    writeFile(dev + "/ttyUSB0", "");
    writeFile(dev + "/ttyUSB1", "");
    // Process 4242 has ttyUSB0 open: its descriptor links to the node.
    fs::create_directories(proc + "/4242/fd");
    fs::create_symlink(dev + "/ttyUSB0", proc + "/4242/fd/3");
    auto ports = scan();
    ASSERT_TRUE(ports);
    EXPECT_EQ(*ports, (std::vector<std::string>{dev + "/ttyUSB1"}));
    // Leaving the port out of the list is not enough: the holder must be found through the process
    // folder before the node is tried.
    for (const auto& [node, checkType] : probed) EXPECT_NE(node, dev + "/ttyUSB0");
}

struct ConsoleCase {
    const char* name;
    // nullopt means no file at all and "" an empty one; both have to lead to the command line.
    std::optional<std::string> active;  // console/active, when the file exists
    std::string cmdline;
    std::string console;  // the port left out
};

class ConsoleFallback : public SerialScanTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleFallback, TheConsolePortIsLeftOut) {
    const ConsoleCase& c = GetParam();
    // All four ports have device folders and a usable type, so the console rule alone can bring
    // the list down to three.
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1"}) port(name, true, "4");
    fs::create_directories(tty + "/console");
    if (c.active) writeFile(tty + "/console/active", *c.active);
    writeFile(proc + "/cmdline", c.cmdline);
    const auto ports = scan();
    ASSERT_TRUE(ports);
    EXPECT_EQ(ports->size(), 3u);
    EXPECT_EQ(std::count(ports->begin(), ports->end(), "/dev/" + c.console), 0) << c.console;
    for (const auto& [node, checkType] : probed) EXPECT_NE(node, "/dev/" + c.console);
}

// The sources are tried in order. In the first case the active file names ttyUSB1 and wins over
// the command line's ttyS1. In the second, "ttyS1,115200n8" has to be cut at the comma to give the
// port name. With no console named anywhere, ttyS0 is assumed.
INSTANTIATE_TEST_SUITE_P(
    Sources, ConsoleFallback,
    ::testing::Values(
        ConsoleCase{"ActiveFile", "ttyUSB1\n", "console=ttyS1", "ttyUSB1"},
        ConsoleCase{"EmptyActiveFileGivesTheCommandLine", "",
                    "BOOT_IMAGE=/vmlinuz root=/dev/sda1 console=ttyS1,115200n8 quiet\n", "ttyS1"},
        ConsoleCase{"NoActiveFileGivesTheCommandLine", std::nullopt, "console=ttyUSB0", "ttyUSB0"},
        ConsoleCase{"NeitherLeavesOutTtyS0", std::nullopt, "root=/dev/sda1 quiet\n", "ttyS0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialScanTest, LockFileForms) {
    writeFile(locks + "/LCK..a", std::to_string(::getpid()));
    writeFile(locks + "/LCK..b", "garbage");
    const int pid = ::getpid();
    // The process id as raw bytes of an int, the binary form of a lock file, next to the text form
    // above.
    std::ofstream(locks + "/LCK..c", std::ios::binary)
        .write(reinterpret_cast<const char*>(&pid), sizeof pid);
    EXPECT_TRUE(lockFileHeld(locks, "a"));
    EXPECT_TRUE(lockFileHeld(locks, "b"));  // unreadable locks are respected
    EXPECT_TRUE(lockFileHeld(locks, "c"));
    EXPECT_FALSE(lockFileHeld(locks, "d"));
}

TEST_F(SerialScanTest, UnreadableClassIsNoList) {
    // SetUp makes the lock and process folders but not this one. A class folder that cannot be
    // read gives nullopt, while an existing empty one gives an empty list.
    EXPECT_FALSE(scan().has_value());  // the tty folder does not exist
    fs::create_directories(tty);
    auto ports = scan();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(ports->empty());
}

}  // namespace
}  // namespace kv::platform
