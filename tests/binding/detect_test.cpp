// Detection as the program and the engines run it: HID first, then the driver, then the
// first serial controller reported; and the flags derived from what was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/device_access.h"
#include "kvsim/config.h"
#include "linked_entry_points.h"
#include "simulated_library.h"

namespace kvtest {
namespace {

// Runs detectDevice against the simulated library, with its waits charged to the virtual clock.
// The session outlives a detect() call, so a second call meets the handle left by the first.
struct Detection : ::testing::Test, SimulatedLibrary {
    bool detect() {
        return kv::binding::detectDevice(session.access(api),
                                         [this](int ms) { clock.sleepMs(ms); });
    }
    kv::binding::EntryPoints api = linkedEntryPoints();
    kv::binding::DeviceHoldings session;
};

TEST_F(Detection, NothingAttached) {
    EXPECT_FALSE(detect());
    EXPECT_EQ(session.handle, KV_NO_DEVICE);
}

TEST_F(Detection, HidBeforeSerial) {
    // The serial controller is attached first, so the HID one cannot win by order of attachment.
    sim->addSerial({.path = "/dev/ttySIM0"});
    sim->addHid({.path = "/dev/hidraw2"});
    ASSERT_TRUE(detect());
    EXPECT_EQ(session.type, KV_DEVICE_HID);
    ASSERT_TRUE(kv::binding::readDevice(session.access(api)));
    kv::binding::deriveFlags(session, session.info);
    EXPECT_TRUE(session.usbAttached);
    EXPECT_FALSE(session.serial);
    EXPECT_FALSE(session.lyra);
    EXPECT_EQ(session.info.product, 3500);
}

TEST_F(Detection, FirstSerialControllerIsOpenedAndDetectionClosesTheOldDevice) {
    sim->addSerial({.path = "/dev/ttySIM0"});
    sim->addSerial({.path = "/dev/ttySIM1"});
    ASSERT_TRUE(detect());
    EXPECT_EQ(session.type, KV_DEVICE_SERIAL);
    EXPECT_EQ(session.portIndex, 0);
    const KVHandle first = session.handle;
    // Taken after the first detection, so the difference below counts only the sleeps of the
    // second, on the virtual clock.
    const uint64_t before = clock.sleptMs();
    ASSERT_TRUE(detect());
    EXPECT_GE(clock.sleptMs() - before, 10u);
    // The first handle was closed; the same port opened again.
    uint8_t command[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    // A new handle value lets the stale one be told apart: SendCmd must answer 0 for the closed
    // handle and 1 for the reopened port.
    EXPECT_NE(first, session.handle);
    EXPECT_EQ(api.SendCmd(first, command, reply), 0);
    EXPECT_EQ(api.SendCmd(session.handle, command, reply), 1);
    ASSERT_TRUE(kv::binding::readDevice(session.access(api)));
    kv::binding::deriveFlags(session, session.info);
    EXPECT_TRUE(session.serial);
    EXPECT_FALSE(session.usbAttached);
}

TEST_F(Detection, LyraProductSetsTheLyraFlag) {
    sim->addHid({.path = "/dev/hidraw0"}, kvsim::Config::parse("series = lyra").value());
    ASSERT_TRUE(detect());
    ASSERT_TRUE(kv::binding::readDevice(session.access(api)));
    kv::binding::deriveFlags(session, session.info);
    EXPECT_TRUE(session.lyra);
}

// A library table of our own for what the simulated one never does: a serial controller
// that is reported but cannot be opened, and exports that are missing.
struct Scripted {
    std::vector<std::string> reported;  // device paths EnumerateRSDevices reports, in order
    std::string openable;               // the one path OpenDevice opens
    std::vector<std::string> opened;    // paths OpenDevice was asked for
    int slept = 0;
};
// Library entries are plain functions without a context argument, so enumerateScripted and
// openScripted reach their test's data through this pointer. It is set only between SetUp and
// TearDown.
Scripted* script = nullptr;

int findNothing(KVHandle*, char*, int*) {
    return 0;
}
int enumerateScripted(KVEnumCallback callback) {
    // Starting at 3 keeps a reported port apart from a position in the list: the first path gets
    // 3, the second 4.
    int port = 3;
    for (const std::string& path : script->reported) callback(path.c_str(), "KV3500", port++);
    return 1;
}
int openScripted(const char* path, KVHandle* handle) {
    // Recorded before the check, so refused paths are listed too. On refusal the handle is left as
    // the caller set it.
    script->opened.push_back(path);
    if (path != script->openable) return 0;
    *handle = 7;
    return 1;
}
int serialType(KVHandle, int* type) {
    *type = KV_DEVICE_SERIAL;
    return 1;
}

struct ScriptedDetection : ::testing::Test {
    void SetUp() override { script = &s; }
    void TearDown() override { script = nullptr; }
    bool detect() {
        return kv::binding::detectDevice(session.access(api), [this](int ms) { s.slept += ms; });
    }
    Scripted s;
    kv::binding::EntryPoints api = [] {
        kv::binding::EntryPoints e;
        e.FindHidDevice = findNothing;
        e.FindKVDevice = findNothing;
        e.EnumerateRSDevices = enumerateScripted;
        e.OpenDevice = openScripted;
        e.GetDeviceType = serialType;
        return e;
    }();
    kv::binding::DeviceHoldings session;
};

// /dev/ttyA is reported with port 3 and its open is refused; /dev/ttyB with port 4 would open but
// is never asked for. The port index stays at 3 after the failure, so it does not tell whether a
// device is held; the handle does.
TEST_F(ScriptedDetection, OnlyTheFirstSerialControllerReportedIsTried) {
    s.reported = {"/dev/ttyA", "/dev/ttyB"};
    s.openable = "/dev/ttyB";
    EXPECT_FALSE(detect());
    EXPECT_EQ(session.handle, KV_NO_DEVICE);
    EXPECT_EQ(s.opened, std::vector<std::string>{"/dev/ttyA"});
    EXPECT_EQ(session.portIndex, 3);
    EXPECT_EQ(s.slept, 10);
}

TEST_F(ScriptedDetection, MissingFindersFindNothingAndSerialStillCounts) {
    api.FindHidDevice = nullptr;
    api.FindKVDevice = nullptr;
    s.reported = {"/dev/ttyA"};
    s.openable = "/dev/ttyA";
    ASSERT_TRUE(detect());
    EXPECT_EQ(session.handle, 7);
    EXPECT_EQ(session.type, KV_DEVICE_SERIAL);
    EXPECT_EQ(session.model, "KV3500");
}

// The 10 ms seen in the test with a refused port is absent here, so that wait belongs to the
// serial path, not to every detection.
TEST_F(ScriptedDetection, WithoutSerialEnumerationNothingIsFoundAndNothingWaits) {
    api.EnumerateRSDevices = nullptr;
    EXPECT_FALSE(detect());
    EXPECT_EQ(session.handle, KV_NO_DEVICE);
    EXPECT_EQ(s.slept, 0);
}

}  // namespace
}  // namespace kvtest
