// Controllers without the item protocol: the register codecs of groups 0, 1, 2, 3, 6, 7, 8
// and the groups this generation does not have.
#include "scripted_test.h"

using namespace kvtest;

namespace {

// Bits of the first feature byte given to configure().
constexpr uint8_t kFingerFeature = 0x01, kWaterLevels = 0x02, kWaterFeature = 0x08;

// Starts every test with a controller of the earlier generation that has the water feature but
// neither water levels nor the finger feature. Tests that need other features call configure()
// again.
class EarlierGroups : public ScriptedTest {
  protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        configure(0, 0, {kWaterFeature});
    }
    // E6 answers, by (a, b).
    void e6(std::map<std::pair<uint8_t, uint8_t>, Cmd> answers) {
        // The map is captured by value because the script runs long after this call returns.
        // Commands other than E6 yield nullopt and are left to the register model. An E6 command
        // without an entry is answered with 0xAA, a rejection, so e6({}) rejects every E6 command.
        dev.script = [answers](const Cmd& c) -> std::optional<Cmd> {
            if (c[0] != 0xE6) return std::nullopt;
            auto it = answers.find({c[1], c[2]});
            if (it == answers.end()) return Cmd{0xAA, c[1], c[2], c[3], c[4]};
            return it->second;
        };
    }
};

TEST_F(EarlierGroups, GeneralInformationGroupMask) {
    struct Case {
        uint8_t feature0;
        Cmd antiNoise;
        uint16_t mask;
    };
    // Groups 0 to 3 and 8 are always in these masks: 0x010F. The water feature adds bit 6 (0x40)
    // and the 0x55 marker in the E6 answer adds bit 7 (0x80), giving 0x01CF. When E6 is rejected,
    // bit 7 drops out and 0x014F remains.
    const Case cases[] = {
        {0x00, {0xE6, 0, 0x54, 0, 0}, 0x010F},
        {kWaterFeature, {0xE6, 0, 0x55, 0, 9}, 0x01CF},
        {kWaterFeature, {0xAA, 1, 0, 0, 0}, 0x014F},  // rejected: no anti-noise
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mask));
        // This also clears the script and the log of sent commands, so the features and the E6
        // answers have to be set up again after it.
        dev = {};
        configure(0, 117, {c.feature0});
        e6({{{1, 0}, c.antiNoise}});
        KVGeneralInfo g{};
        g.size = sizeof g;
        // Filled with a nonzero value beforehand, so the zeros expected below prove that the call
        // wrote these fields.
        g.versionMajor = g.info18a = 0x33;
        ASSERT_EQ(GetParameterGeneralInfo(kHandle, &g), 1);
        EXPECT_EQ(g.groupMask, c.mask);
        EXPECT_EQ(g.versionMajor, 0);
        EXPECT_EQ(g.supportedMajor, 0);
        EXPECT_EQ(g.info18a, 0);
        EXPECT_EQ(slot().parameterVersion, 117);  // untouched
        EXPECT_TRUE(dev.sentWith(0xF6).empty());
    }
}

