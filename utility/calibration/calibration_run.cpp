/*
 * Turns touch reports, releases and timer ticks into a calibration: a touch is averaged while it
 * lasts and judged on release. Two accepted touches fill the extremes, from which advance() writes
 * and activates the new range; a third touch checks it. Each ending goes through finish(), by way
 * of a short timer when the result is OK and at once for a cancel. Events that do not fit the
 * current phase are dropped, so the window may forward them as they come.
 */
#include "calibration_run.h"

namespace kv::calibration {

CalibrationRun::CalibrationRun(TimerService& timers, CalibrationDevice& device,
                               CalibrationObserver& observer, const CalibrationSetup& setup,
                               bool started)
    : device_(device),
      observer_(observer),
      setup_(setup),
      timers_(timers.createSet([this](int id) { onTimer(id); })),
      started_(started),
      range_(setup.saved) {}

void CalibrationRun::touch(int x, int y) {
    if (!accepting()) return;
    if (!started_) {
        touchSeen_ = true;
        return;
    }
    if (phase_ == kQuestion) return;
    // Started by the first report and left running by later ones, so that holdTicks_ measures the
    // whole touch.
    if (!timers_->running(kTimerHold)) timers_->set(kTimerHold, 100);
    average_.add(clampCoordinate(x), clampCoordinate(y));
}

void CalibrationRun::release() {
    if (!accepting()) return;
    // Only the count is cleared, so x and y still hold the finished touch's average for the steps
    // below.
    average_.count = 0;
    timers_->kill(kTimerHold);
    const int held = holdTicks_;
    holdTicks_ = 0;
    // Ten ticks of 100 ms make a touch count after about one second; with 9 it is dropped and the
    // phase stays.
    if (held < kHoldTicks || !started_ || phase_ == kQuestion) {
        observer_.repaint();
        return;
    }
    if (phase_ == kCheckPoint) {
        if (checkPointPasses(average_.x, average_.y)) {
            endWithOk();
            return;
        }
        timers_->set(kTimerButtons, 50);
    } else {
        extremes_.add(average_.x, average_.y);
    }
    advance();
}

bool CalibrationRun::click() {
    if (over_ || started_ || !touchSeen_) return false;
    started_ = true;
    observer_.repaint();
    return true;
}

void CalibrationRun::escape() {
    if (over_) return;
    // Escape also works between endWithOk() and its timer; finish() then kills that timer, so no
    // OK follows the cancel.
    if (applied_) {
        range_ = setup_.saved;
        device_.writeRange(range_);
    }
    device_.activate();
    finish(false);
}

void CalibrationRun::skipCheckPoint() {
    if (accepting() && started_ && phase_ == kCheckPoint) endWithOk();
}

void CalibrationRun::answer(bool keep) {
    if (over_ || phase_ != kQuestion) return;
    observer_.showAnswerButtons(false);
    if (keep) {
        advance();
    } else {
        restart();
    }
}

bool CalibrationRun::abandon() {
    if (!over_) finish(false);
    return applied_;
}

std::string CalibrationRun::message() const {
    if (holdTicks_ > 0)
        return holdTicks_ >= kHoldTicks ? "Please release touch." : "Touch down. Please Wait...";
    switch (phase_) {
        case kFirstTarget:
        case kSecondTarget:
            return "Please click red target.";
        case kCheckPoint:
            return "Check Point Test.\nPlease click red target.\n( Press F9 to skip test. )";
        case kQuestion:
            return "Check Point Test Failed.\nDo you want to save\ncalibration data?";
        default:
            return "";
    }
}

void CalibrationRun::onTimer(int id) {
    switch (id) {
        case kTimerHold:
            // Repaints just at ticks 1 and 10, where message() changes its text.
            if (++holdTicks_ == 1 || holdTicks_ == kHoldTicks) observer_.repaint();
            break;
        case kTimerButtons:
            timers_->kill(kTimerButtons);
            observer_.showAnswerButtons(true);
            break;
        case kTimerEnd:
            finish(true);
            break;
        default:
            break;
    }
}

void CalibrationRun::advance() {
    ++phase_;
    if (phase_ == kCheckPoint) {
        // Touches that span no range leave the written range as it is.
        if (auto widened = widenedRange(extremes_, setup_.inwardPercent))
            range_ = adjustForOrientation(*widened, setup_.orientation, setup_.mounting);
        device_.writeRange(range_);
        device_.activate();
        applied_ = true;
        observer_.repaint();
    } else if (phase_ >= kDone) {
        endWithOk();
    } else {
        observer_.repaint();
    }
}

void CalibrationRun::endWithOk() {
    phase_ = kDone;
    timers_->set(kTimerEnd, 10);
}

void CalibrationRun::finish(bool ok) {
    over_ = true;
    timers_->kill(kTimerEnd);
    timers_->kill(kTimerHold);
    timers_->kill(kTimerButtons);
    observer_.finished(ok);
}

void CalibrationRun::restart() {
    // applied_ and range_ stay as they are: a range was written before the question came up, so
    // Escape in the next round must still put the saved one back.
    phase_ = kFirstTarget;
    extremes_ = Extremes{};
    device_.preSetup();
    observer_.repaint();
}

}  // namespace kv::calibration
