// The item-protocol codec: item reading and writing, and every group's specifics.
#include <cstring>

#include "scripted_test.h"

using namespace kvtest;

namespace {

// Builds the five bytes of an item command. In a read, number 0 asks for the item mask and 16 + n
// for item n, with both last bytes zero. A write uses 0x80 + n and carries a byte value in b4.
Cmd F6(uint8_t g, uint8_t n, uint8_t b3 = 0, uint8_t b4 = 0) {
    return {0xF6, g, n, b3, b4};
}

class CurrentGroups : public ScriptedTest {};

TEST_F(CurrentGroups, GeneralInformationAndParameterVersion) {
    struct Case {
        uint8_t major, minor;
        bool reads19;
    };
    // The combined version is major * 100 + minor, giving 118, 119 and 200. Item 19 is read from
    // 119 on. The third case has minor 0, so looking at the minor number alone would wrongly skip
    // it.
    for (Case c : {Case{1, 18, false}, Case{1, 19, true}, Case{2, 0, true}}) {
        SCOPED_TRACE(c.major * 100 + c.minor);
        dev = {};
        configure(1, 0);
        // The mask arrives low byte first: 0xCF, 0x41 becomes 0x41CF.
        dev.item(0, 0, 0xCF, 0x41);
        dev.item(0, 16, c.major, c.minor);
        dev.item(0, 17, 0xA1, 0xB1);
        dev.item(0, 18, 0xA2, 0xB2);
        dev.item(0, 19, 0xA3, 0xB3);
        KVGeneralInfo g{};
        g.size = sizeof g;
        ASSERT_EQ(GetParameterGeneralInfo(kHandle, &g), 1);
        EXPECT_EQ(g.groupMask, 0x41CF);
        EXPECT_EQ(g.versionMajor, c.major);
        EXPECT_EQ(g.versionMinor, c.minor);
        // Stays 1 even when the controller reports major version 2, so it is not copied from the
        // controller.
        EXPECT_EQ(g.supportedMajor, 1);
        EXPECT_EQ(g.info17a, 0xA1);
        EXPECT_EQ(g.info17b, 0xB1);
        EXPECT_EQ(g.info18a, 0xA2);
        EXPECT_EQ(g.info18b, 0xB2);
        // The record starts zeroed, so an item 19 that was not asked for shows as 0.
        EXPECT_EQ(g.info19a, c.reads19 ? 0xA3 : 0);
        EXPECT_EQ(g.info19b, c.reads19 ? 0xB3 : 0);
        EXPECT_EQ(slot().parameterVersion, c.major * 100 + c.minor);
        // Items 0, 16, 17 and 18 make four commands, and item 19 is the fifth.
        EXPECT_EQ(dev.sent.size(), c.reads19 ? 5u : 4u);
    }
}

TEST_F(CurrentGroups, ClearGroupBitSendsNothingAndClearsSupported) {
    KVFinger f = stamped<KVFinger>();
    // The record looks as if an earlier read had found the group; these stale marks must not
    // survive.
    f.header.present = 8;
    f.item0.supported = 1;
    f.item8.supported = 1;
    // 0x7FF7 has bits 0 to 14 set except bit 3, the finger group. An absent group is no error: the
    // call returns 1 and only clears the marks.
    ASSERT_EQ(GetParameterFinger(kHandle, 0x7FF7, &f), 1);
    EXPECT_EQ(f.header.present, 0u);
    EXPECT_EQ(f.item0.supported, 0u);
    EXPECT_EQ(f.item8.supported, 0u);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(CurrentGroups, ClearMaskBitZeroesTheItemAndReadsOnlyTheOthers) {
    dev.item(9, 0, 0x05, 0x00);  // items 0 and 2
    // An item answers with its upper limit first and its value second, so this is 7 out of at most
    // 30.
    dev.item(9, 16, 30, 7);
    dev.item(9, 18, 40, 9);
    KVPowerSaving p = stamped<KVPowerSaving>();
    // Leftovers of an earlier read, put here to show that an item missing from the mask is zeroed
    // and not just skipped.
    p.item1 = {5, 6, 7, 0, 1};
    ASSERT_EQ(GetParameterPowerSaving(kHandle, 1 << 9, &p), 1);
    EXPECT_EQ(p.header.present, 1u << 9);
    EXPECT_EQ(p.header.itemMask, 0x0005);
    EXPECT_EQ(p.item0.value, 7);
    EXPECT_EQ(p.item0.upperLimit, 30);
    EXPECT_EQ(p.item0.deviceValue, 7);
    EXPECT_EQ(p.item0.supported, 1u);
    EXPECT_EQ(p.item1.value, 0);
    EXPECT_EQ(p.item1.upperLimit, 0);
    EXPECT_EQ(p.item1.deviceValue, 0);
    EXPECT_EQ(p.item1.supported, 0u);
    EXPECT_EQ(p.item2.value, 9);
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{F6(9, 0), F6(9, 16), F6(9, 18)}));
}