// Reading an absent group succeeds and marks nothing present, while writing one fails before any
// command goes out.
TEST_F(EarlierGroups, GroupsOfTheCurrentGenerationOnlyAreAbsent) {
    KVMisc m = stamped<KVMisc>();
    KVPalm p = stamped<KVPalm>();
    ASSERT_EQ(GetParameterMisc(kHandle, 0x7FFF, &m), 1);
    ASSERT_EQ(GetParameterPalm(kHandle, 0x7FFF, &p), 1);
    EXPECT_EQ(m.header.present, 0u);
    EXPECT_EQ(p.header.present, 0u);
    // Set by hand, since the Get left it clear. The Set must refuse because of the controller, not
    // because the structure looks empty.
    m.header.present = 1 << 12;
    EXPECT_EQ(SetParameterMisc(kHandle, &m), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(EarlierGroups, CoordinateFromRegister43) {
    struct Case {
        uint8_t reg43, mounting;
        uint8_t choice, i8, i9, i10;
    };
    // The low three bits of the register form c: bit 0 is item 9, bit 1 is item 8 and bit 2 is
    // item 10. For 0x05, c is 101 in binary, so items 8, 9 and 10 are 0, 1 and 1. With mounting 2
    // the two low bits of 5 are inverted, which gives 6 and the items 1, 0 and 1.
    const Case cases[] = {
        {0x05, 0, 3, 0, 1, 1},  // c = 5
        {0xF5, 2, 1, 1, 0, 1},  // mounting 2 swaps both axis bits: c = 6
        {0x00, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reg43));
        dev = {};
        dev.reg(0x43, c.reg43);
        // Item 12 is read from the first of these registers, 0x34.
        for (uint8_t k = 0; k < 4; ++k) dev.reg(0x34 + k, 0x60 + k);
        dev.script = [&](const Cmd& cmd) -> std::optional<Cmd> {
            if (cmd[0] == 0xEF) return Cmd{0xEF, 1, 0, 0, c.mounting};
            return std::nullopt;
        };
        KVCoordinate r = stamped<KVCoordinate>();
        ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
        EXPECT_EQ(r.mounting, c.mounting);
        EXPECT_EQ(r.item11.value, c.choice);
        EXPECT_EQ(r.item11.upperLimit, 7);
        EXPECT_EQ(r.item8.value, c.i8);
        EXPECT_EQ(r.item9.value, c.i9);
        EXPECT_EQ(r.item10.value, c.i10);
        EXPECT_EQ(r.item12.value, 0x60);
        // Items 8 to 15.
        EXPECT_EQ(r.header.itemMask, 0xFF00);
    }
}

TEST_F(EarlierGroups, CoordinateSetWritesRegister43) {
    dev.reg(0x43, 0xF5);
    KVCoordinate r = stamped<KVCoordinate>();
    ASSERT_EQ(GetParameterCoordinate(kHandle, 1 << 8, &r), 1);
    r.item11.value = 1;  // choice 1 -> bits 6
    dev.sent.clear();
    ASSERT_EQ(SetParameterCoordinate(kHandle, &r), 1);
    // The low three bits are replaced and the upper five kept: 0xF5 becomes 0xF0 | 6 = 0xF6.
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x43, 0, 0xF6}}));
    EXPECT_EQ(r.header.status, 1);
    EXPECT_EQ(r.item11.deviceValue, 1);

    // The bits changed but not the choice: the bits are written.
    r.item9.value = 0;
    dev.sent.clear();
    // The register is moved to the value just written. Items 8 and 10 still hold 0 and 1 from the
    // Get, so with item 9 cleared the bits are 100 in binary, or 4, and 0xF6 becomes 0xF4.
    dev.reg(0x43, 0xF6);
    ASSERT_EQ(SetParameterCoordinate(kHandle, &r), 1);
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x43, 0, 0xF4}}));
}

TEST_F(EarlierGroups, FingerFromE6AndRegisters) {
    e6({{{0, 0}, {0xE6, 0, 0, 2, 8}}});
    dev.reg(0x43, 0x08);
    // The first reply byte is 0, so this is not a paired reply. The threshold comes from the last
    // byte, and 0x21 is ignored in favour of a separate read of register 0x03.
    dev.reg4(0x02, {0, 0, 0x21, 0x20});
    dev.reg(0x03, 0x22);
    KVFinger f = stamped<KVFinger>();
    ASSERT_EQ(GetParameterFinger(kHandle, 1 << 3, &f), 1);
    EXPECT_EQ(f.item0.value, 6);
    EXPECT_EQ(f.item0.upperLimit, 7);
    EXPECT_EQ(f.item0.supported, 1u);
    EXPECT_EQ(f.item1.value, 1);  // register 0x43 bit 3
    EXPECT_EQ(f.item1.upperLimit, 2);
    EXPECT_EQ(f.header.itemMask, 3);
    EXPECT_EQ(f.threshold, 0x20);
    EXPECT_EQ(f.thresholdB, 0x22);

    f.item0.value = 4;
    dev.sent.clear();
    ASSERT_EQ(SetParameterFinger(kHandle, &f), 1);
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x44, 0, 0}}));
    EXPECT_EQ(f.header.status, 2);

    // Item 1 without the finger feature: bit 3 of register 0x43, read back and written.
    f.item1.value = 2;
    dev.sent.clear();
    ASSERT_EQ(SetParameterFinger(kHandle, &f), 1);
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x43, 0, 0x00}}));
}

TEST_F(EarlierGroups, FingerWithTheFeatureAndWithoutE6) {
    // With the finger feature, item 1 comes from register 0x45 and its limit rises from 2 to 5.
    configure(0, 0, {kFingerFeature});
    e6({});
    dev.reg(0x45, 3);
    dev.rejectedRegisters.insert({0, 0xF7});
    dev.reg4(0x02, {1, 0, 0x31, 0x30});  // paired: 85 from r3
    KVFinger f = stamped<KVFinger>();
    ASSERT_EQ(GetParameterFinger(kHandle, 1 << 3, &f), 1);
    EXPECT_EQ(f.item1.upperLimit, 5);
    EXPECT_EQ(f.item1.value, 3);
    // Item 1 alone: without an answer to E6, item 0 is not supported.
    EXPECT_EQ(f.header.itemMask, 2);
    EXPECT_EQ(f.item0.supported, 0u);
    EXPECT_EQ(f.thresholdB, 0x31);
    // The paired reply already delivered the second threshold, so register 0x03 must not be read
    // separately.
    EXPECT_TRUE(dev.sent.end() ==
                std::find(dev.sent.begin(), dev.sent.end(), Cmd{0xE0, 0, 0x03, 0, 0}));
}

