// Current-generation groups read from and written to the simulated controller: every
// group's items land at their record offsets, and written values survive a reset only
// once stored.
#include <cstring>

#include "kv_parameter_layout.hpp"
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "sim_support.h"

using namespace kvtest;
using kv::params::ItemKind;

namespace {

// Room for any record, its size stamped.
struct AnyRecord {
    // The 8-byte alignment lets getGroup cast this buffer to a record type, and the zero fill
    // means that a nonzero byte past the size was put there by the Get call.
    alignas(8) uint8_t bytes[256] = {};
    explicit AnyRecord(uint32_t size) { std::memcpy(bytes, &size, 4); }
    // Joins two bytes low first, so 0x34 0x12 reads as 0x1234, and off needs no alignment.
    uint16_t u16(size_t off) const { return uint16_t(bytes[off] | bytes[off + 1] << 8); }
    uint32_t u32(size_t off) const { return uint32_t(u16(off)) | uint32_t(u16(off + 2)) << 16; }
};

// Maps a group number to its typed getter so that a loop can read groups 1 to 14. The casts check
// nothing: r must point at a buffer large enough for that group's record, with its size stamped.
// Another number returns 0, which fails a caller that expects 1.
int getGroup(const KVParameterFunctionTable& t, int g, KVHandle h, int mask, void* r) {
    switch (g) {
        case 1:
            return t.GetParameterHostInterface(h, mask, static_cast<KVHostInterface*>(r));
        case 2:
            return t.GetParameterPanel(h, mask, static_cast<KVPanel*>(r));
        case 3:
            return t.GetParameterFinger(h, mask, static_cast<KVFinger*>(r));
        case 4:
            return t.GetParameterPalm(h, mask, static_cast<KVPalm*>(r));
        case 5:
            return t.GetParameterBase(h, mask, static_cast<KVBase*>(r));
        case 6:
            return t.GetParameterWater(h, mask, static_cast<KVWater*>(r));
        case 7:
            return t.GetParameterAntiNoise(h, mask, static_cast<KVAntiNoise*>(r));
        case 8:
            return t.GetParameterCoordinate(h, mask, static_cast<KVCoordinate*>(r));
        case 9:
            return t.GetParameterPowerSaving(h, mask, static_cast<KVPowerSaving*>(r));
        case 10:
            return t.GetParameterNormalScan(h, mask, static_cast<KVNormalScan*>(r));
        case 11:
            return t.GetParameterAbnormalScan(h, mask, static_cast<KVAbnormalScan*>(r));
        case 12:
            return t.GetParameterMisc(h, mask, static_cast<KVMisc*>(r));
        case 13:
            return t.GetParameterDriveIC(h, mask, static_cast<KVDriveIC*>(r));
        case 14:
            return t.GetParameterDebug(h, mask, static_cast<KVDebug*>(r));
        default:
            return 0;
    }
}

// Gives each test a freshly started simulated controller, a filled function table and the general
// info, so a test can pass general.groupMask to a getter at once.
class SimCurrent : public SimTest {
  protected:
    KVParameterFunctionTable table{};
    KVGeneralInfo general{};

