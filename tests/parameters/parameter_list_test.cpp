// The raw parameter list: lengths, paired replies, banks, slaves and the writes of changes.
#include <algorithm>

#include "scripted_test.h"

using namespace kvtest;

namespace {

// The command that reads one register of a bank.
Cmd E0(uint8_t bank, uint8_t reg) {
    return {0xE0, bank, reg, 0, 0};
}
// The lock pair that surrounds the writes when the controller is not of the earlier generation,
// which uses F7 instead.
const Cmd kLockOn{0xF6, 0, 0x9F, 0, 1}, kLockOff{0xF6, 0, 0x9F, 0, 0};

// Simulates the controller count and the scanning state that decide how a list is read. The
// register contents themselves come from the scripted device.
class ParameterList : public ScriptedTest {
  protected:
    int controllers = 1;
    bool scanning = true;

    void SetUp() override {
        ScriptedTest::SetUp();
        // The script captures the fixture and looks at both members on each command, so a test can
        // change them between calls without installing a new script.
        dev.script = [this](const Cmd& c) -> std::optional<Cmd> {
            if (c[0] == 0xEF) return Cmd{0xEF, uint8_t(controllers), 0, 0, 0};
            if (c[0] == 0xE0 && c[1] == 0 && c[2] == 0xF0)
                return Cmd{0xE0, 0, 0, 0, uint8_t(scanning ? 1 : 0)};
            return std::nullopt;
        };
    }
    // Every read of registers 0..15 returns the register and the next one (0xA0 + n).
    void pairEveryRead() {
        // This replaces the script from SetUp, so it has to answer the controller count itself,
        // fixed at one. Reading register 2, for example, returns 0xA2 in the last byte and 0xA3 in
        // the byte before it.
        dev.script = [](const Cmd& c) -> std::optional<Cmd> {
            if (c[0] == 0xE0 && c[2] < 0x10)
                return Cmd{0xE0, 1, 0, uint8_t(0xA1 + c[2]), uint8_t(0xA0 + c[2])};
            if (c[0] == 0xEF) return Cmd{0xEF, 1, 0, 0, 0};
            return std::nullopt;
        };
    }
    // Register 0xFB: the four lengths.
    void lengths(uint8_t a, uint8_t b, uint8_t c, uint8_t s) { dev.reg4(0xFB, {c, s, b, a}); }
    // Bank-0 registers hold their own number plus base.
    void fill(uint8_t bank, int first, int count, int base) {
        for (int i = 0; i < count; ++i) dev.reg(uint8_t(first + i), uint8_t(base + i), bank);
    }
    static std::vector<uint8_t> bytes(const uint8_t* p, size_t n) {
        // A null block becomes an empty vector, so a missing block fails the comparison instead of
        // crashing the test.
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>{};
    }
};

TEST_F(ParameterList, SingleControllerReadsThreeBlocks) {
    lengths(4, 2, 3, 8);
    // The three blocks start at registers 0x00, 0x40 and 0x80 of bank 0.
    fill(0, 0x00, 4, 0x10);
    fill(0, 0x40, 2, 0x20);
    fill(0, 0x80, 3, 0x30);
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_EQ(l.lenA, 4);
    EXPECT_EQ(l.lenB, 2);
    EXPECT_EQ(l.lenC, 3);
    EXPECT_EQ(l.lenS, 8);
    EXPECT_EQ(bytes(l.blockA, 4), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(bytes(l.blockB, 2), (std::vector<uint8_t>{0x20, 0x21}));
    EXPECT_EQ(bytes(l.blockC, 3), (std::vector<uint8_t>{0x30, 0x31, 0x32}));
    for (auto* s : l.slaveBlocks) EXPECT_EQ(s, nullptr);
    // No slaves: the scanning state is left alone and nothing is routed.
    EXPECT_EQ(std::count(dev.sent.begin(), dev.sent.end(), E0(0, 0xF0)), 0);
    EXPECT_TRUE(dev.sentWith(0xF0).empty());
    EXPECT_TRUE(dev.sentWith(0xF4).empty());
}

TEST_F(ParameterList, DefaultLengthsWhenRegisterFBCannotBeRead) {
    // Without the length register the Get falls back to 64, 16, 16 and 32 bytes.
    dev.rejectedRegisters.insert({0, 0xFB});
    controllers = 2;
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_EQ((std::vector<int>{l.lenA, l.lenB, l.lenC, l.lenS}),
              (std::vector<int>{64, 16, 16, 32}));
    ASSERT_NE(l.slaveBlocks[0], nullptr);

    // This is the first register of block C. Its rejection is taken as a missing block, with
    // length 0 and a null pointer, and the Get still succeeds.
    dev.rejectedRegisters.insert({0, 0x80});
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_EQ((std::vector<int>{l.lenA, l.lenB, l.lenC, l.lenS}),
              (std::vector<int>{64, 16, 0, 32}));
    EXPECT_EQ(l.blockC, nullptr);
}

TEST_F(ParameterList, PairedRepliesFillTwoBytes) {
    lengths(4, 0, 0, 0);
    pairEveryRead();
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_EQ(bytes(l.blockA, 4), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
    // Two reads cover four bytes: register 0 also brings 1, and register 2 also brings 3. Blocks
    // of length 0 cause no read at all.
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{{0xEF, 0, 0, 0, 0}, E0(0, 0xFB), E0(0, 0), E0(0, 2)}));
}

TEST_F(ParameterList, PairedReplyOnTheLastByteStaysInsideTheBlock) {
    lengths(3, 0, 0, 0);
    pairEveryRead();
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_EQ(l.lenA, 3);
    EXPECT_EQ(bytes(l.blockA, 3), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2}));
    // The reply for register 2 also carries 0xA3 for register 3, which lies past the end of a
    // three-byte block and is dropped.
    EXPECT_EQ(dev.sentWith(0xE0).back(), E0(0, 2));
}