TEST_F(CurrentGroups, FingerStoresItemFourAt52AndFiveAt44) {
    dev.item(3, 0, 0xFF, 0x01);
    dev.item(3, 1, 0x33, 0x44);
    // Item i gets the value 10 + i, so a byte found in the record tells which item it came from:
    // 14 is item 4, 15 is item 5.
    for (uint8_t i = 0; i < 9; ++i) dev.item(3, 16 + i, 100, 10 + i);
    KVFinger f = stamped<KVFinger>();
    ASSERT_EQ(GetParameterFinger(kHandle, 1 << 3, &f), 1);
    // Looks at raw offsets because the order of these two items in memory is part of the record
    // layout. Comparing fields by name would not notice if they were swapped.
    uint8_t bytes[sizeof f];
    std::memcpy(bytes, &f, sizeof f);
    EXPECT_EQ(bytes[52], 14);  // item 4
    EXPECT_EQ(bytes[44], 15);  // item 5
    // The two thresholds are stored in reverse order of arrival: the second byte of the answer
    // goes to offset 84 and the first to 85.
    EXPECT_EQ(bytes[84], 0x44);
    EXPECT_EQ(bytes[85], 0x33);
    // The thresholds are read before the items.
    EXPECT_EQ(dev.sent[1], F6(3, 1));
}

TEST_F(CurrentGroups, PairItemsReadTheirDefault) {
    dev.item(7, 0, 0x01, 0x00);
    dev.item(7, 16, 12, 5);
    // A pair item takes a second read at 32 + n, whose last byte is the default; the limit and the
    // value come from 16 + n as usual.
    dev.item(7, 32, 0, 3);
    KVAntiNoise a = stamped<KVAntiNoise>();
    ASSERT_EQ(GetParameterAntiNoise(kHandle, 1 << 7, &a), 1);
    EXPECT_EQ(a.item0.value, 5);
    EXPECT_EQ(a.item0.upperLimit, 12);
    EXPECT_EQ(a.item0.defaultValue, 3);
    EXPECT_EQ(a.item0.deviceValue, 5);
}

TEST_F(CurrentGroups, ShortRecordsLeaveTheirTrailingItemsAlone) {
    struct Case {
        uint32_t size;
        size_t commands;  // mask and item reads
    };
    // Items start at offset 12 and take 8 bytes each. Size 36 therefore holds (36 - 12) / 8 = 3
    // items, 68 holds 7 and 76 holds all 8. Items beyond the given size are not even requested.
    for (Case c : {Case{36, 1 + 3}, Case{68, 1 + 7}, Case{76, 1 + 8}}) {
        SCOPED_TRACE(c.size);
        dev = {};
        dev.item(7, 0, 0xFF, 0x00);
        for (uint8_t i = 0; i < 8; ++i) dev.item(7, 16 + i, 50, i);
        dev.item(7, 32, 0, 1);
        KVAntiNoise a{};
        a.header.size = c.size;
        // A marker that must survive when the size ends at or before offset 68, where item 7
        // begins. Writing there would go past the memory the caller declared.
        a.item7.value = 0xEE;
        ASSERT_EQ(GetParameterAntiNoise(kHandle, 1 << 7, &a), 1);
        EXPECT_EQ(dev.sentWith(0xF6).size(), c.commands + 1);  // + the pair default
        if (c.size <= 68) {
            EXPECT_EQ(a.item7.value, 0xEE);
        }
    }
}

