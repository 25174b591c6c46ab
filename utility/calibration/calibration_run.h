// One calibration run as a step machine on the timer service. The window feeds it touch
// reports, releases, clicks and keys; the run decides what counts, computes the new
// coordinate range, writes it through CalibrationDevice and tells its observer what to
// show. Timers: 1 ends the run with OK (10 ms), 2 counts how long a touch is held (100 ms
// ticks), 3 shows the two answer buttons after a failed check point (50 ms).
#pragma once

#include <memory>
#include <string>

#include "calibration/calibration_math.h"
#include "common/timer_service.h"

namespace kv::calibration {

// The controller side of a run. Results are not checked: a run goes on whatever the
// controller answers, and Escape puts the saved range back.
class CalibrationDevice {
  public:
    virtual ~CalibrationDevice() = default;
    virtual bool preSetup() = 0;
    // Writes items 0..3 (X minimum, X maximum, Y minimum, Y maximum).
    virtual void writeRange(const Range& range) = 0;
    virtual void activate() = 0;
};

class CalibrationObserver {
  public:
    virtual ~CalibrationObserver() = default;
    virtual void repaint() = 0;
    virtual void showAnswerButtons(bool shown) = 0;
    // The run is over: the window ends with OK or Cancel.
    virtual void finished(bool ok) = 0;
};

struct CalibrationSetup {
    int inwardPercent = 5;  // 2..5, from the Coordinate page
    Range saved;            // items 0..3 when the window opened
    Orientation orientation;
    Mounting mounting;
    // Items 4..7 (left, right, top, bottom): the screen's active area, where the targets go.
    std::array<uint16_t, 4> activeArea{0, 2047, 0, 2047};
};

enum Phase : int { kFirstTarget = 0, kSecondTarget = 1, kCheckPoint = 2, kQuestion = 3, kDone = 4 };

// A touch counts when it is held for this many 100 ms ticks.
inline constexpr int kHoldTicks = 10;
inline constexpr int kTimerEnd = 1, kTimerHold = 2, kTimerButtons = 3;

inline constexpr const char* kStartPrompt = "Touch this screen to start its calibration.";

class CalibrationRun {
  public:
    // started: the window already fills the screen to calibrate (one monitor); otherwise a
    // touch report and then a click on the touched monitor start it.
    CalibrationRun(TimerService& timers, CalibrationDevice& device, CalibrationObserver& observer,
                   const CalibrationSetup& setup, bool started);

    // A touch report; coordinates beyond 0..2047 are clamped.
    void touch(int x, int y);
    void release();
    // A left click: true when it starts the run (a touch report came first).
    bool click();
    // Escape, in every phase: the saved range goes back when a new one was written.
    void escape();
    // F9 during the check point: the run ends with OK.
    void skipCheckPoint();
    // The answer buttons after a failed check point: keep the data or start over.
    void answer(bool keep);
    // The controller is gone: the run ends with Cancel and writes nothing. True when a new
    // range had been written, so the saved one must go back once the controller returns.
    bool abandon();

    bool started() const { return started_; }
    bool touchSeen() const { return touchSeen_; }
    bool over() const { return over_; }
    int phase() const { return phase_; }
    int holdTicks() const { return holdTicks_; }
    // Reports averaged for the touch now on the panel.
    uint32_t samples() const { return average_.count; }
    bool applied() const { return applied_; }
    const CalibrationSetup& setup() const { return setup_; }
    // Items 0..3 as last written (the saved range until then).
    const Range& range() const { return range_; }
    const Extremes& extremes() const { return extremes_; }
    // The text of the message area.
    std::string message() const;

  private:
    void onTimer(int id);
    void advance();
    void endWithOk();
    void finish(bool ok);
    void restart();
    // Touches count until the run is over or its end is due.
    bool accepting() const { return !over_ && phase_ < kDone; }

    CalibrationDevice& device_;
    CalibrationObserver& observer_;
    const CalibrationSetup setup_;
    std::unique_ptr<TimerSet> timers_;
    bool started_;
    bool touchSeen_ = false;
    bool over_ = false;
    int phase_ = kFirstTarget;
    int holdTicks_ = 0;
    RunningAverage average_;
    Extremes extremes_;
    Range range_;
    bool applied_ = false;
};

}  // namespace kv::calibration
