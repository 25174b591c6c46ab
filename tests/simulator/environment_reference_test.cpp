// The firmware's environment reference and the hopping modes' noise in the controller model:
// builds of both generations, what is stored, what survives a restart or a power cut, and a
// row that is noisy in one hopping mode only.
#include "kvsim/environment_reference.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kvsim/matrix.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

using test::ask;
using test::config;

const Bytes5 kQuery{0xE4, 0, 0, 0, 0};

// Joins the last two reply bytes, high byte first, or gives 0xFFFF when there is no reply. The
// high byte is 1 while a build runs and the low byte is 1 while no reference exists, so 0x0101
// means both. This is no passive read: each call is a poll that moves a running build forward.
uint16_t status(Controller& d) {
    const auto r = ask(d, kQuery);
    return r ? uint16_t((*r)[3] << 8 | (*r)[4]) : 0xFFFF;
}

// Reads the count of stores straight from the model, because the status reply does not tell a
// stored reference from one only in use.
int stored(Controller& d) {
    return d.shared<EnvironmentReference>().stored;
}

TEST(EnvironmentReference, QueryGivesVersionAndStatus) {
    Controller d(config("env_ref.version = 0x0102\nenv_ref.initialized = off"));
    EXPECT_EQ(ask(d, kQuery), (Bytes5{0xE4, 0x01, 0x02, 0x00, 0x01}));
}

// Version 0 selects the first generation, which takes 0 in the last byte to build and needs no
// store command. A refusal echoes the command with 0xAA in front. With build_polls = 2, two
// queries report the build and the third finds it finished and stored.
TEST(EnvironmentReference, FirstGenerationBuildsAndStoresByItself) {
    Controller d(config("env_ref.version = 0\nenv_ref.build_polls = 2"));
    EXPECT_EQ(status(d), 0x0000);
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 1}), (Bytes5{0xAA, 1, 0, 0, 1}));  // the newer form
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 0}), (Bytes5{0xE4, 1, 0, 0, 0}));
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 0}), (Bytes5{0xAA, 1, 0, 0, 0}));  // one build at a time
    // The old reference is gone while the new one is built.
    EXPECT_EQ(status(d), 0x0101);
    EXPECT_EQ(status(d), 0x0101);
    EXPECT_EQ(status(d), 0x0000);
    EXPECT_EQ(stored(d), 1);
}

// In the newer form the last byte is 1 to build and 2 to store. The old reference stays valid
// during the build, so the status is 0x0100 and not 0x0101. A store uses up the build, so a second
// one is refused.
TEST(EnvironmentReference, NewerBuildIsStoredOnlyWhenAsked) {
    Controller d(config("env_ref.build_polls = 1"));
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 2}), (Bytes5{0xAA, 1, 0, 0, 2}));  // nothing built yet
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 0}), (Bytes5{0xAA, 1, 0, 0, 0}));  // the first-generation form
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 1}), (Bytes5{0xE4, 1, 0, 0, 1}));
    EXPECT_EQ(status(d), 0x0100);
    EXPECT_EQ(status(d), 0x0000);  // the old reference stays in use
    EXPECT_EQ(stored(d), 0);
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 2}), (Bytes5{0xE4, 1, 0, 0, 2}));
    EXPECT_EQ(stored(d), 1);
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 2}), (Bytes5{0xAA, 1, 0, 0, 2}));  // stored once
}

TEST(EnvironmentReference, StuckBuildAndRefusedStore) {
    Controller d(config("env_ref.stuck = on\nenv_ref.build_polls = 1"));
    ask(d, {0xE4, 1, 0, 0, 1});
    // With one poll configured, a normal build would be over after the first query.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(status(d), 0x0100);
    Controller refusing(config("env_ref.store_fails = on\nenv_ref.build_polls = 1"));
    ask(refusing, {0xE4, 1, 0, 0, 1});
    // This one poll completes the build although its reply still says busy. Without it the store
    // would be refused for lack of a finished build, and store_fails would go untested.
    status(refusing);
    EXPECT_EQ(ask(refusing, {0xE4, 1, 0, 0, 2}), (Bytes5{0xAA, 1, 0, 0, 2}));
}

// Starting a first-generation build discards the old reference at once, so a cut before the end
// leaves nothing to fall back on: status 0x0001.
TEST(EnvironmentReference, PowerCutDuringAFirstGenerationBuildLeavesNoReference) {
    Controller d(config("env_ref.version = 0"));
    ask(d, {0xE4, 1, 0, 0, 0});
    d.unplug();
    d.plug();
    EXPECT_EQ(status(d), 0x0001);
    EXPECT_EQ(stored(d), 0);
}