TEST_F(CurrentGroups, HostInterfaceSpecifics) {
    struct Case {
        uint8_t mask, flagsMax, a4, b3;
        uint8_t allowed, flags;
        uint32_t option, present;
    };
    const Case cases[] = {
        // every item: allowed set from the first 0x02 read, flag bits 3 and 2 added
        {0x07, 0x03, 0xC5, 0x20, 0xC5, 0x0D, 0x20, 2},
        // flagsMax without bit 1: only bit 3
        {0x07, 0x01, 0xC5, 0x20, 0xC5, 0x09, 0x20, 2},
        // item 0 missing: allowed set 0x40; item 2 missing: option 0
        {0x02, 0x03, 0x00, 0x20, 0x40, 0x01, 0, 2},
        // nothing supported: the group counts as absent
        {0x00, 0x03, 0x00, 0x20, 0x40, 0x01, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mask));
        dev = {};
        dev.item(1, 0, c.mask, 0);
        dev.item(1, 1, c.flagsMax, 0x01);
        int reads = 0;
        // The same command is sent twice and answered differently, so a counter picks the answer.
        // Returning nullopt leaves the other commands to the items set above.
        dev.script = [&](const Cmd& cmd) -> std::optional<Cmd> {
            if (cmd == F6(1, 2))
                return ++reads == 1 ? Cmd{0xF6, 1, 2, 0x11, c.a4} : Cmd{0xF6, 1, 2, c.b3, 0x22};
            return std::nullopt;
        };
        for (uint8_t i = 0; i < 3; ++i) dev.item(1, 16 + i, 0xFF, i + 1);
        KVHostInterface h = stamped<KVHostInterface>();
        ASSERT_EQ(GetParameterHostInterface(kHandle, 0x7FFF, &h), 1);
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(h.item0.upperLimit, c.allowed);
        // The controller reports 0x01. Adding bits 3 and 2 gives 0x0D in the first case, and bit 3
        // alone gives 0x09 in the second.
        EXPECT_EQ(h.flags, c.flags);
        EXPECT_EQ(h.interfaceOption, c.option);
        // 2 is bit 1, the bit of this group. In the last case it is cleared after the reads,
        // although the caller's mask had it set.
        EXPECT_EQ(h.header.present, c.present);
        // Entries 0 and 1 come from the first answer. Entries 2 and 3 come from the second with
        // its two bytes swapped.
        EXPECT_EQ(h.interfaceInfo[0], 0x11);
        EXPECT_EQ(h.interfaceInfo[1], c.a4);
        EXPECT_EQ(h.interfaceInfo[2], 0x22);
        EXPECT_EQ(h.interfaceInfo[3], c.b3);
    }
}

