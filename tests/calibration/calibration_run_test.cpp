// A calibration run on the virtual clock: which touches count, what is written to the
// controller and when, the check point, the question and its answers, Escape, and a
// controller that goes away.
#include "calibration/calibration_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/clock_timer_service.h"
#include "kvsim/virtual_clock.h"

namespace kv::calibration {
namespace {

// Drives whole calibration runs with simulated touches and virtual time, and checks what reaches
// the controller and the observer. The fakes below just count or record calls, so a test compares
// the order and number of writes, activations and results. A run takes two targets, writes the
// widened range, then tests a check point, and a failed check leads to a question. Holding is
// measured by timers, so touches have an effect only as the clock is advanced between them.
struct RecordingDevice final : CalibrationDevice {
    int preSetups = 0, activations = 0;
    std::vector<Range> writes;
    bool preSetup() override {
        ++preSetups;
        return true;
    }
    void writeRange(const Range& range) override { writes.push_back(range); }
    void activate() override { ++activations; }
};

// Lists rather than single flags, so a test also sees a button change or an end that was reported
// twice.
struct RecordingObserver final : CalibrationObserver {
    int repaints = 0;
    std::vector<bool> buttons;
    std::vector<bool> results;
    void repaint() override { ++repaints; }
    void showAnswerButtons(bool shown) override { buttons.push_back(shown); }
    void finished(bool ok) override { results.push_back(ok); }
};

// Stands for the range the controller had before the run. It differs from the ranges the touches
// produce, so a restoring write can be recognised.
constexpr Range kSaved{264, 520, 776, 1032};

class CalibrationRunTest : public ::testing::Test {
  protected:
    // The setup holds the inward percentage, the saved range, the orientation items and the
    // mounting. With started false the run waits for a click. Calling make again replaces the run
    // but keeps the fakes and their counts.
    void make(bool started = true, CalibrationSetup setup = {5, kSaved, {}, {}}) {
        run = std::make_unique<CalibrationRun>(timers, device, observer, setup, started);
    }
    // A finger on (x, y) for ms, with a report every 10 ms as a panel sends them.
    void hold(int x, int y, int ms) {
        // The release comes after the last advance, so the finger rests for the full ms: 1000
        // gives 100 reports and ten hold ticks.
        for (int t = 0; t < ms; t += 10) {
            run->touch(x, y);
            timers.advance(10);
        }
        run->release();
    }
    // With the default setup this leaves the run at the check point with {0, 2000, 223, 1777}
    // written and activated once.
    void calibrateBothTargets() {
        hold(100, 300, 1000);
        hold(1900, 1700, 1000);
    }

    kvsim::VirtualClock clock{0};
    // Declared after the clock it uses and before the run that uses it, so destruction goes in the
    // safe reverse order.
    ClockTimerService timers{clock};
    RecordingDevice device;
    RecordingObserver observer;
    std::unique_ptr<CalibrationRun> run;
};

TEST_F(CalibrationRunTest, TwoTargetsAndAPassingCheckPointEndWithOk) {
    make();
    EXPECT_EQ(run->message(), "Please click red target.");
    hold(100, 300, 1000);
    EXPECT_EQ(run->phase(), kSecondTarget);
    EXPECT_TRUE(device.writes.empty());
    hold(1900, 1700, 1000);
    EXPECT_EQ(run->phase(), kCheckPoint);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], (Range{0, 2000, 223, 1777}));
    EXPECT_EQ(device.activations, 1);
    EXPECT_TRUE(run->applied());
    EXPECT_EQ(run->message(),
              "Check Point Test.\nPlease click red target.\n( Press F9 to skip test. )");
    hold(600, 1450, 1000);
    EXPECT_TRUE(observer.results.empty());  // the end comes with timer 1, 10 ms later
    timers.advance(10);
    EXPECT_EQ(observer.results, std::vector<bool>{true});
    EXPECT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(timers.runningCount(), 0);
}