// A newer build is held only in memory until it is stored. The cut loses it, while the old
// reference was never touched.
TEST(EnvironmentReference, PowerCutBeforeANewerStoreKeepsTheOldReference) {
    Controller d(config("env_ref.build_polls = 1"));
    ask(d, {0xE4, 1, 0, 0, 1});
    status(d);
    d.unplug();
    d.plug();
    EXPECT_EQ(status(d), 0x0000);
    EXPECT_EQ(ask(d, {0xE4, 1, 0, 0, 2}), (Bytes5{0xAA, 1, 0, 0, 2}));  // the build is lost
}

TEST(EnvironmentReference, StoredReferenceSurvivesTheStateFile) {
    Controller d(config("env_ref.initialized = off\nenv_ref.build_polls = 1"));
    // The state holds only what differs from the configuration, so it is empty before anything has
    // been stored.
    EXPECT_TRUE(d.saveState().entries().empty());
    ask(d, {0xE4, 1, 0, 0, 1});
    status(d);
    ask(d, {0xE4, 1, 0, 0, 2});
    EXPECT_TRUE(d.dirty());
    const auto path = std::filesystem::temp_directory_path() /
                      ("kvsim_envref_" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    ASSERT_TRUE(d.saveState().save(path.string()));
    const auto loaded = Config::load(path.string());
    // Removed before the assertion, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded);
    // This controller also starts without a reference, so the good status below can come only from
    // the restored state.
    Controller after(config("env_ref.initialized = off"));
    after.restoreState(*loaded);
    EXPECT_EQ(status(after), 0x0000);
    EXPECT_EQ(stored(after), 1);
}

TEST(HoppingNoise, NoisyRowOfOneModeShowsInItsNoiseValueAndItsFrames) {
    Controller d(config("hopping.noisy_rows = 1 3\nmatrix.noise = 4"));
    // The pair "1 3" makes row 3 noisy in mode 1. The reply lists one noise value per mode: 4, 150
    // and 4 for modes 0, 1 and 2.
    EXPECT_EQ(ask(d, {0xF5, 0, 5, 0, 0}), (Bytes5{0xF5, 4, 150, 4, 0}));  // three modes
    const auto& m = d.shared<MatrixState>();
    // Gives the highest minus the lowest value of one cell over 20 frames, for the row passed in.
    // As m is a reference, a mode switch between calls takes effect.
    auto spreadOfRow3 = [&](int row) {
        int lo = 0xFFFF, hi = 0;
        for (uint64_t f = 0; f < 20; ++f) {
            const int v = frameWord(m, FrameKind::Raw, 0, f, row, 2);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    };
    // Noise of 4 either way allows a spread of 8. Row 3 stays within it in mode 0 and exceeds it
    // only after the switch to mode 1, while row 2 stays quiet there.
    EXPECT_LE(spreadOfRow3(3), 8);
    EXPECT_EQ(ask(d, {0xF5, 0, 0xFF, 0, 1}), (Bytes5{0xF5, 0, 0xFF, 0, 1}));
    EXPECT_GT(spreadOfRow3(3), 100);
    EXPECT_LE(spreadOfRow3(2), 8);
}

TEST(HoppingNoise, SettingsCarryModeAndFrequency) {
    Controller d(config("hopping.frequencies = 2"));
    // The last byte is 4 * frequency + mode, so 6 is frequency 1 with mode 2. The query with 0x0F
    // returns the mode alone. With two frequencies and three modes, the highest valid values are 1
    // and 2.
    EXPECT_EQ(ask(d, {0xF5, 0, 0xFF, 0, 4 * 1 + 2}), (Bytes5{0xF5, 0, 0xFF, 0, 6}));
    EXPECT_EQ(ask(d, {0xF5, 0, 0x0F, 0, 0}), (Bytes5{0xF5, 0, 0, 0, 2}));
    EXPECT_EQ(ask(d, {0xF5, 0, 0xFF, 0, 4 * 2 + 0}), (Bytes5{0xAA, 0, 0xFF, 0, 8}));  // frequency 2
    EXPECT_EQ(ask(d, {0xF5, 0, 0xFF, 0, 3}), (Bytes5{0xAA, 0, 0xFF, 0, 3}));          // mode 3
    // The setting can also travel in the third byte as the value minus 16: 5 is 4 * 1 + 1, sent as
    // 0xF5. The query after it reports mode 1.
    EXPECT_EQ(ask(d, {0xF5, 0, uint8_t(5 - 16), 0, 0}), (Bytes5{0xF5, 0, uint8_t(5 - 16), 0, 0}));
    EXPECT_EQ(ask(d, {0xF5, 0, 0x0F, 0, 0}), (Bytes5{0xF5, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace kvsim
