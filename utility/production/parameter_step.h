// The parameter stages as steps of the production sequence: the parameter update from a
// file (states 23 to 27) and the reload of the default parameters (states 28 to 32). Each
// writes the controller, resets it, waits for it to come back and verifies it.
#pragma once

#include <memory>

#include "binding/device_access.h"
#include "parameter_sequences/production_steps.h"
#include "production/controller_wait.h"
#include "production/step.h"

namespace kv::production {

enum class ParameterStepKind { UpdateFromFile, ReloadDefault };

class ParameterStep final : public Step {
  public:
    ParameterStep(ParameterStepKind kind, const binding::DeviceAccess& device,
                  params::ParameterFileLocation& file, Prompts& prompts, TimerService& timers,
                  StepReport& report);

    const char* name() const override;
    const char* stateLine() const override;
    void start() override;
    void onArrival() override;
    bool running() const override { return state_ != kIdleState; }
    int state() const override { return state_; }

  private:
    static constexpr int kIdleState = 11;
    // The states of the kind: check, write, continue, failed, verify.
    int stateNumber(int offset) const { return base_ + offset; }
    void onTimer(int id);
    void check();
    void write();
    void afterWait(bool back);
    void failedLine();
    void verify();
    void finish(bool passed, const char* text);
    params::ProductionStepContext context();

    const ParameterStepKind kind_;
    const int base_;
    const binding::DeviceAccess& device_;
    params::ParameterFileLocation& file_;
    Prompts& prompts_;
    TimerService& clock_;
    StepReport& report_;
    std::unique_ptr<TimerSet> timers_;
    ControllerWait wait_;
    int state_ = kIdleState;
};

}  // namespace kv::production