TEST_F(CalibrationRunTest, TheTextFollowsTheHold) {
    make();
    run->touch(100, 300);
    timers.advance(100);
    EXPECT_EQ(run->message(), "Touch down. Please Wait...");
    timers.advance(900);
    EXPECT_EQ(run->holdTicks(), 10);
    EXPECT_EQ(run->message(), "Please release touch.");
    // The count is taken after the release text is up, so a repaint for that change is not counted
    // against the resting finger.
    const int repaints = observer.repaints;
    timers.advance(500);  // no repaint while the finger rests
    EXPECT_EQ(observer.repaints, repaints);
    run->release();
    EXPECT_EQ(run->phase(), kSecondTarget);
}

TEST_F(CalibrationRunTest, ATouchHeldForLessThanOneSecondDoesNotCount) {
    make();
    // 900 ms gives nine ticks, one short of the ten that make a touch count.
    hold(100, 300, 900);
    EXPECT_EQ(run->phase(), kFirstTarget);
    EXPECT_EQ(run->holdTicks(), 0);
    EXPECT_EQ(run->message(), "Please click red target.");
    // 2047 is the starting minimum, so an untouched value shows that the short touch was
    // discarded.
    EXPECT_EQ(run->extremes().xMin, 2047u);  // nothing taken from it
    // The next touch averages afresh.
    hold(200, 400, 1000);
    EXPECT_EQ(run->extremes().xMin, 200u);
    EXPECT_EQ(run->extremes().yMin, 400u);
}

TEST_F(CalibrationRunTest, AFailingCheckPointAsksAndEscapeRestoresTheSavedRange) {
    make();
    calibrateBothTargets();
    // X is 36 away from 614, beyond the tolerance of 30.
    hold(650, 1434, 1000);
    EXPECT_EQ(run->phase(), kQuestion);
    EXPECT_EQ(run->message(), "Check Point Test Failed.\nDo you want to save\ncalibration data?");
    // The question's text appears at once, but the buttons follow by timer.
    EXPECT_TRUE(observer.buttons.empty());
    timers.advance(50);
    EXPECT_EQ(observer.buttons, std::vector<bool>{true});
    // This touch hits the check point exactly and would pass if it were still being evaluated.
    hold(614, 1434, 1000);  // touches are ignored while the question is up
    EXPECT_EQ(run->phase(), kQuestion);
    run->escape();
    ASSERT_EQ(device.writes.size(), 2u);
    // The new range went to the controller before the check point, so leaving now needs a second
    // write and a second activation to undo it.
    EXPECT_EQ(device.writes[1], kSaved);
    EXPECT_EQ(device.activations, 2);
    EXPECT_EQ(observer.results, std::vector<bool>{false});
    EXPECT_EQ(timers.runningCount(), 0);
}

TEST_F(CalibrationRunTest, YesKeepsTheNewRange) {
    make();
    calibrateBothTargets();
    hold(650, 1434, 1000);
    timers.advance(50);
    run->answer(true);
    EXPECT_EQ(observer.buttons, (std::vector<bool>{true, false}));
    timers.advance(10);
    EXPECT_EQ(observer.results, std::vector<bool>{true});
    // Yes needs no write, because the new range has been in the controller since the second
    // target.
    EXPECT_EQ(device.writes.size(), 1u);
}

TEST_F(CalibrationRunTest, NoStartsOverAndEscapeStillRestores) {
    make();
    calibrateBothTargets();
    hold(650, 1434, 1000);
    timers.advance(50);
    run->answer(false);
    EXPECT_EQ(run->phase(), kFirstTarget);
    EXPECT_EQ(device.preSetups, 1);  // the controller is set up again
    EXPECT_EQ(run->extremes().xMin, 2047u);
    EXPECT_EQ(run->extremes().xMax, 0u);
    // Starting over clears the touches but not the applied mark: the controller still holds the
    // new range, and without the mark Escape would leave it there.
    EXPECT_TRUE(run->applied());
    run->escape();
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes.back(), kSaved);
}

TEST_F(CalibrationRunTest, EscapeBeforeAnyWriteOnlyActivates) {
    make();
    hold(100, 300, 1000);
    run->escape();
    EXPECT_TRUE(device.writes.empty());
    EXPECT_EQ(device.activations, 1);
    EXPECT_EQ(observer.results, std::vector<bool>{false});
    run->escape();  // over: nothing more
    EXPECT_EQ(device.activations, 1);
}

