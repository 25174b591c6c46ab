// Storage commands of both generations: update lock, flush, reloads, calibration, the
// all-sensor-driver switch and event halt.
#include <algorithm>

#include "scripted_test.h"

using namespace kvtest;

namespace {

// Builds a command of the item protocol from group, number and two values. Values left out are
// sent as 0.
Cmd F6(uint8_t g, uint8_t n, uint8_t b3 = 0, uint8_t b4 = 0) {
    return {0xF6, g, n, b3, b4};
}
const Cmd kLockOn = F6(0, 0x9F, 0, 1), kLockOff = F6(0, 0x9F, 0, 0);

class Storage : public ScriptedTest {};

TEST_F(Storage, ItemProtocolCommands) {
    struct Case {
        const char* name;
        std::function<int()> call;
        std::vector<Cmd> sent;
    };
    // Each row gives the exact commands expected, in order. The three reloads are wrapped in lock
    // and unlock, while the calibration, sensor and halt commands go out alone. "reload all"
    // shares number 0x91 with "reload defaults" and differs only in the values 0x55 0xAA.
    const std::vector<Case> cases = {
        {"lock", [] { return ParameterUpdateLock(kHandle, 1); }, {kLockOn}},
        {"unlock", [] { return ParameterUpdateLock(kHandle, 0); }, {kLockOff}},
        {"reload all",
         [] { return ReloadAllDefaultParameter(kHandle); },
         {kLockOn, F6(0, 0x91, 0x55, 0xAA), kLockOff}},
        {"reload defaults",
         [] { return ReloadDefaultParameter(kHandle); },
         {kLockOn, F6(0, 0x91), kLockOff}},
        {"reload stored",
         [] { return ReloadFlushParameter(kHandle); },
         {kLockOn, F6(0, 0x92), kLockOff}},
        {"pre-setup", [] { return CalibrationPreSetup(kHandle); }, {F6(8, 0x91)}},
        {"activate", [] { return ActivateCalibrationParameter(kHandle); }, {F6(8, 0x90)}},
        {"all sensors", [] { return UseAllSensorDriver(kHandle, 3); }, {F6(2, 0x90, 0xAA, 3)}},
        {"halt", [] { return SwitchEventHalt(kHandle, 1); }, {F6(14, 0x90, 0, 1)}},
        {"clear halt", [] { return ClearEventHalt(kHandle); }, {F6(14, 0x91)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the commands of earlier rows would still be in the list and the comparison
        // would fail.
        dev.sent.clear();
        EXPECT_EQ(c.call(), 1);
        EXPECT_EQ(dev.sent, c.sent);
    }
}

TEST_F(Storage, FlushAndEventHaltReadTheirReplies) {
    // The key is group and number, so this status answers the flush command, and FlushParameter
    // has to hand it on to the caller.
    dev.writeStatus[{0, 0x90}] = 0x05;
    dev.item(14, 0x50, 0x01, 0x00);
    uint8_t status = 0, halt = 0;
    ASSERT_EQ(FlushParameter(kHandle, &status), 1);
    EXPECT_EQ(status, 0x05);
    ASSERT_EQ(GetEventHalt(kHandle, &halt), 1);
    // The item holds 1 and 0, and the halt state is the first of the two.
    EXPECT_EQ(halt, 1);
}

TEST_F(Storage, RefusalsByR4) {
    // A status of 0xFF means refused, and the library turns it into a return value of 0.
    dev.writeStatus[{0, 0x9F}] = 0xFF;
    EXPECT_EQ(ParameterUpdateLock(kHandle, 1), 0);
    EXPECT_EQ(ReloadDefaultParameter(kHandle), 0);
    // One lock command from each of the two calls.
    EXPECT_EQ(dev.sent.size(), 2u);  // the reload stops at its lock
    dev.writeStatus[{14, 0x90}] = 0xFF;
    EXPECT_EQ(SwitchEventHalt(kHandle, 0), 0);
}

TEST_F(Storage, UseAllSensorDriverNeedsVersionAbove111) {
    // 111 is the highest version that is still turned away, and the call fails before anything is
    // sent.
    configure(1, 111);
    EXPECT_EQ(UseAllSensorDriver(kHandle, 1), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(Storage, ItemProtocolOnlyCommandsFailOnTheEarlierGeneration) {
    // Generation 0 has no item protocol, so these calls must fail without putting a command on the
    // wire that the controller would not know.
    configure(0, 0);
    uint8_t halt = 0;
    EXPECT_EQ(CalibrationPreSetup(kHandle), 0);
    EXPECT_EQ(ActivateCalibrationParameter(kHandle), 0);
    EXPECT_EQ(UseAllSensorDriver(kHandle, 1), 0);
    EXPECT_EQ(SwitchEventHalt(kHandle, 1), 0);
    EXPECT_EQ(GetEventHalt(kHandle, &halt), 0);
    EXPECT_EQ(ClearEventHalt(kHandle), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(Storage, LyraAndVegaFail) {
    // Generation 1 would normally use the item protocol. Here the series decides, and both calls
    // fail before sending.
    configure(1, 120, {0x82}, kv::kSeriesLyra);
    uint8_t status = 0;
    EXPECT_EQ(ParameterUpdateLock(kHandle, 1), 0);
    EXPECT_EQ(FlushParameter(kHandle, &status), 0);
    EXPECT_TRUE(dev.sent.empty());
}

TEST_F(Storage, EarlierLockAndFlushAreSentTwiceThroughTheSharedBuffer) {
    configure(0, 0);
    dev.rejected.insert({0xF3, 0, 0x07, 0, 1});  // the first half's answer does not matter
    // The controller answers EA with changed bytes: the second exchange must send them.
    dev.script = [](const Cmd& c) -> std::optional<Cmd> {
        // Only an EA whose fourth byte is 0 gets the changed answer. If the library reuses the
        // reply buffer for the second exchange, the 0x11 appears in that command; a fresh buffer
        // would send 0 again.
        if (c[0] == 0xEA && c[3] == 0) return Cmd{0xEA, c[1], c[2], 0x11, c[4]};
        return std::nullopt;
    };
    ASSERT_EQ(ParameterUpdateLock(kHandle, 1), 1);
    // The lock consists of two different commands, F3 and then F7, both carrying the lock value in
    // the last byte.
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{{0xF3, 0, 0x07, 0, 1}, {0xF7, 0, 0, 0, 1}}));

    dev.sent.clear();
    uint8_t status = 0;
    ASSERT_EQ(FlushParameter(kHandle, &status), 1);
    EXPECT_EQ(status, 15);
    // The flush is two pairs, first with 0 and then with 0xAA in the third byte. The second pair
    // starts from a clean buffer, as its fourth byte is 0 again.
    EXPECT_EQ(dev.sent, (std::vector<Cmd>{{0xEA, 0, 0, 0, 0},
                                          {0xEA, 0, 0, 0x11, 0},
                                          {0xEA, 0, 0xAA, 0, 0},
                                          {0xEA, 0, 0xAA, 0x11, 0}}));

    // Both exchanges of a pair must succeed.
    dev.rejected.insert({0xEA, 0, 0, 0x11, 0});
    // This rejects the second exchange of the first pair, and unlike the rejected F3 of the lock
    // it makes the whole call fail.
    EXPECT_EQ(FlushParameter(kHandle, &status), 0);
}

TEST_F(Storage, EarlierReloadKeepsInterfaceAndPinRegisters) {
    // The top bit of the feature byte (0x82 against 0x02) tells the library that there are extra
    // banks, and only then is register 0x3D of bank 0x90 kept too.
    for (uint8_t extraBank : {0, 1}) {
        SCOPED_TRACE(int(extraBank));
        dev = {};
        configure(0, 0, {uint8_t(extraBank ? 0x82 : 0x02)});
        const uint8_t kept[] = {0x40, 0x41, 0x42, 0x4A, 0x4B};
        // Gives each register a value of its own, for example 0x41 in register 0x40, so that a
        // mixed-up write-back would be noticed.
        for (uint8_t r : kept) dev.reg(r, uint8_t(r + 1));
        dev.reg(0x3D, 0x77, 0x90);
        ASSERT_EQ(ReloadDefaultParameter(kHandle), 1);
        // The order matters: lock, read the registers to keep, reload, write them back, unlock.
        // Reading after the reload would save the reloaded values instead of the kept ones.
        std::vector<Cmd> expected = {{0xF3, 0, 0x07, 0, 1}, {0xF7, 0, 0, 0, 1}};
        for (uint8_t r : kept) expected.push_back({0xE0, 0, r, 0, 0});
        if (extraBank) expected.push_back({0xE0, 0x90, 0x3D, 0, 0});
        for (Cmd c : {Cmd{0xEC, 0, 0xAA, 0, 0}, Cmd{0xEC, 0, 0xAA, 0, 0}, Cmd{0xEC, 0, 0, 0, 0},
                      Cmd{0xEC, 0, 0, 0, 0}})
            expected.push_back(c);
        for (uint8_t r : kept) expected.push_back({0xE1, 0, r, 0, uint8_t(r + 1)});
        if (extraBank) expected.push_back({0xE1, 0x90, 0x3D, 0, 0x77});
        expected.push_back({0xF3, 0, 0x07, 0, 0});
        expected.push_back({0xF7, 0, 0, 0, 0});
        EXPECT_EQ(dev.sent, expected);
        // Each reload must wait 100 twice. The list is emptied afterwards because dev = {} does
        // not touch the clock, and the second round would otherwise count four.
        EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 100), 2);
        clock.sleeps.clear();
    }
    // ReloadFlushParameter sends value 1.
    dev.sent.clear();
    ASSERT_EQ(ReloadFlushParameter(kHandle), 1);
    // The last byte tells the two reloads apart: 0 for the defaults, 1 for the stored values.
    EXPECT_EQ(dev.sentWith(0xEC)[0], (Cmd{0xEC, 0, 0xAA, 0, 1}));
}

TEST_F(Storage, EarlierReloadAll) {
    configure(0, 0);
    ASSERT_EQ(ReloadAllDefaultParameter(kHandle), 1);
    EXPECT_EQ(
        dev.sentWith(0xEC),
        (std::vector<Cmd>{
            {0xEC, 0, 0xAA, 0, 0}, {0xEC, 0, 0xAA, 0, 0}, {0xEC, 0, 0, 0, 0}, {0xEC, 0, 0, 0, 0}}));
    // The EC commands are the same as for ReloadDefaultParameter. The difference is that no
    // register is written back, so the kept ones are reloaded as well.
    EXPECT_TRUE(dev.sentWith(0xE1).empty());
}

}  // namespace