TEST_F(CurrentGroups, PanelPinCountsByParameterVersion) {
    dev.item(2, 0, 0x00, 0x00);
    dev.item(2, 2, 1, 2);
    dev.item(2, 3, 3, 4);
    dev.item(2, 4, 5, 6);
    dev.item(2, 5, 7, 8);
    dev.item(2, 6, 0x28, 0x00);
    dev.item(2, 7, 0x1E, 0x01);
    // 101 is the lowest version that reads the pin counts as items; 100, further down, uses the
    // panel pages.
    configure(1, 101);
    KVPanel p = stamped<KVPanel>();
    ASSERT_EQ(GetParameterPanel(kHandle, 1 << 2, &p), 1);
    EXPECT_EQ((std::vector<uint8_t>(p.pinCounts, p.pinCounts + 8)),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Both line counts are words sent low byte first: 0x28, 0x00 is 0x0028 and 0x1E, 0x01 is
    // 0x011E.
    EXPECT_EQ(p.sensorLines, 0x28);
    EXPECT_EQ(p.driverLines, 0x11E);
    EXPECT_TRUE(dev.sentWith(0xE5).empty());

    // A line count that cannot be read: both come from panel page 0.
    dev.items.erase({2, 7});
    dev.script = [](const Cmd& c) -> std::optional<Cmd> {
        // The page number is the last byte of the command. Its words are low byte first too, so
        // 0x34, 0x12 gives 0x1234.
        if (c[0] == 0xE5 && c[4] == 0) return Cmd{0xE5, 0x34, 0x12, 0x78, 0x56};
        return std::nullopt;
    };
    ASSERT_EQ(GetParameterPanel(kHandle, 1 << 2, &p), 1);
    // Only the driver count was missing, yet the sensor count is replaced as well: 0x1234 instead
    // of the 0x28 that item 6 still offers. The two counts never come from different sources.
    EXPECT_EQ(p.sensorLines, 0x1234);
    EXPECT_EQ(p.driverLines, 0x5678);

    // Version 100 and below: panel pages and, with a slave, page 2.
    dev.sent.clear();
    configure(1, 100);
    dev.script = [](const Cmd& c) -> std::optional<Cmd> {
        if (c[0] == 0xE5) {
            if (c[4] == 0) return Cmd{0xE5, 0x01, 0x02, 0x03, 0x04};
            if (c[4] == 1) return Cmd{0xE5, 0x11, 0x12, 0x13, 0x40};
            return Cmd{0xE5, 0x21, 0x22, 0x23, 0x24};
        }
        if (c[0] == 0xEF) return Cmd{0xEF, 2, 0, 0, 0};
        return std::nullopt;
    };
    p = stamped<KVPanel>();
    ASSERT_EQ(GetParameterPanel(kHandle, 1 << 2, &p), 1);
    // Page 1 supplies entries 0, 1 and 7. Page 2 supplies entries 2 to 5, its first two bytes
    // swapped, and entry 6 stays 0.
    EXPECT_EQ((std::vector<uint8_t>(p.pinCounts, p.pinCounts + 8)),
              (std::vector<uint8_t>{0x11, 0x12, 0x22, 0x21, 0x23, 0x24, 0, 0x13}));
    EXPECT_EQ(p.sensorLines, 0x0201);
    EXPECT_EQ(p.driverLines, 0x0403);
}

TEST_F(CurrentGroups, WaterInformationWordsByParameterVersion) {
    struct Case {
        int version;
        uint8_t b84, b85, b86, b87;
    };
    const Case cases[] = {
        {101, 0xFF, 0xFF, 0xFF, 0xFF},  // neither read
        {105, 0x62, 0x61, 0xFF, 0xFF},  // F6 06 01 only; 0xFFFF at 86
        {110, 0x62, 0x61, 0xFF, 0x64},  // F6 06 02 read, 86 forced to 0xFF below 116
        {116, 0x62, 0x61, 0x63, 0x64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        dev = {};
        configure(1, c.version);
        dev.item(6, 0, 0, 0);
        // The answer is stored with its bytes swapped: 0x62 goes to offset 84 and 0x61 to offset
        // 85. The second word at 86 and 87 keeps its order.
        dev.item(6, 1, 0x61, 0x62);
        dev.item(6, 2, 0x63, 0x64);
        KVWater w = stamped<KVWater>();
        ASSERT_EQ(GetParameterWater(kHandle, 1 << 6, &w), 1);
        EXPECT_EQ(w.info1a, c.b84);
        EXPECT_EQ(w.info1b, c.b85);
        EXPECT_EQ(w.info2a, c.b86);
        EXPECT_EQ(w.info2b, c.b87);
    }
    // A failed read of a version-dependent word stores 0xFF, and the Get goes on.
    dev = {};
    // Version 120 asks for both words, but neither is set up here, so both reads fail.
    configure(1, 120);
    dev.item(6, 0, 0, 0);
    KVWater w = stamped<KVWater>();
    ASSERT_EQ(GetParameterWater(kHandle, 1 << 6, &w), 1);
    EXPECT_EQ(w.info1a, 0xFF);
    EXPECT_EQ(w.info2b, 0xFF);
}

// 0x0C00 has bits 10 and 11 set, so one mask serves both calls. The word is sent low byte first.
TEST_F(CurrentGroups, ScanGroupsReadTheirInformationWord) {
    for (uint8_t g : {10, 11}) {
        dev.item(g, 0, 0x00, 0x00);
        dev.item(g, 1, 0x34, 0x12);
    }
    KVNormalScan n = stamped<KVNormalScan>();
    KVAbnormalScan a = stamped<KVAbnormalScan>();
    ASSERT_EQ(GetParameterNormalScan(kHandle, 0x0C00, &n), 1);
    ASSERT_EQ(GetParameterAbnormalScan(kHandle, 0x0C00, &a), 1);
    EXPECT_EQ(n.scanInfo, 0x1234);
    EXPECT_EQ(a.scanInfo, 0x1234);
}

// Drive IC records are followed by a guard so that a write past offset 43 shows.
struct GuardedDriveIC {
    KVDriveIC record;
    uint8_t guard[16];
};

TEST_F(CurrentGroups, DriveIcLineCounts) {
    struct Case {
        uint8_t count;
        int pairsRead;
    };
    // Lines come in pairs, so the number of reads is half the count rounded up, at most 8: 5 lines
    // take 3 reads, 15 take 8, and a count of 200 still takes 8.
    for (Case c : {Case{4, 2}, Case{5, 3}, Case{14, 7}, Case{15, 8}, Case{200, 8}}) {
        SCOPED_TRACE(int(c.count));
        dev = {};
        dev.item(13, 0, 0, 0);
        dev.item(13, 1, 0, c.count);
        for (uint8_t k = 0; k < 8; ++k) dev.item(13, 2 + k, 2 * k + 1, 2 * k + 2);
        GuardedDriveIC d{};
        d.record.header.size = sizeof d.record;
        std::memset(d.guard, 0x5A, sizeof d.guard);
        ASSERT_EQ(GetParameterDriveIC(kHandle, 1 << 13, &d.record), 1);
        // The count is stored as reported, even at 200. Code that walks the lines must apply the
        // limit of 15 itself.
        EXPECT_EQ(d.record.count, c.count);
        // Two of the commands are the mask and the count; the rest are pairs.
        EXPECT_EQ(int(dev.sent.size()) - 2, c.pairsRead);
        for (int i = 0; i < 2 * c.pairsRead && i < 15; ++i) EXPECT_EQ(d.record.lines[i], i + 1);
        // The eighth pair brings a sixteenth value, but the record has room for 15 lines. Storing
        // it would hit the guard.
        for (uint8_t g : d.guard) EXPECT_EQ(g, 0x5A);
    }
}

TEST_F(CurrentGroups, DriveIcFailedReads) {
    dev.item(13, 0, 0, 0);
    KVDriveIC d = stamped<KVDriveIC>();
    d.lines[0] = 9;
    ASSERT_EQ(GetParameterDriveIC(kHandle, 1 << 13, &d), 1);
    // 0xFF marks a count that could not be read. It must not be taken for 255 lines, which would
    // start eight pointless reads.
    EXPECT_EQ(d.count, 0xFF);  // no count: no line reads
    EXPECT_EQ(dev.sent.size(), 2u);
    EXPECT_EQ(d.lines[0], 9);

    dev.item(13, 1, 0, 6);
    dev.item(13, 2, 1, 2);
    dev.item(13, 4, 5, 6);  // the second pair cannot be read: left as it was
    d.lines[2] = 0x77;
    ASSERT_EQ(GetParameterDriveIC(kHandle, 1 << 13, &d), 1);
    EXPECT_EQ(d.lines[2], 0x77);
    EXPECT_EQ(d.lines[4], 5);
    EXPECT_EQ(d.lines[5], 6);
}

TEST_F(CurrentGroups, DebugToleratesItemThree) {
    dev.item(14, 0, 0xFF, 0x07);
    dev.item(14, 0x50, 0x01, 0x02);
    // Item 3 is in the mask but gets no answer. Its failed read only marks it as not supported.
    for (uint8_t i = 0; i < 11; ++i)
        if (i != 3) dev.item(14, 16 + i, 9, i);
    KVDebug d = stamped<KVDebug>();
    ASSERT_EQ(GetParameterDebug(kHandle, 1 << 14, &d), 1);
    EXPECT_EQ(d.haltState[0], 1);
    EXPECT_EQ(d.haltState[1], 2);
    EXPECT_EQ(d.item[3].supported, 0u);
    EXPECT_EQ(d.item[10].supported, 1u);
    EXPECT_EQ(d.item[10].value, 10);

    // Set: a refused item 3 still lets items 4..10 be written.
    for (int i = 0; i < 11; ++i) {
        // Value 1 against device value 0, within the limit of 9 and supported: every item counts
        // as changed and is due for writing.
        d.item[i] = {1, 9, 0, 0, 1};
    }
    dev.sent.clear();
    dev.writeStatus[{14, 0x83}] = 0xFF;
    ASSERT_EQ(SetParameterDebug(kHandle, &d), 1);
    // All eleven writes went out, the refused one included.
    EXPECT_EQ(dev.sent.size(), 11u);
    EXPECT_EQ(dev.sent.back(), F6(14, 0x8A, 0, 1));
    // A refused write leaves the device value alone, so item 3 still differs and a later Set would
    // try it again.
    EXPECT_EQ(d.item[3].deviceValue, 0);
    EXPECT_EQ(d.item[4].deviceValue, 1);

    // Any other failure fails the export.
    dev.items.erase({14, 16 + 5});
    EXPECT_EQ(GetParameterDebug(kHandle, 1 << 14, &d), 0);
}

TEST_F(CurrentGroups, SetWritesChangedItemsWithinTheirLimits) {
    KVMisc m = stamped<KVMisc>();
    m.header.present = 1 << 12;
    // A leftover status that the Set must clear first; otherwise the result would be 0x82 instead
    // of 0x02.
    m.header.status = 0x80;
    // The columns used here are value, upper limit, device value and, last, supported. An item is
    // sent only if it is supported, differs from its device value and is within its limit.
    m.item0 = {5, 9, 4, 0, 1};   // changed: written
    m.item1 = {5, 9, 5, 0, 1};   // unchanged
    m.item2 = {10, 9, 4, 0, 1};  // above its limit
    m.item3 = {3, 9, 4, 0, 0};   // unsupported
    dev.writeStatus[{12, 0x80}] = 0x02;
    ASSERT_EQ(SetParameterMisc(kHandle, &m), 1);
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{F6(12, 0x80, 0, 5)}));
    // An accepted write moves the device value up to the new value, which is why the second Set
    // finds nothing to send.
    EXPECT_EQ(m.item0.deviceValue, 5);
    EXPECT_EQ(m.item2.deviceValue, 4);
    EXPECT_EQ(m.header.status, 0x02);

    // A second Set without edits sends nothing.
    dev.sent.clear();
    ASSERT_EQ(SetParameterMisc(kHandle, &m), 1);
    EXPECT_TRUE(dev.sent.empty());
    EXPECT_EQ(m.header.status, 0);
}

