// Both environment reference builders against the simulated controller on the virtual clock:
// a quiet panel builds and the controller holds the new reference; a row noisy in one hopping
// mode fails the build and stores nothing unless the user builds anyway; a controller that
// goes away or a user who cancels ends the build with its result, and an interrupted build
// leaves the controller in a state the next status query tells truthfully.
#include <algorithm>
#include <array>
#include <optional>

#include "binding/controller_queries.h"
#include "diagnostics/env_builder.h"
#include "engine_fixture.h"
#include "kvsim/environment_reference.h"
#include "kvsim/states.h"

namespace kvtest {
namespace {

using kv::diag::EnvBuilder;
using Command = std::array<uint8_t, 5>;

std::vector<Command>* gSent = nullptr;
// The controller whose answer to the command in gLoseReplyTo is lost once.
kvsim::Controller* gController = nullptr;
std::optional<Command>* gLoseReplyTo = nullptr;

int recordingSendCmd(KVHandle h, const uint8_t* command, uint8_t* reply) {
    const Command c{command[0], command[1], command[2], command[3], command[4]};
    if (gSent) gSent->push_back(c);
    if (gController && gLoseReplyTo && *gLoseReplyTo == c) {
        gController->faults().loseNext = 1;
        gLoseReplyTo->reset();
    }
    return ::SendCmd(h, command, reply);
}

class Recorder : public kv::diag::EnvBuildObserver {
  public:
    void shown(bool v) override { covers.push_back(v); }
    void progress(const std::string& t) override { texts.push_back(t); }
    void question(const std::string& t) override { questions.push_back(t); }
    void finished(int r) override { results.push_back(r); }
    std::vector<bool> covers;
    std::vector<std::string> texts, questions;
    std::vector<int> results;
};

// A 8 × 10 panel with a smooth baseline and little noise, environment references supported.
constexpr const char* kQuiet =
    "slaves = 0\nfeatures = 0x82 0 0 0 0x11 0 0 0\nmatrix.rows = 8\nmatrix.columns = 10\n"
    "matrix.spread = 20\nmatrix.noise = 3\n";

class EnvBuild : public EngineFixture {
  protected:
    EnvBuild() {
        api.SendCmd = &recordingSendCmd;
        gSent = &sent;
        gLoseReplyTo = &loseReplyTo;
    }
    ~EnvBuild() override {
        gSent = nullptr;
        gController = nullptr;
        gLoseReplyTo = nullptr;
    }

    // Connects, puts the thresholds in place as the parameter pages read them, and makes
    // the builder of the controller's reference version.
    void open(const std::string& config) {
        ASSERT_TRUE(connect(std::string(kQuiet) + config));
        gController = controller;
        auto& r = holdings.parameters.records;
        r.antiNoise.item1.deviceValue = 9;
        r.finger.threshold = 40;
        r.panel.item3.deviceValue = 0;
        r.driveIC.count = 2;
        r.driveIC.lines[0] = r.driveIC.lines[1] = 5;
        const auto reference = kv::binding::readEnvironmentReference(access);
        ASSERT_TRUE(reference);
        if (reference->version == 0)
            builder =
                std::make_unique<kv::diag::FirstGenerationBuilder>(access, state, timers, observer);
        else
            builder = std::make_unique<kv::diag::NewerBuilder>(access, timers, observer);
        builder->refresh();
    }
    // Starts and runs until the build ends or a question is asked.
    void run() {
        sent.clear();
        builder->start();
        EXPECT_TRUE(runUntil([&] { return !builder->running() || builder->asking(); }));
    }
    void answer(bool yes) {
        ASSERT_TRUE(builder->asking());
        builder->answer(yes);
        EXPECT_TRUE(runUntil([&] { return !builder->running(); }));
    }
    int result() const { return observer.results.empty() ? -1 : observer.results.back(); }
    kvsim::EnvironmentReference& reference() {
        return controller->shared<kvsim::EnvironmentReference>();
    }
    bool sentCommand(const Command& c) const {
        return std::find(sent.begin(), sent.end(), c) != sent.end();
    }
    kv::diag::NewerBuilder& newer() { return dynamic_cast<kv::diag::NewerBuilder&>(*builder); }
    kv::diag::FirstGenerationBuilder& first() {
        return dynamic_cast<kv::diag::FirstGenerationBuilder&>(*builder);
    }
    // Unplugs the controller while its firmware builds and stops the builder as the panel
    // does at the removal; the build must end with "Device plug out".
    void unplugWhileBuilding() {
        builder->start();
        runUntil([&] { return reference().building; });
        controller->unplug();
        builder->stop();
        EXPECT_TRUE(runUntil([&] { return !builder->running(); }, 2000));
        EXPECT_EQ(observer.results, std::vector<int>{4});
        EXPECT_EQ(observer.covers.back(), false);
        EXPECT_EQ(observer.texts.back(), "Device plug out, stop build.");
        controller->plug();
    }
    bool scanning() { return controller->master().state<kvsim::ScanState>().scanning; }