TEST_F(ParameterList, ExtendedBanks) {
    // With these features each block has a bank of its own, 0x80, 0x90 and 0xA0, and its registers
    // count from 0. The edited byte 1 of block C is therefore register 0x01 of bank 0xA0 rather
    // than 0x81 of bank 0.
    configure(1, 120, {0x82, 0, 0x80});
    lengths(2, 2, 2, 2);
    controllers = 2;
    fill(0x80, 0, 2, 0x10);
    fill(0x90, 0, 2, 0x20);
    fill(0xA0, 0, 2, 0x30);
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_EQ(bytes(l.blockB, 2), (std::vector<uint8_t>{0x20, 0x21}));
    EXPECT_EQ(bytes(l.blockC, 2), (std::vector<uint8_t>{0x30, 0x31}));
    EXPECT_EQ(bytes(l.slaveBlocks[0], 2), (std::vector<uint8_t>{0x10, 0x11}));  // block-A registers
    l.blockC[1] = 0x99;
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0xA0, 0x01, 0, 0x99}}));
}

TEST_F(ParameterList, SlavesPauseScanningAndAreRouted) {
    lengths(1, 1, 1, 2);
    controllers = 3;
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    // Scanning stops before the first block is read and resumes at the very end. A slave is read
    // through the same register numbers as block A, so F4 has to select it first, and the last F4
    // returns to the master before scanning resumes.
    const std::vector<Cmd> expected = {{0xEF, 0, 0, 0, 0}, E0(0, 0xF0),        {0xF0, 0, 0, 0, 0},
                                       E0(0, 0xFB),        E0(0, 0x00),        E0(0, 0x40),
                                       E0(0, 0x80),        {0xF4, 0, 0, 0, 1}, E0(0, 0),
                                       E0(0, 1),           {0xF4, 0, 1, 0, 1}, E0(0, 0),
                                       E0(0, 1),           {0xF4, 0, 0, 0, 0}, {0xF1, 0, 0, 0, 0}};
    EXPECT_EQ(dev.sent, expected);
    EXPECT_EQ(clock.sleeps, (std::vector<int>{50, 50}));
    EXPECT_NE(l.slaveBlocks[1], nullptr);
    EXPECT_EQ(l.slaveBlocks[2], nullptr);

    // Scanning already off: it stays off.
    scanning = false;
    dev.sent.clear();
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    EXPECT_TRUE(dev.sentWith(0xF0).empty());
    EXPECT_TRUE(dev.sentWith(0xF1).empty());
}

TEST_F(ParameterList, MoreThanFiveControllersReadsFourSlaves) {
    lengths(1, 0, 0, 1);
    controllers = 9;
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    for (auto* s : l.slaveBlocks) EXPECT_NE(s, nullptr);
    // Nine controllers would mean eight slaves, but the list has room for four.
    EXPECT_EQ(dev.sentWith(0xF4).size(), 5u);  // four slaves, then back to the master
}