    void SetUp() override {
        // Version 2.00: no orientation conversion, so every item reads as stored.
        start("item.0.16 = 2 0\nslaves = 0");
        // The caller states the table's length before the setup call; this is the largest of the
        // three sizes checked in the layout test.
        table.size = uint32_t(KV_PARAMETER_TABLE_SIZE_38);
        ASSERT_EQ(SetupParameterFunctionPointer(&table), 1);
        general.size = sizeof general;
        ASSERT_EQ(table.GetParameterGeneralInfo(h, &general), 1);
    }
    // Hands out the simulator's own table, keyed by group and entry number, so expectations come
    // from what the controller holds and not from constants copied into the test.
    kvsim::ItemTable& items() { return device->master().state<kvsim::ItemTable>(); }
};

TEST_F(SimCurrent, EveryGroupsItemsAtTheirOffsets) {
    // Bits 0 to 14 are set, which covers the groups 1 to 14 visited by the loop.
    EXPECT_EQ(general.groupMask, 0x7FFF);
    EXPECT_EQ(general.versionMajor, 2);
    for (int g = 1; g <= 14; ++g) {
        SCOPED_TRACE(g);
        const auto& layout = *kv::params::layoutOf(g);
        AnyRecord r(layout.recordSize);
        ASSERT_EQ(getGroup(table, g, h, general.groupMask, r.bytes), 1);
        // The word at byte 8 marks the filled group by its bit: group 3 gives 1 << 3 = 8.
        EXPECT_EQ(r.u32(8), 1u << g);
        // Entry 0 of a group goes into the record's 16-bit field at byte 4, low byte first: a pair
        // {0x0F, 0x01} reads as 0x010F. A missing entry makes at() throw, which fails the test.
        const auto mask = items().values.at({uint8_t(g), 0});
        EXPECT_EQ(r.u16(4), mask.first | mask.second << 8);
        for (const auto& s : layout.items) {
            SCOPED_TRACE(int(s.item));
            // An item's own entry is numbered 16 + item and its companion 32 + item, so item 3
            // uses entries 19 and 35.
            const auto& v = items().values.at({uint8_t(g), uint8_t(16 + s.item)});
            const uint8_t* p = r.bytes + s.offset;
            if (s.kind == ItemKind::Word) {
                const auto& lim = items().values.at({uint8_t(g), uint8_t(32 + s.item)});
                // A word value fills both bytes of its entry, which leaves no room for the limit;
                // that comes from the companion entry, again low byte first.
                EXPECT_EQ(r.u16(s.offset), v.first | v.second << 8);
                EXPECT_EQ(r.u16(s.offset + 2), lim.first | lim.second << 8);
                // The closing 32-bit field sits at byte 8 of a word item but at byte 4 of the
                // shorter kinds, hence the separate check before continue.
                EXPECT_EQ(r.u32(s.offset + 8), 1u);
                continue;
            }
            // The shorter kinds share one entry between limit and value, limit first: an entry {7,
            // 6} gives p[0] = 6 and p[1] = 7.
            EXPECT_EQ(p[0], v.second);  // value
            // Host interface item 0's limit is the allowed set (r4 of F6 01 02).
            const uint8_t limit =
                g == 1 && s.item == 0 ? items().values.at({1, 2}).second : v.first;
            EXPECT_EQ(p[1], limit);
            if (s.kind == ItemKind::Pair) {
                // Only a pair item has a companion entry here, and just its second byte is
                // compared with the record.
                EXPECT_EQ(p[2], items().values.at({uint8_t(g), uint8_t(32 + s.item)}).second);
            }
            EXPECT_EQ(r.u32(s.offset + 4), 1u);
        }
    }
}

TEST_F(SimCurrent, GroupSpecifics) {
    KVFinger f = stamped<KVFinger>();
    ASSERT_EQ(table.GetParameterFinger(h, general.groupMask, &f), 1);
    EXPECT_EQ(f.threshold, 40);
    EXPECT_EQ(f.thresholdB, 30);
    KVDriveIC d = stamped<KVDriveIC>();
    ASSERT_EQ(table.GetParameterDriveIC(h, general.groupMask, &d), 1);
    EXPECT_EQ(d.count, 4);
    // The comparison stops after the four entries that d.count announces.
    EXPECT_EQ((std::vector<uint8_t>(d.lines, d.lines + 4)), (std::vector<uint8_t>{16, 16, 16, 8}));
    KVPanel p = stamped<KVPanel>();
    ASSERT_EQ(table.GetParameterPanel(h, general.groupMask, &p), 1);
    EXPECT_EQ(p.sensorLines, 4096);  // the touch coordinate range
    EXPECT_EQ(p.driverLines, 4096);
    KVNormalScan n = stamped<KVNormalScan>();
    ASSERT_EQ(table.GetParameterNormalScan(h, general.groupMask, &n), 1);
    EXPECT_EQ(n.scanInfo, 0x1234);
}

// Takes one item through a refused write, a write lost by a reset and a stored write. The last two
// stages use different values, so the final read can't pass on what the earlier stage left behind.
TEST_F(SimCurrent, WrittenValuesSurviveAResetOnlyOnceStored) {
    KVPalm p = stamped<KVPalm>();
    ASSERT_EQ(table.GetParameterPalm(h, general.groupMask, &p), 1);
    const uint8_t original = p.item2.value;

    // Outside an update the controller refuses the write.
    p.item2.value = uint8_t(original + 1);
    EXPECT_EQ(table.SetParameterPalm(h, &p), 0);

    // The record still carries the edit that was just refused, so the same Set now succeeds only
    // because the update is open.
    ASSERT_EQ(table.ParameterUpdateLock(h, 1), 1);
    ASSERT_EQ(table.SetParameterPalm(h, &p), 1);
    ASSERT_EQ(table.ParameterUpdateLock(h, 0), 1);
    resetAndReopen();
    ASSERT_EQ(table.GetParameterPalm(h, 0x7FFF, &p), 1);
    EXPECT_EQ(p.item2.value, original);  // not stored: gone

    p.item2.value = uint8_t(original + 2);
    ASSERT_EQ(table.ParameterUpdateLock(h, 1), 1);
    ASSERT_EQ(table.SetParameterPalm(h, &p), 1);
    ASSERT_EQ(table.ParameterUpdateLock(h, 0), 1);
    // 0xEE is a marker: if FlushParameter left status untouched, the check for 0 would fail.
    uint8_t status = 0xEE;
    ASSERT_EQ(table.FlushParameter(h, &status), 1);
    EXPECT_EQ(status, 0);
    resetAndReopen();
    ASSERT_EQ(table.GetParameterPalm(h, 0x7FFF, &p), 1);
    EXPECT_EQ(p.item2.value, original + 2);

    // A second Set without edits sends no write.
    sim->clearLog();
    // No update is open here, yet Set returns 1: the record equals what was last read, so there is
    // nothing for the controller to refuse.
    ASSERT_EQ(table.SetParameterPalm(h, &p), 1);
    EXPECT_TRUE(sentWith(0xF6).empty());
}

// Tells three reloads apart with two items. ReloadFlushParameter drops an unstored edit,
// ReloadDefaultParameter returns the misc item to its first value but spares the host interface,
// and ReloadAllDefaultParameter resets the host interface as well.
TEST_F(SimCurrent, ReloadsBringBackDefaultsOrTheStoredValues) {
    KVMisc m = stamped<KVMisc>();
    KVHostInterface hi = stamped<KVHostInterface>();
    ASSERT_EQ(table.GetParameterMisc(h, 0x7FFF, &m), 1);
    ASSERT_EQ(table.GetParameterHostInterface(h, 0x7FFF, &hi), 1);
    const uint8_t factory = m.item1.value;
    m.item1.value = uint8_t(factory + 3);
    hi.item1.value = 0x22;
    ASSERT_EQ(table.ParameterUpdateLock(h, 1), 1);
    ASSERT_EQ(table.SetParameterMisc(h, &m), 1);
    ASSERT_EQ(table.SetParameterHostInterface(h, &hi), 1);
    ASSERT_EQ(table.ParameterUpdateLock(h, 0), 1);
    uint8_t status;
    // Stores factory + 3 and 0x22. The later factory + 5 is never flushed, so the next reload has
    // to bring back + 3.
    ASSERT_EQ(table.FlushParameter(h, &status), 1);

    m.item1.value = uint8_t(factory + 5);
    ASSERT_EQ(table.ParameterUpdateLock(h, 1), 1);
    ASSERT_EQ(table.SetParameterMisc(h, &m), 1);
    ASSERT_EQ(table.ParameterUpdateLock(h, 0), 1);
    ASSERT_EQ(table.ReloadFlushParameter(h), 1);
    ASSERT_EQ(table.GetParameterMisc(h, 0x7FFF, &m), 1);
    EXPECT_EQ(m.item1.value, factory + 3);  // the stored value

    ASSERT_EQ(table.ReloadDefaultParameter(h), 1);
    ASSERT_EQ(table.GetParameterMisc(h, 0x7FFF, &m), 1);
    ASSERT_EQ(table.GetParameterHostInterface(h, 0x7FFF, &hi), 1);
    EXPECT_EQ(m.item1.value, factory);
    EXPECT_EQ(hi.item1.value, 0x22);  // not a tuning group

    ASSERT_EQ(ReloadAllDefaultParameter(h), 1);
    ASSERT_EQ(table.GetParameterHostInterface(h, 0x7FFF, &hi), 1);
    EXPECT_EQ(hi.item1.value, 0);
}

TEST_F(SimCurrent, EventHaltAndCalibration) {
    // 9 is neither of the two states, so a getter that leaves halt alone fails the check for 1.
    uint8_t halt = 9;
    ASSERT_EQ(table.SwitchEventHalt(h, 1), 1);
    ASSERT_EQ(table.GetEventHalt(h, &halt), 1);
    EXPECT_EQ(halt, 1);
    KVDebug d = stamped<KVDebug>();
    ASSERT_EQ(table.GetParameterDebug(h, 0x7FFF, &d), 1);
    // The halt switched on above must also show in the debug record, read before ClearEventHalt
    // removes it.
    EXPECT_EQ(d.haltState[0], 1);
    ASSERT_EQ(table.ClearEventHalt(h), 1);
    ASSERT_EQ(table.GetEventHalt(h, &halt), 1);
    EXPECT_EQ(halt, 0);

    ASSERT_EQ(table.CalibrationPreSetup(h), 1);
    ASSERT_EQ(table.ActivateCalibrationParameter(h), 1);
    // store is a reference into the simulator, so the last check sees the effect of
    // UseAllSensorDriver without fetching the state again.
    const auto& store = device->master().state<kvsim::ParameterStore>();
    EXPECT_EQ(store.calibrationSetups, 1);
    EXPECT_EQ(store.calibrationActivations, 1);
    ASSERT_EQ(UseAllSensorDriver(h, 1), 1);  // version 2.00
    EXPECT_EQ(store.allSensorDriver, 1);
}

// Changes a 16-bit item and a byte item in one Set and reads them into a second record, so the
// checks can't be met by the edited copy.
TEST_F(SimCurrent, CoordinateWordItemsRoundTrip) {
    KVCoordinate c = stamped<KVCoordinate>();
    ASSERT_EQ(table.GetParameterCoordinate(h, 0x7FFF, &c), 1);
    // The two bytes differ and neither is zero, so a swap (0xBC0A) or a lost high byte (0x00BC)
    // would show.
    c.word[5].value = 0x0ABC;
    c.item11.value = 2;
    ASSERT_EQ(table.ParameterUpdateLock(h, 1), 1);
    ASSERT_EQ(table.SetParameterCoordinate(h, &c), 1);
    ASSERT_EQ(table.ParameterUpdateLock(h, 0), 1);
    KVCoordinate back = stamped<KVCoordinate>();
    ASSERT_EQ(table.GetParameterCoordinate(h, 0x7FFF, &back), 1);
    EXPECT_EQ(back.word[5].value, 0x0ABC);
    EXPECT_EQ(back.item11.value, 2);
}

}  // namespace
