// The open/short test as a step of the production sequence (states 33 to 37): the base-
// stable wait, the nine capture steps of the test engine on the step's own timers, and the
// evaluation.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "binding/device_access.h"
#include "common/timer_service.h"
#include "diagnostics/open_short_engine.h"
#include "production/step.h"

namespace kv::production {

class OpenShortStep final : public Step {
  public:
    // The checks' setup is taken for each run: thresholds of the controller's product.
    OpenShortStep(const binding::DeviceAccess& device, diag::OpenShortEngine& engine,
                  std::function<diag::CheckSetup()> setup, TimerService& timers,
                  StepReport& report);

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
    void readFailed();
    void evaluate();  // 37
    void end(bool passed);

    const binding::DeviceAccess& device_;
    diag::OpenShortEngine& engine_;
    std::function<diag::CheckSetup()> setup_;
    StepReport& report_;
    std::unique_ptr<TimerSet> timers_;
    int state_ = kIdleState;
    int polls_ = 0;
    int step_ = 0;
};

}  // namespace kv::production
