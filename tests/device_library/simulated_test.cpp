// The library against the in-process simulated controller: identification and version texts
// as the model answers them.
#include <gtest/gtest.h>

#include "simulated_library.h"

namespace {

// Each test describes a controller in configuration text, adds it to the simulator and then finds
// it through the library, so adding must come before finding. The handle obtained that way is used
// for the exported calls, and the checks look at returned records, at raw replies or at the
// simulator's log of what was sent.
class Simulated : public ::testing::Test, protected kvtest::SimulatedLibrary {
  protected:
    static kvsim::Config config(const std::string& text) { return kvtest::simConfig(text); }
};

TEST_F(Simulated, ThreeSlavesOneInItsBootLoader) {
    sim->addHid(
        {},
        config(
            "slaves = 3\nslave2.boot = on\nslave3.letter = 2\nboot_major = 1\nboot_minor = 5\n"));
    const KVHandle h = findHid();
    KVVersionRecordA v{};
    ASSERT_EQ(GetFWVersion(h, &v), 1);
    EXPECT_EQ(v.slaveCount, 3);
    EXPECT_STREQ(v.texts[0], "KV3500.1.2.345   Boot : 1.5 ");
    EXPECT_EQ(std::string(v.texts[1]).rfind("KV3500S.1.2.345   Boot : ", 0), 0u) << v.texts[1];
    EXPECT_STREQ(v.texts[2], "KV3500S.1.5");  // a boot loader reports its own version
    EXPECT_EQ(v.slaveBoot[1], 1);
    // Letter 2 becomes B and stands before the S that marks a slave.
    EXPECT_EQ(std::string(v.texts[3]).rfind("KV3500BS.", 0), 0u) << v.texts[3];
    // The controller is back on the master with scanning on.
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0};
    ASSERT_EQ(SendCmd(h, cmd, cmd), 1);
    // A slave sets bit 15 of its product number, so one still selected would give 36268 instead of
    // 3500.
    EXPECT_EQ(cmd[1] + 256 * cmd[2], 3500);
    uint8_t flags[4];
    ASSERT_EQ(GetStateFlag(h, flags), 1);
    EXPECT_EQ(flags[0] & 1, 1);
}

TEST_F(Simulated, MasterInItsBootLoader) {
    sim->addHid({}, config("boot = on\n"));
    const KVHandle h = findHid();
    KVVersionRecordA v{};
    ASSERT_EQ(GetFWVersion(h, &v), 1);
    EXPECT_EQ(v.masterBoot, 1);
    // The suffix is seven characters long, so this requires it to end the text.
    EXPECT_EQ(std::string(v.texts[0]).find(" (Boot)"), std::string(v.texts[0]).size() - 7)
        << v.texts[0];
    EXPECT_STREQ(v.texts[1], "");
}

TEST_F(Simulated, LyraOverHid) {
    sim->addHid({}, config("series = lyra\nproduct = 6001\n"));
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    int port;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV6001");
    KVFirmwareInfo info{};
    info.size = 100;
    ASSERT_EQ(GetFWInformation(h, &info), 1);
    EXPECT_EQ(info.product, 6001);
    // The record call succeeds for this series, but leaves flags and panel text empty.
    EXPECT_EQ(info.interfaceFlags, 0);
    EXPECT_STREQ(info.panelText, "");
    // Standard-only exports refuse a Lyra controller.
    char text[40];
    EXPECT_EQ(GetPanelSizeInfo(h, 1, text), 0);
    EXPECT_EQ(ResetMPU(h), 0);
}

TEST_F(Simulated, RejectionsAndLostRepliesReachTheCaller) {
    kvsim::Controller& c = sim->addHid();
    const KVHandle h = findHid();
    // Set only after the controller was found, so that the search does not use up the single
    // rejection.
    c.faults().rejectNext = 1;
    uint8_t cmd[5] = {0xED, 0, 0, 0, 0}, reply[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(SendCmd(h, cmd, reply), 0);
    // The reply buffer is overwritten even though the call reports failure.
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(SendCmd(h, cmd, reply), 1);
}

TEST_F(Simulated, MonitorIdIsWrittenInsideAnUpdateAndStored) {
    sim->addHid();
    const KVHandle h = findHid();
    const uint8_t id[4] = {7, 0, 0, 0};
    ASSERT_EQ(SetMonitorID(h, id), 1);
    int read = 0;
    ASSERT_EQ(GetMonitorID(h, &read), 1);
    EXPECT_EQ(read, 7);
    // The write sits between the update lock and its release, followed by the flush.
    std::vector<std::vector<uint8_t>> commands;
    for (const auto& call : sim->log(kvsim::Op::SetFeature))
        commands.emplace_back(call.bytes.begin() + 1, call.bytes.end());
    // A command that was not sent yields the list length, so it fails as the left side of a
    // comparison.
    const auto at = [&](std::vector<uint8_t> c) {
        return std::find(commands.begin(), commands.end(), c) - commands.begin();
    };
    // The 7 from the first byte of the id travels as the last command byte.
    EXPECT_LT(at({0xF6, 0, 0x9F, 0, 1}), at({0xE1, 0, 0x49, 0, 7}));
    EXPECT_LT(at({0xE1, 0, 0x49, 0, 7}), at({0xF6, 0, 0x90, 0, 0}));
    EXPECT_LT(at({0xF6, 0, 0x90, 0, 0}), at({0xF6, 0, 0x9F, 0, 0}));
}

}  // namespace
