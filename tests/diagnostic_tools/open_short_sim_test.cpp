// The open/short engine against the simulated panel on the virtual clock: a clean panel
// passes, each matrix fault fails the check it is meant for and blames its line or node,
// and a run that loses its controller or its frames never ends as a pass.
#include <algorithm>

#include "diagnostics/frame_reader.h"
#include "diagnostics/open_short_engine.h"
#include "engine_fixture.h"
#include "kvsim/matrix.h"

namespace kvtest {
namespace {

using kv::diag::Check;
using kv::diag::RunEnd;

// Each kind of notice goes to its own list in order of arrival, and the tests compare whole lists,
// so a repeated or missing notice fails them. The order between different kinds is not kept. A
// non-empty ends list is what most waits below use as the sign that a run is over.
class Recorder : public kv::diag::OpenShortObserver {
  public:
    void baseStableEnded(bool stable) override { stableEnds.push_back(stable); }
    void progress(int p) override { positions.push_back(p); }
    void message(const std::string& row) override { rows.push_back(row); }
    void busy(bool b) override { busyNotices.push_back(b); }
    void finished(RunEnd e) override { ends.push_back(e); }

    std::vector<bool> stableEnds, busyNotices;
    std::vector<int> positions;
    std::vector<std::string> rows;
    std::vector<RunEnd> ends;
};

class OpenShortSim : public EngineFixture {
  protected:
    // Needs a connected controller, because the feature bytes are read through the access handle.
    // It returns void since ASSERT_ macros demand that; a failed one leaves only this helper, not
    // the calling test.
    void makeEngine() {
        engine = std::make_unique<kv::diag::OpenShortEngine>(access, state, timers, observer);
        // A reset of an idle engine sends no notice: the tests expect exactly one busy and one
        // idle notice after a whole run.
        engine->reset(setup);
        std::array<uint8_t, 8> features{};
        ASSERT_EQ(api.GetFeatureFlag(access.handle, features.data()), 1);
        // The orientation comes from the controller's own feature bytes and must be in the state
        // before a run or a wait is started.
        state.orientation = kv::diag::deriveOrientation(features, {});
    }
    // EXPECT_ is used because ASSERT_ cannot stand in a function that returns a value. If no end
    // arrives in time, Cancelled is returned, which matches neither Passed nor Failed, so the
    // caller's comparison fails as well.
    RunEnd run(const std::string& config) {
        EXPECT_TRUE(connect(config));
        makeEngine();
        engine->start();
        EXPECT_TRUE(runUntil([&] { return !observer.ends.empty(); }));
        return observer.ends.empty() ? RunEnd::Cancelled : observer.ends.back();
    }
    const kv::diag::CheckResults& results() const { return engine->results(); }
    std::vector<Check> failedChecks() const {
        std::vector<Check> out;
        for (int k = 0; k < kv::diag::kCheckCount; ++k)
            if (!results().passedCheck(static_cast<Check>(k))) out.push_back(static_cast<Check>(k));
        return out;
    }

