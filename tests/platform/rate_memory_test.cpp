// Remembered serial rates, keyed by the name that stays with the device.
#include "rate_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The three nodes cover the three ways to a key: ttyUSB0 has links in both folders, ttyACM0 has
// one by path, and ttyUSB1 has none and is keyed by its own node path.
TEST(RateMemory, KeysByTheStableNameAndKeepsEveryPort) {
    TempDir root;
    const std::string dev = root.file("dev"), serial = root.file("serial");
    fs::create_directories(dev);
    fs::create_directories(serial + "/by-id");
    fs::create_directories(serial + "/by-path");
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) std::ofstream(dev + "/" + name);
    const std::string byId = serial + "/by-id/usb-Korvanta_Touch-if00-port0";
    const std::string byPath = serial + "/by-path/pci-0000:00:14.0-usb-0:1.4:1.0";
    fs::create_symlink(dev + "/ttyUSB0", byId);
    fs::create_symlink(dev + "/ttyUSB0", serial + "/by-path/pci-0000:00:14.0-usb-0:2:1.0");
    fs::create_symlink(dev + "/ttyACM0", byPath);

    // The test does not create the cache folders itself, so the first remember() has to succeed
    // without them being prepared.
    const RateMemory memory(root.file("cache/Korvanta Utility/serial-rates"), serial);
    EXPECT_EQ(memory.stableName(dev + "/ttyUSB0"), byId);  // by-id before by-path
    EXPECT_EQ(memory.stableName(dev + "/ttyACM0"), byPath);
    EXPECT_EQ(memory.stableName(dev + "/ttyUSB1"), dev + "/ttyUSB1");

    EXPECT_FALSE(memory.rate(dev + "/ttyUSB0"));
    ASSERT_TRUE(memory.remember(dev + "/ttyUSB0", 57600));
    ASSERT_TRUE(memory.remember(dev + "/ttyUSB1", 9600));
    // Replaces the 57600 stored for the same key and must leave the 9600 of the other port in
    // place.
    ASSERT_TRUE(memory.remember(dev + "/ttyUSB0", 115200));
    EXPECT_EQ(memory.rate(dev + "/ttyUSB0"), 115200);
    EXPECT_EQ(memory.rate(dev + "/ttyUSB1"), 9600);
    EXPECT_FALSE(memory.rate(dev + "/ttyACM0"));

    // The device keeps its rate when it comes back under another node number.
    fs::remove(byId);
    // ttyUSB1 now resolves to the by-id name, so the lookup finds the 115200 stored under it and
    // no longer the 9600 stored under the bare node path.
    fs::create_symlink(dev + "/ttyUSB1", byId);
    EXPECT_EQ(memory.rate(dev + "/ttyUSB1"), 115200);
}

TEST(RateMemory, ADamagedFileIsReadAsFarAsItMakesSense) {
    TempDir root;
    const std::string file = root.file("serial-rates");
    // One good line stands among a line without a number, a negative rate, a blank line and a rate
    // without a name. Bad lines are skipped one by one and do not end the reading.
    std::ofstream(file) << "garbage\n-5 /dev/ttyS9\n38400 /dev/null\n\n19200\n";
    const RateMemory memory(file, root.file("none"));
    EXPECT_EQ(memory.rate("/dev/null"), 38400);
    EXPECT_FALSE(memory.rate("/dev/ttyS9"));
}

}  // namespace
}  // namespace kv::platform
