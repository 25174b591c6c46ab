// The open/short test as a step machine on window timers: the base-stable wait (timer 0,
// every 500 ms), the capture (timer 1: steps 0 to 8, four normal frames, the scan-condition
// command, three frames in that condition), the checks and the counts of passed and failed
// runs. The Diagnostic page's panel, the process list and qtx drive the same engine; it
// reports through OpenShortObserver.
#pragma once

#include <memory>
#include <string>

#include "binding/device_access.h"
#include "common/timer_service.h"
#include "diagnostics/controller_lists.h"
#include "diagnostics/diagnostic_state.h"
#include "diagnostics/frame_reader.h"
#include "diagnostics/open_short_checks.h"
#include "diagnostics/open_short_file.h"

namespace kv::diag {

inline constexpr int kBaseStableTimer = 0;
inline constexpr int kCaptureTimer = 1;
inline constexpr int kBaseStablePeriodMs = 500;
inline constexpr int kBaseStableTicks = 7;  // the wait is over after the 7th unstable tick
inline constexpr int kStartDelayMs = 100;
inline constexpr int kProgressMaximum = 15;

enum class RunEnd {
    Passed,
    Failed,
    Cancelled,
    ReadFailed,  // a frame could not be read: nothing was checked
    DeviceLost,  // the controller went away during the run
};
const char* runEndName(RunEnd e);

class OpenShortObserver {
  public:
    virtual ~OpenShortObserver() = default;
    // The base-stable wait is over (stable, or given up): Start may be pressed.
    virtual void baseStableEnded(bool /*stable*/) {}
    virtual void progress(int /*position*/) {}  // 0 .. 15
    // A node-fault notice; the engine's fail map has taken it already.
    virtual void nodeFault(const NodeFault& /*fault*/) {}
    // A row of the panel's message list (fail texts, "PASS").
    virtual void message(const std::string& /*row*/) {}
    // The busy notice to the main window: true at Start, false when the run ends.
    virtual void busy(bool /*busy*/) {}
    virtual void finished(RunEnd /*end*/) {}
};

class OpenShortEngine {
  public:
    // The device access must outlive the engine.
    OpenShortEngine(const binding::DeviceAccess& device, DiagnosticState& state,
                    TimerService& timers, OpenShortObserver& observer);
    ~OpenShortEngine();

    // For each newly ready controller: the checks' setup, cleared counts and fail map.
    void reset(const CheckSetup& setup);
    void setSetup(const CheckSetup& setup) { setup_ = setup; }
    const CheckSetup& setup() const { return setup_; }

    void startBaseStableWait();
    // Ignored while busy.
    void start();
    void cancel();
    // The controller is gone: the run ends without a command, the busy notice is cleared.
    void deviceCleared();

    // The engine operations one by one, for a sequence that runs its own timers.
    void prepare();
    // Gives false when the step's frame could not be read.
    bool captureStep(int step);
    void evaluate();
    // The scan condition off, then diagnostic mode off, each tried again when its reply is
    // lost; the end of every run on a controller that is still there.
    void leaveScanCondition();
    // Forgets the last run's result (a sequence's test that may not get to its checks).
    void discardResult() { clearResults(); }

    // A node-fault notice from outside (the panel's WM_USER+9).
    void applyNodeFault(int wParam, int lParam) { failMap_.apply(wParam, lParam); }

    bool busy() const { return busy_; }
    bool waitingForBase() const;
    int step() const { return step_; }
    int passCount() const { return passCount_; }
    int failCount() const { return failCount_; }
    // The last run completed its checks (so there is something to save).
    bool hasResult() const { return hasResult_; }
    bool passed() const { return results_.pass; }
    const CheckResults& results() const { return results_; }
    const CaptureBuffers& buffers() const { return buffers_; }
    const FailMap& failMap() const { return failMap_; }
    Geometry geometry() const { return reader_.geometry(); }

    // The result file's content for this run (header pieces from the caller).
    OpenShortReport report(const LogHeaderInfo& header) const;

  private:
    void onTimer(int id);
    void baseStableTick();
    void captureTick();
    bool send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    void finish(RunEnd end);
    void clearResults();

    const binding::DeviceAccess& device_;
    FrameReader reader_;
    DiagnosticState& state_;
    OpenShortObserver& observer_;
    std::unique_ptr<TimerSet> timers_;

    CheckSetup setup_;
    CaptureBuffers buffers_;
    CheckResults results_;
    FailMap failMap_;
    bool busy_ = false;
    bool hasResult_ = false;
    int step_ = 0;
    int baseStableCount_ = 0;
    int passCount_ = 0, failCount_ = 0;
};

// The checks' setup for the connected controller: the slave count of its version record,
// the Panel record's master/slave pin count (byte 64), these thresholds and whether the
// lists name it the sensor check's special model.
CheckSetup checkSetupFor(const binding::DeviceAccess& device, const Thresholds& thresholds,
                         const ControllerLists& lists);

}  // namespace kv::diag