    kv::diag::CheckSetup setup;
    Recorder observer;
    // Declared after the observer and therefore destroyed before it, so the engine never outlives
    // the object it reports to.
    std::unique_ptr<kv::diag::OpenShortEngine> engine;
};

TEST_F(OpenShortSim, CleanPanelPasses) {
    EXPECT_EQ(run("matrix.rows = 6\nmatrix.columns = 8\n"), RunEnd::Passed);
    EXPECT_TRUE(failedChecks().empty());
    EXPECT_EQ(engine->passCount(), 1);
    EXPECT_EQ(observer.rows, std::vector<std::string>{"PASS"});
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
    EXPECT_EQ(observer.positions.back(), kv::diag::kProgressMaximum);
    // The frames differ by noise only, and the scan-condition frames read lower.
    const auto& b = engine->buffers();
    // The two limits leave a gap of 1000 between a normal and a scan-condition reading, wide
    // enough that noise on a single node does not matter.
    EXPECT_GT(b.frames[0][0], 2500);
    EXPECT_LT(b.frames[5][0], 1500);
    EXPECT_EQ(b.selfCopy.size(), 6u);
    EXPECT_EQ(b.sectorCopy.size(), 12u);
}

struct FaultCase {
    const char* name;
    const char* config;
    Check check;
    std::vector<uint16_t> kv::diag::CheckResults::*list;  // the list that must blame
    // Line numbers for the driver and sensor lists, node numbers (row * 8 + column) for the
    // others. Not looked at when list is null.
    std::vector<uint16_t> blamed;
};

class OpenShortFault : public OpenShortSim, public ::testing::WithParamInterface<FaultCase> {};

// Only the intended check has to fail and blame exactly the given entries; other checks may fail
// in the same run without breaking the test.
TEST_P(OpenShortFault, FailsItsCheckBlamingTheLine) {
    const FaultCase& c = GetParam();
    // The size is fixed at 6 x 8 for every case, since the node numbers in the table are worked
    // out with 8 columns.
    EXPECT_EQ(run(std::string("matrix.rows = 6\nmatrix.columns = 8\n") + c.config), RunEnd::Failed);
    EXPECT_FALSE(results().passedCheck(c.check));
    // failText needs no qualification: the compiler finds it through the namespace of its Check
    // argument.
    EXPECT_NE(std::find(observer.rows.begin(), observer.rows.end(), failText(c.check)),
              observer.rows.end());
    if (c.list) {
        EXPECT_EQ(results().*c.list, c.blamed);
    }
    EXPECT_EQ(engine->failCount(), 1);
}

// A condition node is given as row, column and value, so "1 5 12000" is blamed as 1 * 8 + 5 = 13.
// Dead nodes are row and column pairs: "0 6" is node 6, and the last case lists all eight columns
// of row 5. GoogleTest appends the case name to the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenShortFault,
    ::testing::Values(FaultCase{"OpenDriver",
                                "matrix.open_drivers = 3\n",
                                Check::Driver,
                                &kv::diag::CheckResults::driver,
                                {3}},
                      FaultCase{"ShortedRows",
                                "matrix.shorts = 2 3\n",
                                Check::Sensor,
                                &kv::diag::CheckResults::sensor,
                                {2, 3}},
                      FaultCase{"NoisyRow",
                                "matrix.noisy_rows = 4\nmatrix.noisy_amplitude = 400\n",
                                Check::Debounce,
                                nullptr,
                                {}},
                      FaultCase{"IllogicalNode",
                                "matrix.condition_nodes = 1 5 12000\n",
                                Check::Illogical,
                                &kv::diag::CheckResults::illogical,
                                {1 * 8 + 5}},
                      FaultCase{"AbsoluteNode",
                                "matrix.condition_nodes = 4 2 2500\n",
                                Check::Absolute,
                                &kv::diag::CheckResults::absolute,
                                {4 * 8 + 2}},
                      FaultCase{"DeadNodeInvertedPolarity",
                                "matrix.dead_nodes = 0 6\nfeatures = 0x82 0x01 0 0 0x10 0 0 0\n",
                                Check::Absolute,
                                &kv::diag::CheckResults::absolute,
                                {6}},
                      FaultCase{"DeadLastRow",
                                "matrix.dead_nodes = 5 0 5 1 5 2 5 3 5 4 5 5 5 6 5 7\n",
                                Check::Same,
                                nullptr,
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenShortSim, NoisyRowIsBlamedNodeByNode) {
    run("matrix.rows = 6\nmatrix.columns = 8\nmatrix.noisy_rows = 4\nmatrix.noisy_amplitude = "
        "400\n");
    // The noise may exceed the limit in either of the two frame pairs, so one non-empty list is
    // enough.
    ASSERT_FALSE(results().debounce[0].empty() && results().debounce[1].empty());
    for (const auto& list : results().debounce)
        for (uint16_t n : list) EXPECT_EQ(n / 8, 4) << n;
    int failedInRow = 0;
    // Adding the flags counts the failed nodes. At least one is required, not all eight, because
    // noise need not push every node of the row over the limit.
    for (int c = 0; c < 8; ++c) failedInRow += engine->failMap().failed(4, c);
    EXPECT_GT(failedInRow, 0);
    for (int r : {0, 1, 2, 3, 5})
        for (int c = 0; c < 8; ++c) EXPECT_FALSE(engine->failMap().failed(r, c));
}

TEST_F(OpenShortSim, BaseStableWaitEndsWhenTheFlagComesOn) {
    ASSERT_TRUE(connect("matrix.stable_after = 3\n"));
    makeEngine();
    const uint64_t t0 = clock.nowMs();
    engine->startBaseStableWait();
    runUntil([&] { return !observer.stableEnds.empty(); });
    EXPECT_EQ(observer.stableEnds, std::vector<bool>{true});
    // Three unstable ticks, the fourth finds the flag: 4 x 500 ms.
    EXPECT_GE(clock.nowMs() - t0, 2000u);
    // A fifth tick would come at 2500 ms, so the two bounds together pin the end to the fourth.
    EXPECT_LT(clock.nowMs() - t0, 2500u);
}

// The flag would come far too late here, so the wait ends by its own limit and reports false.
// Seven ticks of 500 ms make 3500 ms, and the upper bound rules out an eighth.
TEST_F(OpenShortSim, BaseStableWaitGivesUpAfterSevenTicks) {
    ASSERT_TRUE(connect("matrix.stable_after = 100\n"));
    makeEngine();
    const uint64_t t0 = clock.nowMs();
    engine->startBaseStableWait();
    runUntil([&] { return !observer.stableEnds.empty(); });
    EXPECT_EQ(observer.stableEnds, std::vector<bool>{false});
    EXPECT_GE(clock.nowMs() - t0, 3500u);
    EXPECT_LT(clock.nowMs() - t0, 4000u);
}

TEST_F(OpenShortSim, ControllerGoneMidRunEndsWithoutResult) {
    ASSERT_TRUE(connect(""));
    makeEngine();
    engine->start();
    runUntil([&] { return engine->step() >= 3; });
    // The run ends inside this call: the checks below hold without the virtual clock moving on.
    engine->deviceCleared();
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::DeviceLost});
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
    EXPECT_FALSE(engine->hasResult());
    timers.advance(1000);  // no step runs after the end
    EXPECT_EQ(observer.ends.size(), 1u);
}

TEST_F(OpenShortSim, FailedFrameReadIsNeverChecked) {
    ASSERT_TRUE(connect(""));
    makeEngine();
    engine->start();
    runUntil([&] { return engine->step() >= 5; });
    controller->unplug();
    runUntil([&] { return !observer.ends.empty(); });
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::ReadFailed});
    EXPECT_FALSE(engine->hasResult());
    EXPECT_EQ(engine->passCount(), 0);
    // A failed read counts as a failed run although it leaves no result to show. A cancelled run,
    // further down, counts as neither.
    EXPECT_EQ(engine->failCount(), 1);
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
}