    std::vector<Command> sent;
    std::optional<Command> loseReplyTo;
    Recorder observer;
    std::unique_ptr<EnvBuilder> builder;
};

constexpr Command kStartFirst{0xE4, 1, 0, 0, 0}, kStartNewer{0xE4, 1, 0, 0, 1},
    kStore{0xE4, 1, 0, 0, 2};

TEST_F(EnvBuild, NewerQuietPanelBuildsAndTheControllerHoldsTheNewReference) {
    open("");
    run();
    EXPECT_EQ(observer.results, std::vector<int>{0});
    EXPECT_EQ(observer.covers, (std::vector<bool>{true, false}));
    EXPECT_TRUE(observer.questions.empty());
    EXPECT_TRUE(sentCommand(kStartNewer));
    EXPECT_TRUE(sentCommand(kStore));
    EXPECT_EQ(reference().stored, 1);
    EXPECT_TRUE(reference().initialized);
    EXPECT_TRUE(scanning());  // scanning back on after the baseline was read
    EXPECT_EQ(observer.texts.front(), "Work in progress. Please wait....0%");
    EXPECT_EQ(observer.texts.back(), "Work in progress. Please wait....95%");
    const auto& c = newer().checks();
    EXPECT_EQ(c.modes, 3);
    EXPECT_EQ(c.stage, 5);  // noise, raw data near and three modes of base flat
    ASSERT_EQ(c.flat.size(), 3u);
    for (const auto& m : c.flat) EXPECT_FALSE(m.failed);
}

TEST_F(EnvBuild, NewerNoisyRowOnOneModeFailsAndStoresNothing) {
    open("hopping.noisy_rows = 1 3\n");
    run();
    EXPECT_EQ(observer.questions,
              std::vector<std::string>{"Environment too noisy. Build anyway ?"});
    answer(false);
    EXPECT_EQ(observer.results, std::vector<int>{6});
    EXPECT_STREQ(kv::diag::envResultText(result()),
                 "Result : Build failed. Environment too noisy.");
    EXPECT_FALSE(sentCommand(kStore));
    EXPECT_EQ(reference().stored, 0);
    EXPECT_EQ(newer().checks().noise[1], 150);
    EXPECT_EQ(newer().checks().stage, 1);
}

TEST_F(EnvBuild, NewerNoisyBuildAnywayStores) {
    open("hopping.noisy_rows = 1 3\n");
    run();
    answer(true);
    EXPECT_EQ(observer.results, std::vector<int>{0});
    EXPECT_EQ(reference().stored, 1);
}

TEST_F(EnvBuild, NewerRoughBaselineFailsBaseFlatAndMayBeStoredAnyway) {
    open("matrix.spread = 80\n");
    run();
    EXPECT_EQ(observer.questions,
              std::vector<std::string>{"Check base flat failed. Build anyway ?"});
    EXPECT_TRUE(scanning());  // scanning is back on while the question waits
    answer(true);
    EXPECT_EQ(observer.results, std::vector<int>{0});
    EXPECT_EQ(reference().stored, 1);
}

TEST_F(EnvBuild, NewerDeadNodeFailsRawDataNear) {
    open("matrix.dead_nodes = 4 5\n");
    run();
    EXPECT_EQ(observer.questions,
              std::vector<std::string>{"Check raw data near failed. Build anyway ?"});
    answer(false);
    EXPECT_EQ(observer.results, std::vector<int>{8});
    EXPECT_EQ(reference().stored, 0);
    const auto& flags = newer().checks().flags;
    EXPECT_TRUE(flags[4 * 10 + 5] & kv::diag::kSensorNearFault);  // against row 5
    EXPECT_TRUE(flags[3 * 10 + 5] & kv::diag::kSensorNearFault);  // row 3 against it
    EXPECT_TRUE(flags[4 * 10 + 4] & kv::diag::kDriverNearFault);  // column 4 against it
}

TEST_F(EnvBuild, NewerStuckFirmwareTimesOutAfterTwentyTicks) {
    open("env_ref.stuck = on\n");
    const uint64_t t0 = clock.nowMs();
    run();
    EXPECT_EQ(observer.results, std::vector<int>{5});
    EXPECT_GE(clock.nowMs() - t0, 1000u + 20 * 500u);
    EXPECT_FALSE(sentCommand(kStore));
}

TEST_F(EnvBuild, NewerRefusedStoreIsSaveFailed) {
    open("env_ref.store_fails = on\n");
    run();
    EXPECT_EQ(observer.results, std::vector<int>{10});
}

class EitherBuilder : public EnvBuild, public ::testing::WithParamInterface<int> {};

TEST_P(EitherBuilder, NoHoppingInformationEndsTheBuildAtOnce) {
    open("env_ref.version = " + std::to_string(GetParam()) + "\nfault.reject_opcodes = 0xF5\n");
    run();
    EXPECT_EQ(observer.results, std::vector<int>{1});
    EXPECT_FALSE(sentCommand(kStartFirst));
    EXPECT_FALSE(sentCommand(kStartNewer));
}

// The answer to the firmware's start is lost: the firmware builds, and the library's second
// attempt is refused because it does. The build ends unable to start; the next one waits
// for the firmware's build to end before it starts its own.
TEST_P(EitherBuilder, ABuildCutShortByALostAnswerDoesNotFailTheNext) {
    open("env_ref.version = " + std::to_string(GetParam()) + "\n");
    const Command start = GetParam() == 0 ? kStartFirst : kStartNewer;
    loseReplyTo = start;
    run();
    ASSERT_EQ(observer.results, std::vector<int>{2});
    ASSERT_TRUE(reference().building);
    run();
    EXPECT_EQ(observer.results, (std::vector<int>{2, 0}));
    // Status queries until the old build had ended, then the start of the new one.
    const auto started = std::find(sent.begin(), sent.end(), start);
    ASSERT_NE(started, sent.end());
    EXPECT_GE(std::count(sent.begin(), started, Command{0xE4, 0, 0, 0, 0}), 2);
    EXPECT_FALSE(reference().building);
    EXPECT_TRUE(reference().initialized);
    EXPECT_GE(reference().stored, 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, EitherBuilder, ::testing::Values(0, 1),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

TEST_F(EnvBuild, FirstGenerationQuietPanelBuilds) {
    open("env_ref.version = 0\n");
    EXPECT_EQ(first().threshold(), 11);  // T_N of 9 raised to 11
    run();
    EXPECT_EQ(observer.results, std::vector<int>{0});
    EXPECT_TRUE(sentCommand(kStartFirst));
    EXPECT_FALSE(sentCommand(kStore));
    EXPECT_EQ(reference().stored, 1);
    EXPECT_TRUE(reference().initialized);
    // Each mode measured once, at its first frequency (settings 0, 1, 2 in the plain form).
    const Command modes[] = {{0xF5, 0, 0xF0, 0, 0}, {0xF5, 0, 0xF1, 0, 0}, {0xF5, 0, 0xF2, 0, 0}};
    for (const auto& c : modes) EXPECT_TRUE(sentCommand(c));
    const auto& m = first().measurements();
    EXPECT_EQ(m.modesStarted, 4);
    for (int mode = 0; mode < 3; ++mode) EXPECT_LE(m.measures[size_t(mode * 4)].mean, 11);
}

TEST_F(EnvBuild, FirstGenerationNoisyModeAsksAfterEveryFrequencyAndStoresNothing) {
    open("env_ref.version = 0\nhopping.noisy_rows = 1 3\n");
    run();
    EXPECT_EQ(observer.questions,
              std::vector<std::string>{"Environment too noisy. Build anyway ?"});
    // Mode 0 once, then mode 1 at all four frequencies: settings 1, 5, 9, 13.
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(sentCommand({0xF5, 0, uint8_t(4 * f + 1 - 16), 0, 0})) << f;
    answer(false);
    EXPECT_EQ(observer.results, std::vector<int>{6});
    EXPECT_FALSE(sentCommand(kStartFirst));
    EXPECT_EQ(reference().stored, 0);
    EXPECT_TRUE(reference().initialized);  // the old reference is untouched
    const auto& m = first().measurements();
    EXPECT_EQ(m.modesStarted, 2);
    for (int f = 0; f < 4; ++f) EXPECT_GT(m.measures[size_t(4 + f)].mean, 11);
}

TEST_F(EnvBuild, FirstGenerationLogAfterBuildAnywayListsModesMeasured) {
    open("env_ref.version = 0\nhopping.noisy_rows = 0 3\n");
    run();
    answer(true);
    EXPECT_EQ(observer.results, std::vector<int>{0});
    kv::diag::LogHeaderInfo header;
    header.function = "Build Environment Reference";
    const std::string log = builder->log(header);
    EXPECT_NE(log.find("\nThreshold : 11\n"), std::string::npos);
    EXPECT_NE(log.find("\nFrequency mode : 0\n"), std::string::npos);
    EXPECT_EQ(log.find("\nFrequency mode : 1\n"), std::string::npos);
    EXPECT_NE(log.find("\n3, "), std::string::npos);  // all four frequencies of mode 0
}

TEST_F(EnvBuild, FirstGenerationWaitLimitGrowsAfterATimeout) {
    open("env_ref.version = 0\nenv_ref.stuck = on\n");
    const uint64_t t0 = clock.nowMs();
    run();
    EXPECT_EQ(observer.results, std::vector<int>{5});
    EXPECT_GE(clock.nowMs() - t0, 24 * 500u);
    EXPECT_EQ(first().waitLimit(), 28);
    // The firmware still builds: the next build waits for it in vain, and never starts.
    run();
    EXPECT_EQ(observer.results, (std::vector<int>{5, 5}));
    EXPECT_FALSE(sentCommand(kStartFirst));
}

TEST_F(EnvBuild, EscapeCancelsAtTheNextStep) {
    open("env_ref.build_polls = 6\n");
    builder->start();
    runUntil([&] { return observer.texts.size() >= 3; });
    builder->cancel();
    EXPECT_TRUE(runUntil([&] { return !builder->running(); }));
    EXPECT_EQ(observer.results, std::vector<int>{3});
    EXPECT_EQ(observer.texts.back(), "User cancelled, stop build.");
    EXPECT_EQ(reference().stored, 0);
}

TEST_F(EnvBuild, NewerControllerGoneMidBuildEndsCleanlyAndKeepsItsOldReference) {
    open("env_ref.build_polls = 6\n");
    unplugWhileBuilding();
    EXPECT_TRUE(reference().initialized);
    EXPECT_EQ(reference().stored, 0);
}

TEST_F(EnvBuild, FirstGenerationControllerGoneWhileTheFirmwareBuildsLeavesNoReference) {
    open("env_ref.version = 0\nenv_ref.build_polls = 10\n");
    unplugWhileBuilding();
    // Back again: the controller says it holds no reference.
    kv::binding::closeDevice(access);
    ASSERT_TRUE(kv::binding::detectDevice(access, [this](int ms) { clock.sleepMs(ms); }));
    const auto status = kv::binding::readEnvironmentReference(access);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->notInitialized());
    EXPECT_FALSE(status->building());
}

TEST_F(EnvBuild, StopWhileAskingEndsAtOnce) {
    open("hopping.noisy_rows = 1 3\n");
    run();
    ASSERT_TRUE(builder->asking());
    builder->stop();
    EXPECT_FALSE(builder->running());
    EXPECT_EQ(observer.results, std::vector<int>{4});
    EXPECT_EQ(observer.questions.back(), "");  // the buttons hidden
}

}  // namespace
}  // namespace kvtest
