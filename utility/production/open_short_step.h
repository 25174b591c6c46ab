// The open/short test as a step of the production sequence (states 33 to 37): the base-
// stable wait, the nine capture steps of the test engine on the step's own timers, and the
// evaluation.
#pragma once

#include <memory>
#include <string>

#include "binding/device_access.h"
#include "common/timer_service.h"
#include "production/step.h"

namespace kv::production {

// The open/short test engine as the sequence drives it.
class OpenShortEngine {
  public:
    virtual ~OpenShortEngine() = default;
    // Capture buffers from the raw array's geometry; results cleared.
    virtual void prepare() = 0;
    // Capture step k, 0 to 8; step 8 leaves diagnostic mode.
    virtual void capture(int step) = 0;
    // Runs the checks; true when every check passes.
    virtual bool evaluate() = 0;
    // Writes the result file of the last run into folder (which exists) under the batch
    // number and file time given; its path, or empty with the reason in error.
    virtual std::string writeResult(const std::string& folder, const std::string& batchNumber,
                                    const std::string& fileTime, const std::string& logTime,
                                    std::string& error) = 0;
};

inline constexpr const char* kOpenShortUnavailableLine =
    "Open / Short test not available in this build.";

class OpenShortStep final : public Step {
  public:
    // Without an engine the step fails with its line and a line that says why.
    OpenShortStep(const binding::DeviceAccess& device, OpenShortEngine* engine,
                  TimerService& timers, StepReport& report);

    const char* name() const override { return "open/short"; }
    const char* stateLine() const override { return "Open / Short Test State"; }
    void start() override;
    bool running() const override { return state_ != kIdleState; }
    int state() const override { return state_; }

  private:
    static constexpr int kIdleState = 11;
    void onTimer(int id);
    void check();       // 33
    void baseStable();  // 34
    void capture();     // 35
    void failed();      // 36
    void evaluate();    // 37
    void end(bool passed);

    const binding::DeviceAccess& device_;
    OpenShortEngine* engine_;
    StepReport& report_;
    std::unique_ptr<TimerSet> timers_;
    int state_ = kIdleState;
    int polls_ = 0;
    int step_ = 0;
};

}  // namespace kv::production