TEST_F(CalibrationRunTest, F9SkipsOnlyTheCheckPoint) {
    make();
    // F9 during the first target has no effect; otherwise the run would end here without a range.
    run->skipCheckPoint();
    timers.advance(10);
    EXPECT_TRUE(observer.results.empty());
    calibrateBothTargets();
    run->skipCheckPoint();
    timers.advance(10);
    EXPECT_EQ(observer.results, std::vector<bool>{true});
}

TEST_F(CalibrationRunTest, SeveralMonitorsStartOnAClickAfterATouch) {
    make(false);
    EXPECT_FALSE(run->click());  // a click without a touch report does nothing
    EXPECT_FALSE(run->started());
    // A touch before the start is only noted. It permits the click that starts the run, and no
    // hold time is counted for it.
    run->touch(100, 300);
    EXPECT_TRUE(run->touchSeen());
    timers.advance(2000);
    EXPECT_EQ(run->holdTicks(), 0);  // not yet started: no hold
    EXPECT_TRUE(run->click());
    EXPECT_TRUE(run->started());
    EXPECT_FALSE(run->click());
    hold(100, 300, 1000);
    EXPECT_EQ(run->phase(), kSecondTarget);
}

// Clamping comes before the margin is worked out. With 4000 left as it is, the margin would be
// 3500 × 5 / 90 = 194 and the lower X end 306.
TEST_F(CalibrationRunTest, ReportsBeyondTheScaleAreClamped) {
    make();
    hold(500, 300, 1000);
    hold(4000, 1700, 1000);
    EXPECT_EQ(run->extremes().xMax, 2047u);
    ASSERT_EQ(device.writes.size(), 1u);
    // hx = (2047 − 500) × 5 / 90 = 85
    EXPECT_EQ(device.writes[0], (Range{415, 2047, 223, 1777}));
}

TEST_F(CalibrationRunTest, TouchesSpanningNoRangeWriteTheRangeUnchanged) {
    // Invert X and swap are both set. The saved range is already in the controller's axes, and
    // adjusting it again would give {1015, 1271, 264, 520}.
    CalibrationSetup setup{5, kSaved, {true, false, true}, {}};
    make(true, setup);
    hold(700, 700, 1000);
    hold(700, 700, 1000);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], kSaved);  // not mirrored or exchanged a second time
    EXPECT_EQ(device.activations, 1);
}

TEST_F(CalibrationRunTest, TheNewRangeFollowsTheOrientation) {
    CalibrationSetup setup{5, kSaved, {false, false, true}, {}};
    make(true, setup);
    calibrateBothTargets();
    ASSERT_EQ(device.writes.size(), 1u);
    // The same touches without the swap give {0, 2000, 223, 1777}; here the two axes have changed
    // places.
    EXPECT_EQ(device.writes[0], (Range{223, 1777, 0, 2000}));
}

TEST_F(CalibrationRunTest, AControllerThatGoesAwayEndsTheRunWithoutWrites) {
    make();
    hold(100, 300, 1000);
    // The result tells the caller whether the saved range is still owed to the controller. The run
    // itself sends nothing, since the controller is gone.
    EXPECT_FALSE(run->abandon());  // nothing written yet: nothing to put back
    EXPECT_EQ(observer.results, std::vector<bool>{false});
    EXPECT_EQ(device.activations, 0);

    observer.results.clear();
    make();
    calibrateBothTargets();
    // The finger is still down when the controller goes, so abandon must also stop a hold in
    // progress.
    run->touch(600, 1450);
    EXPECT_TRUE(run->abandon());  // the saved range must go back later
    EXPECT_EQ(device.writes.size(), 1u);
    // The single activation is the one from writing the new range; the first run added none.
    EXPECT_EQ(device.activations, 1);
    EXPECT_EQ(observer.results, std::vector<bool>{false});
    EXPECT_EQ(timers.runningCount(), 0);
    // Late input after the end must not write or report again.
    run->release();
    run->escape();
    EXPECT_EQ(device.writes.size(), 1u);
}

}  // namespace
}  // namespace kv::calibration
