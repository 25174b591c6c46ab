// Version texts, firmware information, descriptor texts and queries, byte for byte.
#include <gtest/gtest.h>

#include "information/versions.h"
#include "kv_standard.h"
#include "kv_version_text.hpp"
#include "scripted_controller.h"

using namespace kvtest;
using kv::state;

namespace {

// These tests run the exported version and information calls against a controller that answers
// from a table, so a result can be traced to the reply bytes behind it. SetUp registers handle 7
// as a HID device and attaches the table to the fake back end. A test must script its replies
// before the call, because a command without an entry is rejected; several tests use that to make
// a later exchange fail. The record filled by the call is then compared, and where order or
// absence of traffic matters, the list of sent commands too.
class Information : public ::testing::Test, protected ScriptedLibrary {
  protected:
    ScriptedController ctl{ScriptedController::Unscripted::Reject};
    KVHandle h = 7;

    void SetUp() override {
        registerHid(h);
        ctl.attach(*io);
    }
    // Master 3500, major 1, given letter, minor 2, given variant, build 345, boot 1.5.
    void master(uint8_t letter, uint8_t variant, uint16_t build = 345) {
        // Numbers arrive low byte first: 0xAC + 256 * 0x0D = 3500. The build is split the same
        // way, 345 becoming 0x59, 0x01.
        ctl.on({0xEE, 0, 0, 0, 0}, {0xAC, 0x0D, 1, letter});
        ctl.on({0xED, 0, 0, 0, 0}, {2, variant, uint8_t(build & 0xFF), uint8_t(build >> 8)});
        ctl.on({0xEB, 0, 0, 0, 0}, {1, 0, 5, 0});
    }
    // The count includes the master, so 3 here means two slaves in the record.
    void controllers(uint8_t count) { ctl.on({0xEF, 0, 0, 0, 0}, {count, 0, 0, 0}); }
};

TEST(VersionTexts, VariantAndLetter) {
    // The values cover the edges of each range: 199 is the last plain D number, 200 to 249 count
    // from A01 (249 - 199 = 50), and from 250 the text is T with the distance from 250, which is
    // left off when it is zero.
    const std::pair<int, const char*> variants[] = {{0, ""},       {7, "D07."},   {199, "D199."},
                                                    {200, "A01."}, {249, "A50."}, {250, "T."},
                                                    {252, "T2."},  {255, "T5."}};
    for (auto [v, text] : variants) EXPECT_EQ(kv::text::variantText(v), text) << v;
    EXPECT_EQ(kv::text::letterText(0), "");
    EXPECT_EQ(kv::text::letterText(1), "A");
}

TEST_F(Information, MasterTextExamples) {
    struct Case {
        uint8_t letter, variant;
        const char* text;
    };
    const Case cases[] = {{0, 0, "KV3500.1.2.345   Boot : 1.5 "},
                          {1, 3, "KV3500A.D03.1.2.345   Boot : 1.5 "}};
    for (const auto& c : cases) {
        master(c.letter, c.variant);
        controllers(1);
        KVVersionRecordA record{};
        ASSERT_EQ(GetFWVersion(h, &record), 1);
        EXPECT_STREQ(record.texts[0], c.text);
        EXPECT_EQ(record.slaveCount, 0);
        EXPECT_EQ(record.masterBoot, 0);
    }
}

TEST_F(Information, MasterInBootLoaderGivesOnlyTheBootText) {
    // Build 0xAA55 marks a controller running its boot loader. The text then ends in (Boot) and
    // carries neither build nor boot version.
    master(0, 0, 0xAA55);
    controllers(3);
    KVVersionRecordA record{};
    ASSERT_EQ(GetFWVersion(h, &record), 1);
    EXPECT_STREQ(record.texts[0], "KV3500.1.2 (Boot)");
    EXPECT_EQ(record.masterBoot, 1);
    // The slaves are still counted from the controller count, but their texts stay empty.
    EXPECT_EQ(record.slaveCount, 2);
    EXPECT_STREQ(record.texts[1], "");
}

TEST_F(Information, SlavesAreReadThroughRoutingWithScanningOff) {
    master(0, 0);
    controllers(3);
    ctl.on({0xEE, 0, 0xF0, 0, 0}, {0xAC, 0x8D, 1, 0});  // not the boot marker
    ctl.on({0xE0, 0, 0xF0, 0, 0}, {0, 0, 0, 0x01});     // scanning on
    ctl.on({0xF0, 0, 0, 0, 0}, {0, 0, 0, 0});
    ctl.on({0xF1, 0, 0, 0, 0}, {0, 0, 0, 0});
    for (uint8_t i = 0; i < 2; ++i) {
        // Slave i is selected by its index in the 0xF4 command but addressed as 0xF0 + i in the
        // queries that follow.
        const uint8_t n = 0xF0 + i;
        ctl.on({0xF4, 0, i, 0, 1}, {0, 0, 0, 0});
        ctl.on({0xEE, 0, n, 0, 0}, {0xAC, 0x8D, 1, 0});  // product with bit 15 set
        // Slave 0 runs firmware 1.4.77, slave 1 its boot loader.
        ctl.on({0xED, 0, n, 0, 0}, i == 0 ? Reply{4, 0, 77, 0} : Reply{4, 0, 0x55, 0xAA});
        ctl.on({0xEB, 0, n, 0, 0}, {2, 0, 1, 0});
    }
    // The selection with a final 0 returns to the master; without this entry that step would be
    // rejected.
    ctl.on({0xF4, 0, 0, 0, 0}, {0, 0, 0, 0});
    KVVersionRecordA record{};
    ASSERT_EQ(GetFWVersion(h, &record), 1);
    EXPECT_STREQ(record.texts[1], "KV3500S.1.4.77   Boot : 2.1 ");
    // Slave 1 answers with build bytes 0x55, 0xAA, so its text stops after the minor number, while
    // slave 0 shows build and boot version.
    EXPECT_STREQ(record.texts[2], "KV3500S.1.4");
    EXPECT_EQ(record.slaveBoot[0], 0);
    EXPECT_EQ(record.slaveBoot[1], 1);
    // Scanning went off before the slaves and back on after the return to the master.
    const auto& got = ctl.sent;
    // Gives the position of the first match, or the length of the list when the command was not
    // sent.
    auto at = [&](Cmd c) { return std::find(got.begin(), got.end(), c) - got.begin(); };
    EXPECT_LT(at({0xF0, 0, 0, 0, 0}), at({0xF4, 0, 0, 0, 1}));
    EXPECT_LT(at({0xF4, 0, 0, 0, 0}), at({0xF1, 0, 0, 0, 0}));
    // This also proves that scanning was switched on again, which the order check above cannot
    // show alone.
    EXPECT_EQ(got.back(), (Cmd{0xF1, 0, 0, 0, 0}));
    EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 50), 1);
}

