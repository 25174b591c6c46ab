// The noise engine against the simulated panel on the virtual clock: 50 samples at 100 ms,
// a quiet panel grades best, noisy rows grade noisy and lower the level, and a run that
// loses its frames or its controller ends without statistics.
#include "diagnostics/frame_reader.h"
#include "diagnostics/noise_engine.h"
#include "engine_fixture.h"

namespace kvtest {
namespace {

using kv::diag::Grade;
using kv::diag::NoiseEnd;

// Drives a NoiseEngine on the fixture's simulated controller and virtual timers and judges it by
// what it reports. The engine calls the Recorder, which keeps the notices in order, and holds the
// statistics that the tests read once it has finished. The helper run covers a whole measurement:
// connect, build the engine, reset, start, then let time pass until an end is noted. The two loss
// tests do these steps themselves because they must step in part-way.
class Recorder : public kv::diag::NoiseObserver {
  public:
    void sampled(int taken) override { samples.push_back(taken); }
    void busy(bool b) override { busyNotices.push_back(b); }
    void finished(NoiseEnd e) override { ends.push_back(e); }
    std::vector<int> samples;
    std::vector<bool> busyNotices;
    std::vector<NoiseEnd> ends;
};

class NoiseSim : public EngineFixture {
  protected:
    NoiseEnd run(const std::string& config, int threshold = 30) {
        EXPECT_TRUE(connect("matrix.rows = 6\nmatrix.columns = 8\n" + config));
        engine = std::make_unique<kv::diag::NoiseEngine>(access, timers, observer);
        engine->reset();
        start = clock.nowMs();
        engine->start(threshold);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A run that does not end therefore reaches the next line, where Cancelled avoids
        // calling back() on an empty vector.
        EXPECT_TRUE(runUntil([&] { return !observer.ends.empty(); }));
        return observer.ends.empty() ? NoiseEnd::Cancelled : observer.ends.back();
    }
    Recorder observer;
    std::unique_ptr<kv::diag::NoiseEngine> engine;
    uint64_t start = 0;
};

TEST_F(NoiseSim, QuietPanelIsGreat) {
    EXPECT_EQ(run(""), NoiseEnd::Evaluated);
    EXPECT_EQ(observer.samples.size(), 50u);
    EXPECT_EQ(observer.samples.back(), 50);
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
    // 50 ticks of 100 ms, each with its frame read.
    EXPECT_GE(clock.nowMs() - start, 5000u);
    const auto& s = engine->samples();
    EXPECT_EQ(s.level(), 0);
    // The averages are above zero because the simulated values vary even on a quiet panel; at
    // threshold 30 a sigma of up to 5 still grades best.
    EXPECT_GT(s.kind(kv::diag::NoiseKind::Mutual).summary.average, 0.5);
    EXPECT_GT(s.kind(kv::diag::NoiseKind::Sector).summary.average, 0.5);
    EXPECT_EQ(s.kind(kv::diag::NoiseKind::Self).count, 6);
}

TEST_F(NoiseSim, NoisyRowGradesNoisyAndLowersTheLevel) {
    EXPECT_EQ(run("matrix.noisy_rows = 2\n"), NoiseEnd::Evaluated);
    const auto& s = engine->samples();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(s.grade(r, c), r == 2 ? Grade::Noisy : Grade::Best) << r << "," << c;
    // 8 of 48 nodes are noisy, which leaves 83.3 % best.
    EXPECT_EQ(s.level(), 2);
}

TEST_F(NoiseSim, TwoNoisyRowsAreBad) {
    EXPECT_EQ(run("matrix.noisy_rows = 1 4\n"), NoiseEnd::Evaluated);
    // 16 of 48 nodes are noisy. That leaves 66.7 % best, under 75, and no normal nodes, hence 4
    // and not 3.
    EXPECT_EQ(engine->samples().level(), 4);
}

TEST_F(NoiseSim, FailedReadEndsWithoutStatistics) {
    ASSERT_TRUE(connect(""));
    engine = std::make_unique<kv::diag::NoiseEngine>(access, timers, observer);
    engine->reset();
    engine->start(30);
    runUntil([&] { return observer.samples.size() >= 10; });
    controller->unplug();
    runUntil([&] { return !observer.ends.empty(); });
    // Comparing the whole vector also shows that the end was reported once.
    EXPECT_EQ(observer.ends, std::vector<NoiseEnd>{NoiseEnd::ReadFailed});
    EXPECT_FALSE(engine->samples().evaluated());
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
}

TEST_F(NoiseSim, ControllerGoneEndsTheRun) {
    ASSERT_TRUE(connect(""));
    engine = std::make_unique<kv::diag::NoiseEngine>(access, timers, observer);
    engine->reset();
    engine->start(30);
    runUntil([&] { return observer.samples.size() >= 3; });
    engine->deviceCleared();
    EXPECT_EQ(observer.ends, std::vector<NoiseEnd>{NoiseEnd::DeviceLost});
    // Ten tick periods without a new sample show that deviceCleared also stopped the sampling,
    // besides reporting the end.
    timers.advance(1000);
    EXPECT_EQ(observer.samples.size(), 3u);
}

// The panel resets its engine when the controller is read again: a run cut short there ends
// with its idle notice, and no sample is taken after it.
TEST_F(NoiseSim, AResetEndsARunningRunWithItsIdleNotice) {
    ASSERT_TRUE(connect(""));
    engine = std::make_unique<kv::diag::NoiseEngine>(access, timers, observer);
    engine->reset();
    engine->start(30);
    runUntil([&] { return observer.samples.size() >= 3; });
    engine->reset();
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(observer.ends, std::vector<NoiseEnd>{NoiseEnd::DeviceLost});
    EXPECT_EQ(observer.busyNotices, (std::vector<bool>{true, false}));
    timers.advance(1000);
    EXPECT_EQ(observer.samples.size(), 3u);
}

}  // namespace
}  // namespace kvtest
