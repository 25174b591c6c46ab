// Detection as the program and the engines run it: HID first, then the driver, then the
// first serial controller; and the flags derived from what was read.
#include "binding/detect.h"

#include <gtest/gtest.h>

#include "kvsim/config.h"
#include "linked_entry_points.h"
#include "simulated_library.h"

namespace kvtest {
namespace {

struct Detection : ::testing::Test, SimulatedLibrary {
    bool detect() {
        return kv::binding::detectDevice(api, session, [this](int ms) { clock.sleepMs(ms); });
    }
    kv::binding::EntryPoints api = linkedEntryPoints();
    kv::binding::DeviceSession session;
};

TEST_F(Detection, NothingAttached) {
    EXPECT_FALSE(detect());
    EXPECT_EQ(session.handle, KV_NO_DEVICE);
}

TEST_F(Detection, HidBeforeSerial) {
    sim->addSerial({.path = "/dev/ttySIM0"});
    sim->addHid({.path = "/dev/hidraw2"});
    ASSERT_TRUE(detect());
    EXPECT_EQ(session.type, KV_DEVICE_HID);
    ASSERT_TRUE(kv::binding::readDevice(api, session));
    kv::binding::deriveFlags(session);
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
    const uint64_t before = clock.sleptMs();
    ASSERT_TRUE(detect());
    EXPECT_GE(clock.sleptMs() - before, 10u);
    // The first handle was closed; the same port opened again.
    uint8_t command[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    EXPECT_NE(first, session.handle);
    EXPECT_EQ(api.SendCmd(first, command, reply), 0);
    EXPECT_EQ(api.SendCmd(session.handle, command, reply), 1);
    ASSERT_TRUE(kv::binding::readDevice(api, session));
    kv::binding::deriveFlags(session);
    EXPECT_TRUE(session.serial);
    EXPECT_FALSE(session.usbAttached);
}

TEST_F(Detection, LyraProductSetsTheLyraFlag) {
    sim->addHid({.path = "/dev/hidraw0"}, kvsim::Config::parse("series = lyra").value());
    ASSERT_TRUE(detect());
    ASSERT_TRUE(kv::binding::readDevice(api, session));
    kv::binding::deriveFlags(session);
    EXPECT_TRUE(session.lyra);
}

}  // namespace
}  // namespace kvtest