TEST_F(Information, MoreThanFiveControllersReadsFourSlaves) {
    master(0, 0);
    controllers(9);
    ctl.on({0xEE, 0, 0xF0, 0, 0}, {0xAC, 0x8D, 1, 0});
    ctl.on({0xE0, 0, 0xF0, 0, 0}, {0, 0, 0, 0});
    // All eight slaves are scripted, so a fifth one would answer if asked; the limit of four must
    // come from the library.
    for (uint8_t i = 0; i < 8; ++i) {
        const uint8_t n = 0xF0 + i;
        ctl.on({0xF4, 0, i, 0, 1}, {0, 0, 0, 0});
        ctl.on({0xEE, 0, n, 0, 0}, {0xAC, 0x8D, 1, 0});
        ctl.on({0xED, 0, n, 0, 0}, {4, 0, 77, 0});
        ctl.on({0xEB, 0, n, 0, 0}, {2, 0, 1, 0});
    }
    ctl.on({0xF4, 0, 0, 0, 0}, {0, 0, 0, 0});
    KVVersionRecordA record{};
    ASSERT_EQ(GetFWVersion(h, &record), 1);
    EXPECT_EQ(record.slaveCount, 4);
    EXPECT_STREQ(record.texts[4], "KV3500S.1.4.77   Boot : 2.1 ");
    // Index 4 would be the fifth slave, and it must not even be selected.
    EXPECT_EQ(std::count(ctl.sent.begin(), ctl.sent.end(), Cmd{0xF4, 0, 4, 0, 1}), 0);
}