TEST_F(OpenShortSim, CancelClearsTheRun) {
    ASSERT_TRUE(connect(""));
    makeEngine();
    engine->start();
    // By step 6 the scan condition is on, so the cancel has something to switch back.
    runUntil([&] { return engine->step() >= 6; });
    engine->cancel();
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::Cancelled});
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(engine->passCount() + engine->failCount(), 0);
    // The scan condition is off again: a new run passes.
    observer.ends.clear();
    engine->start();
    runUntil([&] { return !observer.ends.empty(); });
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::Passed});
}

// The controller's own switches, as the simulated controller holds them.
struct Switches {
    bool scanCondition;
    // Not a switch the simulator stores: it is true for any frame kind other than Difference.
    bool diagnostic;
};

class OpenShortSwitches : public OpenShortSim {
  protected:
    // Reads the simulated controller's state directly and sends no command, so it still works
    // while opcodes are being dropped. The values fill Switches by position, so their order must
    // follow its fields.
    Switches switches() {
        const auto& m = controller->shared<kvsim::MatrixState>();
        return {m.scanCondition, m.kind != kvsim::FrameKind::Difference};
    }
    // An empty frame gives 0 instead of a division by zero, and an empty normal frame then fails
    // the comparison that uses this.
    double mean(const std::vector<uint16_t>& frame) {
        double sum = 0;
        for (uint16_t v : frame) sum += v;
        return frame.empty() ? 0 : sum / static_cast<double>(frame.size());
    }
};