TEST_F(CurrentGroups, RefusedWriteFailsTheSetAndKeepsTheDeviceValue) {
    KVPalm p = stamped<KVPalm>();
    p.header.present = 1 << 4;
    p.item0 = {5, 9, 4, 0, 1};
    p.item1 = {6, 9, 4, 0, 1};
    dev.writeStatus[{4, 0x80}] = 0xFF;
    EXPECT_EQ(SetParameterPalm(kHandle, &p), 0);
    EXPECT_EQ(p.item0.deviceValue, 4);
    // The Set stops at the first refusal: item 1 is changed as well but is never sent.
    EXPECT_EQ(dev.sent.size(), 1u);
}

TEST_F(CurrentGroups, SetRefusesAnAbsentRecordWithoutAnyExchange) {
    // No Get has marked this record as present, so the Set refuses it even though item 0 holds a
    // change.
    KVBase b = stamped<KVBase>();
    b.item0 = {5, 9, 4, 0, 1};
    EXPECT_EQ(SetParameterBase(kHandle, &b), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(CurrentGroups, WaterPairItemsAndLimitTests) {
    KVWater w = stamped<KVWater>();
    w.header.present = 1 << 6;
    // In a pair item the third number is the default and the fourth the device value. Both items
    // hold 7 against a limit of 3, but only item 8 is held to its limit.
    w.item0 = {7, 3, 0, 1, 1};  // above its limit, written anyway
    w.item8 = {7, 3, 0, 1, 1};  // above its limit: skipped
    ASSERT_EQ(SetParameterWater(kHandle, &w), 1);
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{F6(6, 0x80, 0, 7)}));
    EXPECT_EQ(w.item0.deviceValue, 7);
    EXPECT_EQ(w.item8.deviceValue, 1);
}