// Unlike the groups that this generation lacks altogether, water without its feature bit makes the
// Get fail as well as the Set.
TEST_F(EarlierGroups, WaterNeedsItsFeatureBit) {
    configure(0, 0, {0});
    KVWater w = stamped<KVWater>();
    EXPECT_EQ(GetParameterWater(kHandle, 1 << 6, &w), 0);
    // The failed Get leaves nothing usable, so a plausible item is filled in by hand to make the
    // Set reach its own check.
    w.header.present = 1 << 6;
    w.item0 = {1, 1, 0, 0, 1};
    EXPECT_EQ(SetParameterWater(kHandle, &w), 0);
}

TEST_F(EarlierGroups, WaterLevels) {
    struct Case {
        uint8_t feature3, reg43;
        uint8_t limit, value;
    };
    // In the fourth feature byte, 0x10 offers level 1 and 0x08 offers level 17, and the limit is
    // 1, 2 or 3 for the first, the second or both. With both, bit 3 of register 0x43 chooses: set
    // means 17, clear means 1. Bit 7 of that register overrides this and reads as 0.
    const Case cases[] = {
        {0x18, 0x80, 3, 0},                        // bit 7: off
        {0x18, 0x08, 3, 17},                       // limit 3 with bit 3
        {0x18, 0x00, 3, 1},  {0x08, 0x00, 2, 17},  // limit 2
        {0x10, 0x00, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.feature3) << " " << int(c.reg43));
        dev = {};
        configure(0, 0, {kWaterFeature | kWaterLevels, 0, 0, c.feature3});
        dev.reg(0x43, c.reg43);
        dev.reg(0x01, 90);
        KVWater w = stamped<KVWater>();
        ASSERT_EQ(GetParameterWater(kHandle, 1 << 6, &w), 1);
        EXPECT_EQ(w.item0.upperLimit, c.limit);
        EXPECT_EQ(w.item0.value, c.value);
        EXPECT_EQ(w.item0.deviceValue, c.value);
        EXPECT_EQ(w.item2.value, 90);
        EXPECT_EQ(w.item2.upperLimit, 254);
        // Items 0 and 2. Item 2 is the plain content of register 0x01.
        EXPECT_EQ(w.header.itemMask, 5);
    }
    // Without levels: on or off from bit 7.
    dev = {};
    configure(0, 0, {kWaterFeature});
    dev.reg(0x43, 0x80);
    KVWater w = stamped<KVWater>();
    ASSERT_EQ(GetParameterWater(kHandle, 1 << 6, &w), 1);
    EXPECT_EQ(w.item0.value, 0);
    EXPECT_EQ(w.item0.upperLimit, 1);
    EXPECT_EQ(w.header.itemMask, 1);
    w.item0.value = 1;
    ASSERT_EQ(SetParameterWater(kHandle, &w), 1);
    // Bit 7 means off, so switching on clears it: 0x80 becomes 0x00.
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x43, 0, 0x00}}));
    EXPECT_EQ(w.header.status, 4);
}

TEST_F(EarlierGroups, WaterSetWithLevels) {
    configure(0, 0, {kWaterFeature | kWaterLevels, 0, 0, 0x18});
    dev.reg(0x43, 0x80);
    KVWater w = stamped<KVWater>();
    ASSERT_EQ(GetParameterWater(kHandle, 1 << 6, &w), 1);
    w.item0.value = 17;
    w.item2.value = 7;
    dev.sent.clear();
    ASSERT_EQ(SetParameterWater(kHandle, &w), 1);
    // Level 17 clears the off bit and sets bit 3, so 0x80 becomes 0x08. The level is written
    // before item 2.
    EXPECT_EQ(dev.sentWith(0xE1),
              (std::vector<Cmd>{{0xE1, 0, 0x43, 0, 0x08}, {0xE1, 0, 0x01, 0, 7}}));
}