TEST_F(ParameterList, SetRightAfterGetSendsOnlyLockAndUnlock) {
    lengths(4, 2, 2, 2);
    fill(0, 0, 4, 1);
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    // The Set asks for the controller count again but reads no registers: it compares the blocks
    // with the contents remembered from the Get.
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{{0xEF, 0, 0, 0, 0}, kLockOn, kLockOff}));

    // With a slave: the routing (and the scanning switch) as well.
    controllers = 2;
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    // The scanning pause encloses the lock, and the lock encloses the routing. The slave is
    // selected even though it has no changes.
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{{0xEF, 0, 0, 0, 0},
                                          E0(0, 0xF0),
                                          {0xF0, 0, 0, 0, 0},
                                          kLockOn,
                                          {0xF4, 0, 0, 0, 1},
                                          {0xF4, 0, 0, 0, 0},
                                          kLockOff,
                                          {0xF1, 0, 0, 0, 0}}));
}

TEST_F(ParameterList, SetWritesChangedBytesOnce) {
    lengths(4, 2, 0, 2);
    controllers = 2;
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    l.blockA[3] = 7;
    l.blockB[0] = 8;
    l.slaveBlocks[0][1] = 9;
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    EXPECT_EQ(
        dev.sentWith(0xE1),
        (std::vector<Cmd>{{0xE1, 0, 0x03, 0, 7}, {0xE1, 0, 0x40, 0, 8}, {0xE1, 0, 0x01, 0, 9}}));
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    // The first Set updated the remembered contents, so the same list no longer holds any changes.
    EXPECT_TRUE(dev.sentWith(0xE1).empty());

    // Earlier generation: its own lock.
    configure(0, 0);
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    l.blockA[0] = 5;
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    EXPECT_EQ(dev.sentWith(0xF7), (std::vector<Cmd>{{0xF7, 0, 0, 0, 1}, {0xF7, 0, 0, 0, 0}}));
}

// Without an earlier Get there is nothing to compare with, so the call fails before sending
// anything, even though the list itself is filled in.
TEST_F(ParameterList, SetBeforeAnyGetWritesNothing) {
    uint8_t a[4] = {1, 2, 3, 4};
    KVParameterList l{};
    l.lenA = 4;
    l.blockA = a;
    EXPECT_EQ(SetParameterList(kHandle, &l), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(ParameterList, LongerLengthsThanTheLastReadAreCut) {
    lengths(2, 0, 0, 0);
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    uint8_t bigger[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // The copy points to a buffer of the caller, which the Set accepts in place of the block that
    // the Get returned. Two bytes are known from the Get, so two of the eight are compared and
    // written.
    KVParameterList edited = l;
    edited.lenA = 8;
    edited.blockA = bigger;
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &edited), 1);
    EXPECT_EQ(dev.sentWith(0xE1).size(), 2u);
}

TEST_F(ParameterList, LengthsBeyondTheRegisterSpaceAreCut) {
    lengths(255, 255, 255, 255);
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    // Block A starts at register 0, so 255 bytes still fit. Block B has 0x100 - 0x40 = 0xC0
    // registers left and block C has 0x80, so neither runs past 0xFF.
    EXPECT_EQ(l.lenA, 255);
    EXPECT_EQ(l.lenB, 0xC0);  // registers 0x40..0xFF
    EXPECT_EQ(l.lenC, 0x80);  // registers 0x80..0xFF
    EXPECT_EQ(dev.sentWith(0xE0).back(), E0(0, 0xFF));
}

TEST_F(ParameterList, FailedReadKeepsTheEarlierList) {
    lengths(2, 2, 0, 0);
    fill(0, 0, 2, 0x10);
    KVParameterList l{};
    ASSERT_EQ(GetParameterList(kHandle, &l), 1);
    uint8_t* before = l.blockA;
    // The second byte of block B, so the Get fails partway, after block A has already been read
    // again.
    dev.rejectedRegisters.insert({0, 0x41});
    KVParameterList again = l;
    EXPECT_EQ(GetParameterList(kHandle, &again), 0);
    // The caller's structure keeps its pointer, and the block it points to must still be valid
    // with its old contents.
    EXPECT_EQ(again.blockA, before);
    EXPECT_EQ(bytes(l.blockA, 2), (std::vector<uint8_t>{0x10, 0x11}));
    // The known contents are still those of the last complete read.
    l.blockA[0] = 0x10;
    dev.sent.clear();
    ASSERT_EQ(SetParameterList(kHandle, &l), 1);
    EXPECT_TRUE(dev.sentWith(0xE1).empty());
}

}  // namespace