TEST_F(CurrentGroups, LyraVegaAndUnknownHandlesHaveNoGroups) {
    KVFinger f = stamped<KVFinger>();
    // The present bit is set so that the refused Set below is due to the controller series and not
    // to an absent record.
    f.header.present = 8;
    KVGeneralInfo g{};
    g.size = sizeof g;
    for (uint8_t series : {kv::kSeriesLyra, kv::kSeriesVega}) {
        configure(1, 120, {0x82}, series);
        EXPECT_EQ(GetParameterGeneralInfo(kHandle, &g), 0);
        EXPECT_EQ(GetParameterFinger(kHandle, 8, &f), 0);
        EXPECT_EQ(SetParameterFinger(kHandle, &f), 0);
    }
    // Back to a series that has groups, so the next two refusals come from the unknown handle and
    // the null record alone.
    configure(1, 120);
    EXPECT_EQ(GetParameterFinger(1234, 8, &f), 0);
    EXPECT_EQ(GetParameterFinger(kHandle, 8, nullptr), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(CurrentGroups, RecordSizeBelowTheHeaderIsRefused) {
    KVMisc m{};
    // The header takes 12 bytes. With a size of 8 even its fields would lie outside the record, so
    // the call fails before anything is sent.
    m.header.size = 8;
    EXPECT_EQ(GetParameterMisc(kHandle, 1 << 12, &m), 0);
    EXPECT_TRUE(dev.sent.empty());
}

}  // namespace
