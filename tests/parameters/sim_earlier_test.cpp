// Earlier-generation groups on the simulated controller: registers and E6 items into the
// group records, and back.
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "sim_support.h"

using namespace kvtest;

namespace {

// Runs the group calls against a controller without the item protocol, where record values are
// converted from registers and other commands. SetUp reads the general info first, because the
// tests pass its group mask to nearly every getter. After a write, the tests look at the
// simulator's registers through reg() as well as reading the records back.
class SimEarlier : public SimTest {
  protected:
    KVGeneralInfo general{};

    // Finger feature, water with levels (limit 3), no item protocol.
    void SetUp() override {
        start("features = 0x0b 0 0 0x18 0 0 0 0\nslaves = 0");
        general.size = sizeof general;
        ASSERT_EQ(GetParameterGeneralInfo(h, &general), 1);
    }
    // Returns the last of the register's four bytes, the one an E1 command sets: after 0x20 is
    // sent to register 0x40, reg(0x40) is 0x20.
    uint8_t reg(uint8_t r) { return device->master().state<kvsim::RegisterFile>().values[r][3]; }
};

TEST_F(SimEarlier, GroupsFromRegisters) {
    // Bits 0 to 3 and 6 to 8: finger (3), water (6), anti-noise (7) and coordinate (8) are there,
    // misc (12) is not.
    EXPECT_EQ(general.groupMask, 0x01CF);
    EXPECT_EQ(kv::state().slotOf(h)->itemProtocol, 0);

    KVFinger f = stamped<KVFinger>();
    ASSERT_EQ(GetParameterFinger(h, general.groupMask, &f), 1);
    EXPECT_EQ(f.item0.value, 6);  // 8 / 2 + 2
    EXPECT_EQ(f.item0.upperLimit, 7);
    EXPECT_EQ(f.item1.value, 1);
    EXPECT_EQ(f.item1.upperLimit, 5);
    EXPECT_EQ(f.threshold, 30);
    EXPECT_EQ(f.thresholdB, 40);

    KVWater w = stamped<KVWater>();
    ASSERT_EQ(GetParameterWater(h, general.groupMask, &w), 1);
    EXPECT_EQ(w.item0.upperLimit, 3);
    EXPECT_EQ(w.item0.value, 1);
    EXPECT_EQ(w.item2.value, 100);

    KVAntiNoise a = stamped<KVAntiNoise>();
    ASSERT_EQ(GetParameterAntiNoise(h, general.groupMask, &a), 1);
    EXPECT_EQ(a.item0.value, 4);
    EXPECT_EQ(a.item0.defaultValue, 3);
    EXPECT_EQ(a.item0.upperLimit, 10);

    KVCoordinate c = stamped<KVCoordinate>();
    ASSERT_EQ(GetParameterCoordinate(h, general.groupMask, &c), 1);
    EXPECT_EQ(c.item11.value, 3);
    EXPECT_EQ(c.item9.value, 1);
    EXPECT_EQ(c.item10.value, 1);
    EXPECT_EQ(c.item12.value, 10);

    KVPanel p = stamped<KVPanel>();
    ASSERT_EQ(GetParameterPanel(h, general.groupMask, &p), 1);
    EXPECT_EQ(p.item0.upperLimit, 40);
    EXPECT_EQ(p.item1.upperLimit, 30);
    EXPECT_EQ(p.sensorLines, 4096);  // E5 page 0: the touch coordinate range

    KVHostInterface hi = stamped<KVHostInterface>();
    ASSERT_EQ(GetParameterHostInterface(h, general.groupMask, &hi), 1);
    EXPECT_EQ(hi.item0.value, 1);

    KVMisc m = stamped<KVMisc>();
    // The wide mask asks for misc although general.groupMask lacks bit 12. The call still returns
    // 1, so only present = 0 tells that the record was not filled.
    ASSERT_EQ(GetParameterMisc(h, 0x7FFF, &m), 1);
    EXPECT_EQ(m.header.present, 0u);
}

TEST_F(SimEarlier, WritesReachTheRegistersAndReadBack) {
    KVFinger f = stamped<KVFinger>();
    KVWater w = stamped<KVWater>();
    KVAntiNoise a = stamped<KVAntiNoise>();
    KVCoordinate c = stamped<KVCoordinate>();
    // Reading before editing gives each record the controller's own values, so a Set differs from
    // them only in the item changed below.
    ASSERT_EQ(GetParameterFinger(h, general.groupMask, &f), 1);
    ASSERT_EQ(GetParameterWater(h, general.groupMask, &w), 1);
    ASSERT_EQ(GetParameterAntiNoise(h, general.groupMask, &a), 1);
    ASSERT_EQ(GetParameterCoordinate(h, general.groupMask, &c), 1);
    f.item0.value = 5;
    w.item0.value = 0;
    a.item0.value = 8;
    c.item11.value = 1;

    ASSERT_EQ(ParameterUpdateLock(h, 1), 1);
    EXPECT_TRUE(device->master().state<kvsim::EarlierParameters>().locked);
    ASSERT_EQ(SetParameterFinger(h, &f), 1);
    ASSERT_EQ(SetParameterWater(h, &w), 1);
    ASSERT_EQ(SetParameterAntiNoise(h, &a), 1);
    ASSERT_EQ(SetParameterCoordinate(h, &c), 1);
    ASSERT_EQ(ParameterUpdateLock(h, 0), 1);
    // Starting from 0 proves that the 15 comes from the call.
    uint8_t status = 0;
    ASSERT_EQ(FlushParameter(h, &status), 1);
    EXPECT_EQ(status, 15);
    EXPECT_EQ(device->master().state<kvsim::EarlierParameters>().flushes, 1);
    EXPECT_EQ(reg(0x44), 1);  // 5 - (7 + 1) / 2
    // The two checks on register 0x43 ignore bits 3 to 6, so 0x86 and 0xFE would both pass.
    EXPECT_EQ(reg(0x43) & 0x80, 0x80);
    EXPECT_EQ(reg(0x43) & 7, 6);  // choice 1

    resetAndReopen();
    // These reads overwrite the edited records, so the values compared below come from the
    // controller after its reset.
    ASSERT_EQ(GetParameterFinger(h, general.groupMask, &f), 1);
    ASSERT_EQ(GetParameterWater(h, general.groupMask, &w), 1);
    ASSERT_EQ(GetParameterAntiNoise(h, general.groupMask, &a), 1);
    ASSERT_EQ(GetParameterCoordinate(h, general.groupMask, &c), 1);
    EXPECT_EQ(f.item0.value, 5);
    EXPECT_EQ(w.item0.value, 0);
    EXPECT_EQ(a.item0.value, 8);
    EXPECT_EQ(c.item11.value, 1);

    // Clearing the log drops the traffic of the reads and earlier writes. Both records are
    // unchanged since they were read, so neither Set may send a write.
    sim->clearLog();
    ASSERT_EQ(SetParameterFinger(h, &f), 1);
    ASSERT_EQ(SetParameterAntiNoise(h, &a), 1);
    EXPECT_TRUE(sentWith(0xE1).empty());
    EXPECT_TRUE(sentWith(0xE6).empty());
}

TEST_F(SimEarlier, ReloadDefaultsKeepsInterfaceAndPins) {
    KVFinger f = stamped<KVFinger>();
    ASSERT_EQ(GetParameterFinger(h, general.groupMask, &f), 1);
    f.item0.value = 7;
    // This write is accepted without ParameterUpdateLock, unlike on the current generation.
    ASSERT_EQ(SetParameterFinger(h, &f), 1);
    // Sets register 0x40 directly, past the group calls, to a value that the reload has to
    // preserve.
    uint8_t command[5] = {0xE1, 0, 0x40, 0, 0x20}, reply[5];
    ASSERT_EQ(SendCmd(h, command, reply), 1);

    ASSERT_EQ(ReloadDefaultParameter(h), 1);
    EXPECT_EQ(device->master().state<kvsim::EarlierParameters>().reloads, 1);
    EXPECT_EQ(reg(0x40), 0x20);  // saved before and written back after the reload
    ASSERT_EQ(GetParameterFinger(h, general.groupMask, &f), 1);
    // 6 is the value that GroupsFromRegisters reads before any write, so the edit to 7 is gone.
    EXPECT_EQ(f.item0.value, 6);
}

}  // namespace