TEST_F(EarlierGroups, HostInterface) {
    dev.script = [](const Cmd& c) -> std::optional<Cmd> {
        // The third byte becomes the upper limit of item 0. Its bit 6 is clear, so the group
        // exists.
        if (c[0] == 0xEF) return Cmd{0xEF, 1, 0x83, 0, 0};
        return std::nullopt;
    };
    dev.reg4(0xF0, {0, 0, 0x10, 0});
    dev.reg(0x40, 0x90);
    KVHostInterface h = stamped<KVHostInterface>();
    ASSERT_EQ(GetParameterHostInterface(kHandle, 1 << 1, &h), 1);
    EXPECT_EQ(h.item0.upperLimit, 0x83);
    // The upper four bits of register 0x40: 0x90 gives 9.
    EXPECT_EQ(h.item0.value, 9);
    EXPECT_EQ(h.flags, 0x09);
    EXPECT_EQ(h.header.itemMask, 1);

    h.item0.value = 1;
    dev.sent.clear();
    ASSERT_EQ(SetParameterHostInterface(kHandle, &h), 1);
    // The value goes back into the upper four bits, but the lower four are written as 2, so 1 is
    // sent as 0x12.
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x40, 0, 0x12}}));
    EXPECT_EQ(h.header.status, 1);

    // Bit 6 of the configuration: no host interface group.
    dev.script = [](const Cmd& c) -> std::optional<Cmd> {
        if (c[0] == 0xEF) return Cmd{0xEF, 1, 0x40, 0, 0};
        return std::nullopt;
    };
    // The structure still says present from the first Get, so this also shows that a successful
    // Get clears the mark.
    ASSERT_EQ(GetParameterHostInterface(kHandle, 1 << 1, &h), 1);
    EXPECT_EQ(h.header.present, 0u);
}

TEST_F(EarlierGroups, PanelPinChoices) {
    // A leading 1 marks a paired reply: the last byte is register 0x3A and the one before it is
    // register 0x3B. One read therefore supplies items 0 and 1.
    dev.reg4(0x3A, {1, 0, 12, 20});
    dev.script = [](const Cmd& c) -> std::optional<Cmd> {
        if (c[0] == 0xE3 && c[1] == 0) return Cmd{0xE3, 0, 41, 31, 0};
        if (c[0] == 0xE5) return Cmd{0xE5, 1, 2, 3, 0x40};
        if (c[0] == 0xEF) return Cmd{0xEF, 1, 0, 0, 0};
        return std::nullopt;
    };
    KVPanel p = stamped<KVPanel>();
    ASSERT_EQ(GetParameterPanel(kHandle, 1 << 2, &p), 1);
    EXPECT_EQ(p.item0.value, 20);
    EXPECT_EQ(p.item1.value, 12);
    // The limits are one below the counts in the E3 answer: 41 gives 40 and 31 gives 30.
    EXPECT_EQ(p.item0.upperLimit, 40);
    EXPECT_EQ(p.item1.upperLimit, 30);
    // The upper four bits of the last E5 byte, 0x40. The first two bytes, 1 and 2, form
    // sensorLines with the low byte first.
    EXPECT_EQ(p.pinCounts[3], 4);
    EXPECT_EQ(p.sensorLines, 0x0201);

    p.item0.value = 41;  // above the limit: not written
    p.item1.value = 13;
    dev.sent.clear();
    // A value above the limit is skipped without failing the call, and the other item is still
    // written.
    ASSERT_EQ(SetParameterPanel(kHandle, &p), 1);
    EXPECT_EQ(dev.sentWith(0xE1), (std::vector<Cmd>{{0xE1, 0, 0x4B, 0, 13}}));
    EXPECT_EQ(p.header.status, 2);
}

TEST_F(EarlierGroups, AntiNoise) {
    // The first answer carries the 0x55 marker and the limit 10, the second the default 3 and the
    // current value 4. The third acknowledges the write of value 6.
    e6({{{1, 0}, {0xE6, 0, 0x55, 0, 10}},
        {{1, 1}, {0xE6, 0, 0, 3, 4}},
        {{1, 0x0F}, {0xE6, 1, 0x0F, 6, 0}}});
    KVAntiNoise a = stamped<KVAntiNoise>();
    ASSERT_EQ(GetParameterAntiNoise(kHandle, 1 << 7, &a), 1);
    EXPECT_EQ(a.item0.upperLimit, 10);
    EXPECT_EQ(a.item0.defaultValue, 3);
    EXPECT_EQ(a.item0.value, 4);
    a.item0.value = 6;
    dev.sent.clear();
    ASSERT_EQ(SetParameterAntiNoise(kHandle, &a), 1);
    // The whole log is compared, so the write must go out alone, with no lock or read around it.
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{{0xE6, 1, 0x0F, 6, 0}}));

    // A failed write still leaves the device value and status updated.
    a.item0.value = 7;
    e6({});
    EXPECT_EQ(SetParameterAntiNoise(kHandle, &a), 0);
    EXPECT_EQ(a.item0.deviceValue, 7);
    EXPECT_EQ(a.header.status, 2);

    // No 0x55 marker: the Get fails.
    e6({{{1, 0}, {0xE6, 0, 0x54, 0, 10}}});
    EXPECT_EQ(GetParameterAntiNoise(kHandle, 1 << 7, &a), 0);
}

}  // namespace