TEST_F(OpenShortSwitches, AFrameLostInTheScanConditionLeavesBothSwitchesOff) {
    ASSERT_TRUE(connect(""));
    makeEngine();
    engine->start();
    runUntil([&] { return engine->step() >= 6; });  // frame 5 read, the condition on
    ASSERT_TRUE(switches().scanCondition);
    // Every frame read is lost from now on, and so is the first switch-off (all five
    // attempts the library makes): only a second one puts the condition back.
    auto& lost = controller->faults().dropOpcode;
    lost[0xFA] = 1000;
    // Opcode 0xFD sets the scan condition. Five losses use up exactly one call with its attempts,
    // so the next switch-off gets through.
    lost[0xFD] = 5;
    runUntil([&] { return !observer.ends.empty(); });
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::ReadFailed});
    EXPECT_FALSE(switches().scanCondition);
    EXPECT_FALSE(switches().diagnostic);
}

TEST_F(OpenShortSwitches, ARunLeftInTheScanConditionDoesNotSpoilTheNextOne) {
    ASSERT_TRUE(connect(""));
    makeEngine();
    // What a run cut short earlier left behind.
    uint8_t on[64] = {0xFD, 0x00, 0x00, 0x00, 0x01}, answer[64] = {};
    // Sent after makeEngine has reset the engine, so only the start of the run itself can clear
    // the condition.
    ASSERT_EQ(api.SendCmd(access.handle, on, answer), 1);
    ASSERT_TRUE(switches().scanCondition);
    engine->start();
    ASSERT_TRUE(runUntil([&] { return !observer.ends.empty(); }));
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::Passed});
    // The normal frames are taken in the normal condition, well above the condition's ones.
    const auto& frames = engine->buffers().frames;
    // Means are compared because single nodes carry noise. Had the leftover condition stayed on,
    // both frames would have been taken in it and their means would lie close together.
    EXPECT_GT(mean(frames[0]), mean(frames[5]) + 50) << mean(frames[0]) << " " << mean(frames[5]);
    EXPECT_FALSE(switches().scanCondition);
    EXPECT_FALSE(switches().diagnostic);
}

// The panel resets its engine when the controller is read again: a run cut short there in
// the scan condition ends with its idle notice and leaves both switches off.
TEST_F(OpenShortSwitches, AResetMidRunEndsItWithBothSwitchesOff) {
    ASSERT_TRUE(connect(""));
    makeEngine();
    engine->start();
    runUntil([&] { return engine->step() >= 6; });
    ASSERT_TRUE(switches().scanCondition);
    // Resetting a busy engine ends its run as DeviceLost, the same end deviceCleared gives, and
    // the switches are already off when the call returns.
    engine->reset(setup);
    EXPECT_FALSE(engine->busy());
    EXPECT_EQ(observer.ends, std::vector<RunEnd>{RunEnd::DeviceLost});
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
    EXPECT_FALSE(switches().scanCondition);
    EXPECT_FALSE(switches().diagnostic);
    // Time for any timer still pending to fire; a second end would show in the list.
    timers.advance(1000);
    EXPECT_EQ(observer.ends.size(), 1u);
}

}  // namespace
}  // namespace kvtest
