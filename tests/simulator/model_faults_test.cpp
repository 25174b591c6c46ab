// Faults injected into the controller model.
#include <gtest/gtest.h>

#include "kvsim/virtual_clock.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

using test::ask;

// Sets fault switches on a controller and checks how they change its replies, and for how long.
// Counted faults wear off after the given number of commands, replies or reads, while a rejected
// opcode stays rejected. Commands go in with submit() and come out with readReply(), either
// through ask() or separately where the moment of reading matters.
constexpr Bytes5 kIdentify{0xEE, 0, 0, 0, 0};
constexpr Bytes5 kIdentified{0xEE, 0xAC, 0x0D, 0x01, 0x00};

TEST(Faults, RejectNextCommands) {
    Controller device;
    // Counts commands of whatever opcode: two are refused, the third is answered.
    device.faults().rejectNext = 2;
    EXPECT_EQ(ask(device, kIdentify), (Bytes5{0xAA, 0, 0, 0, 0}));
    EXPECT_EQ(ask(device, {0xED, 0, 0, 0, 0}), (Bytes5{0xAA, 0, 0, 0, 0}));
    EXPECT_EQ(ask(device, kIdentify), kIdentified);
}

TEST(Faults, RejectOneOpcode) {
    Controller device;
    device.faults().rejectOpcodes = {0xE0};
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xAA, 0, 0xF0, 0, 0}));
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF4, 0, 0}), (Bytes5{0xAA, 0, 0xF4, 0, 0}));
    EXPECT_EQ(ask(device, kIdentify), kIdentified);
}

TEST(Faults, LostReplyStillCarriesTheCommandOut) {
    Controller device;
    device.faults().loseNext = 1;
    EXPECT_EQ(ask(device, {0xF0, 0, 0, 0, 0}), std::nullopt);
    // Last byte 0x02 means scanning is off, so the command whose reply was lost did take effect.
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x02}));
}

TEST(Faults, SlowByReads) {
    Controller device;
    device.faults().slowReads = 3;
    device.submit(kIdentify);
    // Each empty read uses up one count, so the fourth read gets the reply.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(device.readReply(), std::nullopt) << i;
    EXPECT_EQ(device.readReply(), kIdentified);
    EXPECT_EQ(device.readReply(), kIdentified);  // stays readable
}

TEST(Faults, SlowByTime) {
    VirtualClock clock;
    Controller device(Config{}, Link::Hid, &clock);
    device.faults().slowMs = 20;
    device.submit(kIdentify);
    clock.advance(19);
    EXPECT_EQ(device.readReply(), std::nullopt);
    clock.advance(1);
    EXPECT_EQ(device.readReply(), kIdentified);
}

TEST(Faults, CorruptCheckIsTakenOncePerReply) {
    Controller device;
    device.faults().corruptCheckNext = 1;
    device.submit(kIdentify);
    EXPECT_TRUE(device.takeCorruptCheck());
    // Asking clears the mark, and the next reply does not set it again.
    EXPECT_FALSE(device.takeCorruptCheck());
    device.submit(kIdentify);
    EXPECT_FALSE(device.takeCorruptCheck());
}

TEST(Faults, UnplugMakesTheDeviceAbsentUntilPlugged) {
    Controller device;
    uint64_t generation = device.generation();
    device.unplug();
    EXPECT_FALSE(device.present());
    // The generation goes up on leaving, not on returning, so one unplug and replug counts as a
    // single step.
    EXPECT_EQ(device.generation(), generation + 1);
    device.plug();
    EXPECT_TRUE(device.present());
    EXPECT_EQ(device.generation(), generation + 1);
}

}  // namespace
}  // namespace kvsim