TEST_F(Information, WideRecordCarriesTheSameTexts) {
    master(1, 3);
    controllers(1);
    KVVersionRecordW record{};
    ASSERT_EQ(GetFWVersionW(h, &record), 1);
    const std::u16string text(record.texts[0]);
    EXPECT_EQ(text, u"KV3500A.D03.1.2.345   Boot : 1.5 ");
}

TEST_F(Information, CoverLensAndPanelTexts) {
    struct Cover {
        Reply entry;
        const char* text;
    };
    // The two halves of a thickness byte are the digits around the decimal point, 0x18 giving 1.8.
    // A second byte of 0xFF means a single thickness, not a range. The blank after PMMA belongs to
    // the expected text.
    const Cover covers[] = {{{0x11, 0xFF, 'G', 0}, "1.1 mm Glass"},
                            {{0x11, 0x18, 'G', 0}, "1.1 ~ 1.8 mm Glass"},
                            {{0x20, 0xFF, 'p', 1}, "2.0 mm PMMA "},
                            {{0x00, 0x00, 'a', 0}, "Film"}};
    for (const auto& c : covers) {
        // Each pass replaces the answer to the same command, so entry 4 reads differently every
        // time.
        ctl.on({0xE3, 2, 4, 0, 0}, c.entry);
        char text[40];
        ASSERT_EQ(GetCoverLensInfo(h, 4, text), 1);
        EXPECT_STREQ(text, c.text);
    }
    // One panel entry takes three replies, numbered by the last command byte: three letters, four
    // characters, then the size, whose digits 1, 5 and 6 come from 0x15 and the upper half of
    // 0x61.
    ctl.on({0xE3, 1, 9, 0, 0}, {'A', 'B', 'C', 0});
    ctl.on({0xE3, 1, 9, 0, 1}, {'1', '2', '3', '4'});
    ctl.on({0xE3, 1, 9, 0, 2}, {0x15, 0x61, 0, 0});
    char panel[40];
    ASSERT_EQ(GetPanelSizeInfo(h, 9, panel), 1);
    EXPECT_STREQ(panel, "ABC 1234 15.6\" (W)");
}

TEST_F(Information, FirmwareInformationRecord) {
    KVFirmwareInfo info{};
    // A size of 99 is refused before any command goes out; 100 is accepted further down.
    info.size = 99;
    EXPECT_EQ(GetFWInformation(h, &info), 0);
    EXPECT_TRUE(ctl.sent.empty());

    master(1, 5);
    ctl.on({0xEF, 0, 0, 0, 0}, {1, 0xC0, 0x20, 0});
    // The upper half of 0x30 supplies the 3 in the interface flags.
    ctl.on({0xE0, 0, 0xF0, 0, 0}, {0, 0, 0x30, 0});
    ctl.on({0xE0, 0, 0x40, 0, 0}, {0, 0, 0, 0xC0});
    // The 9 and the 4 read here select the panel and cover entries scripted below.
    ctl.on({0xE0, 0, 0x3A, 0, 0}, {0, 0, 0, 9});
    ctl.on({0xE0, 0, 0x3B, 0, 0}, {0, 0, 0, 4});
    ctl.on({0xE3, 1, 9, 0, 0}, {'A', 'B', 'C', 0});
    ctl.on({0xE3, 1, 9, 0, 1}, {'1', '2', '3', '4'});
    ctl.on({0xE3, 1, 9, 0, 2}, {0x15, 0x61, 0, 0});
    ctl.on({0xE3, 2, 4, 0, 0}, {0x11, 0xFF, 'G', 0});
    info.size = 100;
    ASSERT_EQ(GetFWInformation(h, &info), 1);
    EXPECT_EQ(info.product, 3500);
    EXPECT_EQ(info.major, 1);
    EXPECT_EQ(info.minor, 2);
    EXPECT_EQ(info.build, 345);
    EXPECT_EQ(info.letter, 1);
    EXPECT_EQ(info.variant, 5);
    EXPECT_EQ(info.bootMajor, 1);
    EXPECT_EQ(info.bootMinor, 5);
    EXPECT_EQ(info.configCode, 2);
    EXPECT_EQ(info.interfaceFlags, 3 | 8 | 4);
    EXPECT_STREQ(info.panelText, "ABC 1234 15.6\" (W)");
    EXPECT_STREQ(info.coverText, "1.1 mm Glass");
}

