/*
 * Writes parameters to the controller, from a file or by reloading the defaults, and then verifies
 * them; the kind given at construction picks the stage functions, the texts and the state numbers.
 * One timer tick leads through check() to write(), which hands over to the wait for the
 * controller. The wait answers in afterWait(), which goes on to verify() or fails the step. A run
 * closes with a finished() report, whether it passed or failed.
 */
#include "production/parameter_step.h"

namespace kv::production {
namespace {

constexpr int kTickMs = 10;
// Positions within a kind's block of states. The bases 23 and 28 lie five apart, as many as there
// are values here, so a sixth value would run into the other kind's numbers.
enum Offset { kCheck, kWrite, kContinue, kFailed, kVerify };

}  // namespace

ParameterStep::ParameterStep(ParameterStepKind kind, const binding::DeviceAccess& device,
                             params::ParameterFileLocation& file, Prompts& prompts,
                             TimerService& timers, StepReport& report)
    : kind_(kind),
      base_(kind == ParameterStepKind::UpdateFromFile ? 23 : 28),
      device_(device),
      file_(file),
      prompts_(prompts),
      clock_(timers),
      report_(report),
      timers_(timers.createSet([this](int id) { onTimer(id); })),
      wait_(device, timers, [this](bool back) { afterWait(back); }) {}

const char* ParameterStep::name() const {
    return kind_ == ParameterStepKind::UpdateFromFile ? "parameters" : "reload default";
}

const char* ParameterStep::stateLine() const {
    return kind_ == ParameterStepKind::UpdateFromFile ? "Parameter Update State"
                                                      : "Reload Default Parameter State";
}

params::ProductionStepContext ParameterStep::context() {
    return {device_, prompts_, [this](const std::string& text) { report_.line(text); },
            [this](int ms) { clock_.sleepMs(ms); }};
}

void ParameterStep::start() {
    if (running()) return;
    state_ = stateNumber(kCheck);
    timers_->set(state_, kTickMs);
}

void ParameterStep::onTimer(int id) {
    timers_->kill(id);
    if (id == stateNumber(kCheck)) check();
}

void ParameterStep::check() {
    // Neither stage talks to a controller in its boot loader or to a Lyra controller; the
    // facts of a controller that is gone are the last one's, and the stage says it is gone.
    if (device_.handle != KV_NO_DEVICE &&
        (device_.facts.versions.masterBoot || device_.facts.lyra)) {
        failedLine();
        return;
    }
    write();
}

void ParameterStep::write() {
    state_ = stateNumber(kWrite);
    auto c = context();
    const params::StepOutcome outcome = kind_ == ParameterStepKind::UpdateFromFile
                                            ? params::parameterUpdate(c, file_)
                                            : params::reloadDefault(c);
    // The write alone never passes the step: WaitForController leaves the verdict to verify(), and
    // any other end counts as failed.
    if (outcome.end == params::StepEnd::WaitForController) {
        wait_.start();
        return;
    }
    failedLine();
}

void ParameterStep::onArrival() {
    // The state stays at kWrite while the wait runs, so that is where an arrival notice has to get
    // through; outside these two states it is dropped.
    if (state_ == stateNumber(kWrite) || state_ == stateNumber(kContinue)) wait_.onArrival();
}

void ParameterStep::afterWait(bool back) {
    if (!back) {
        failedLine();
        return;
    }
    state_ = stateNumber(kContinue);
    verify();
}

void ParameterStep::failedLine() {
    state_ = stateNumber(kFailed);
    finish(false, kind_ == ParameterStepKind::UpdateFromFile ? params::kUpdateFailedLine
                                                             : params::kReloadFailedLine);
}

void ParameterStep::verify() {
    state_ = stateNumber(kVerify);
    auto c = context();
    const params::StepOutcome verdict = kind_ == ParameterStepKind::UpdateFromFile
                                            ? params::parameterVerification(c)
                                            : params::reloadDefaultVerification(c);
    // The verification has written its line.
    const char* text =
        kind_ == ParameterStepKind::UpdateFromFile
            ? (verdict.success ? params::kUpdateSuccessLine : params::kUpdateFailedLine)
            : (verdict.success ? params::kReloadSuccessLine : params::kReloadFailedLine);
    // finish() would write the result line a second time, so the idle state and the report are set
    // here directly, in the same order as there.
    state_ = kIdleState;
    report_.finished({verdict.success, text});
}

void ParameterStep::finish(bool passed, const char* text) {
    report_.line(text);
    // Set before the report, so that whoever receives it finds the step idle and can start it
    // again.
    state_ = kIdleState;
    report_.finished({passed, text});
}

}  // namespace kv::production
