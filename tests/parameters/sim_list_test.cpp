// The raw parameter list against the simulated controller: a master and a slave, normal
// and extended banks, paired reads.
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "sim_support.h"

using namespace kvtest;

namespace {

class SimList : public SimTest {};

TEST_F(SimList, MasterAndSlaveRoundTrip) {
    // The last byte of register 0xfb is the length of block A and the second the length read from
    // the slave, so 4 4 4 8 gives lenA 8 and lenS 4.
    start("reg.0xfb = 4 4 4 8\nreg.0x02 = 0 0 0 0x12\nslave1.reg.0x03 = 0 0 0 0x34");
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(h, &l), 1);
    EXPECT_EQ(l.lenA, 8);
    EXPECT_EQ(l.lenS, 4);
    EXPECT_EQ(l.blockA[2], 0x12);
    ASSERT_NE(l.slaveBlocks[0], nullptr);
    EXPECT_EQ(l.slaveBlocks[0][3], 0x34);
    EXPECT_EQ(device->routed(), 0);

    l.blockA[5] = 0x56;
    l.slaveBlocks[0][1] = 0x78;
    ASSERT_EQ(SetParameterList(h, &l), 1);
    // A list byte lands in the last of the register's four bytes, the same place where start() put
    // 0x12.
    EXPECT_EQ(device->master().state<kvsim::RegisterFile>().values[0x05][3], 0x56);
    EXPECT_EQ(device->unit(1).state<kvsim::RegisterFile>().values[0x01][3], 0x78);
    EXPECT_TRUE(device->master().state<kvsim::ScanState>().scanning);

    // A second, zeroed list makes sure that the values come from the device and not from what l
    // still holds.
    KVParameterList again{};
    ASSERT_EQ(GetParameterList(h, &again), 1);
    EXPECT_EQ(again.blockA[5], 0x56);
    EXPECT_EQ(again.slaveBlocks[0][1], 0x78);
}

TEST_F(SimList, ExtendedBanksWithPairedReads) {
    start(
        "features = 0x82 0 0x80 0 0x10 0 0 0\nslaves = 0\nparam.paired_reads = 1\n"
        "reg.0xfb = 2 0 3 5\nbank.0x80.0x04 = 0x44\nbank.0xa0.0x01 = 0xa1");
    KVParameterList l{};
    // Drops whatever was sent while the device was opened, so that the comparison below sees only
    // the reads of GetParameterList.
    sim->clearLog();
    ASSERT_EQ(GetParameterList(h, &l), 1);
    // Index 4 comes from the third pair read, which starts at register 4 of bank 0x80.
    EXPECT_EQ(l.blockA[4], 0x44);
    EXPECT_EQ(l.blockC[1], 0xA1);
    // Block A of 5 bytes: registers 0, 2, 4 (the last pair's second byte is dropped).
    EXPECT_EQ(sentWith(0xE0), (std::vector<Bytes5>{{0xE0, 0, 0xFB, 0, 0},
                                                   {0xE0, 0x80, 0, 0, 0},
                                                   {0xE0, 0x80, 2, 0, 0},
                                                   {0xE0, 0x80, 4, 0, 0},
                                                   {0xE0, 0x90, 0, 0, 0},
                                                   {0xE0, 0x90, 2, 0, 0},
                                                   {0xE0, 0xA0, 0, 0, 0}}));
}

}  // namespace