TEST_F(Information, BufferSizeOutsideHidIsEight) {
    state().slots[0].deviceType = kv::kDeviceDriverUsb;
    // Starting from 5 shows that the call really writes the 0.
    int flag = 5;
    uint16_t size = 0;
    ASSERT_EQ(GetBufferSize(h, 0, &flag, &size), 1);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(io->calls.empty());
}

TEST_F(Information, NewBootSwitchSendsBackTheFirstReply) {
    ctl.on({0xEF, 0, 0, 0, 0}, {1, 0, 0, 0xAA});
    // The second command returns bytes one, three and four of this reply and puts 0xAA in place of
    // 0x22. The fourth byte, 40, is also the length of the last wait.
    ctl.on({0xD4, 0, 0, 0, 0}, {0x11, 0x22, 0x33, 40});
    ctl.on({0xD4, 0x11, 0xAA, 0x33, 40}, {0, 0, 0, 0});
    int newBoot = 0;
    ASSERT_EQ(CheckNewBoot(h, &newBoot), 1);
    EXPECT_EQ(newBoot, 1);
    EXPECT_EQ(ctl.sent.back(), (Cmd{0xD4, 0x11, 0xAA, 0x33, 40}));
    EXPECT_EQ(clock.sleeps.back(), 40);
}

// Fields an export has filled before a later exchange fails keep what it wrote; the rest
// keep what the caller had.
TEST_F(Information, StateWordsOfPageZeroStayWhenPageOneFails) {
    ctl.on({0xE0, 0, 0xFF, 0, 0}, {0x12, 0x34, 0x56, 0x78});  // page 1 is rejected
    KVStateFlags flags{};
    flags.size = 0xDEADBEEF;
    // The preset value reveals any write to the words of page 1.
    flags.w2 = flags.w3 = 0x9999;
    EXPECT_EQ(GetStateFlagEx(h, &flags), 0);
    // Unlike the product number, these words come high byte first, and the first pair fills w1,
    // not w0.
    EXPECT_EQ(flags.w1, 0x1234);
    EXPECT_EQ(flags.w0, 0x5678);
    EXPECT_EQ(flags.w2, 0x9999);
    EXPECT_EQ(flags.w3, 0x9999);
    // The size member is neither checked nor changed by this call.
    EXPECT_EQ(flags.size, 0xDEADBEEF);
}

TEST_F(Information, InterfaceFlagsFromTheStateRegisterStayWhenTheNextReadFails) {
    master(0, 0);
    controllers(1);
    ctl.on({0xE0, 0, 0xF0, 0, 0}, {0, 0, 0x20, 0});  // flags 2; register 0x40 is rejected
    KVFirmwareInfo info{};
    info.size = 100;
    // The preset 0xEE has bits that 2 lacks, so the result shows the field was assigned and not
    // merged.
    info.interfaceFlags = 0xEE;
    EXPECT_EQ(GetFWInformation(h, &info), 0);
    EXPECT_EQ(info.interfaceFlags, 2);
    EXPECT_EQ(info.build, 345);
}

}  // namespace
