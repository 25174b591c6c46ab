/*
 * Runs the open/short test as a chain of one-shot timers whose ids are the state numbers. The
 * check of the controller leads to the wait for a stable base, then to nine capture steps and the
 * evaluation; a handler either sets the timer for what comes next or calls it directly. The engine
 * does the capturing and judging, while this step paces it and reports lines and progress. Success
 * and failure both close in end().
 */
#include "production/open_short_step.h"

#include "binding/controller_queries.h"

namespace kv::production {
namespace {

enum State { kCheck = 33, kBaseStable = 34, kCapture = 35, kFailed = 36, kEvaluate = 37 };
constexpr int kTickMs = 10;
constexpr int kBasePollMs = 500;
constexpr int kBasePolls = 6;
constexpr int kProgressEnd = 21;

}  // namespace

OpenShortStep::OpenShortStep(const binding::DeviceAccess& device, diag::OpenShortEngine& engine,
                             std::function<diag::CheckSetup()> setup, TimerService& timers,
                             StepReport& report)
    : device_(device),
      engine_(engine),
      setup_(std::move(setup)),
      report_(report),
      timers_(timers.createSet([this](int id) { onTimer(id); })) {}

void OpenShortStep::start() {
    if (running()) return;
    // Until this run has checked its frames there is no result to save.
    engine_.discardResult();
    state_ = kCheck;
    timers_->set(kCheck, kTickMs);
}

void OpenShortStep::onTimer(int id) {
    // Killed before the handler runs, because baseStable() and capture() set the same id again and
    // a later kill would stop that new timer.
    timers_->kill(id);
    switch (id) {
        case kCheck:
            check();
            return;
        case kBaseStable:
            baseStable();
            return;
        case kCapture:
            capture();
            return;
        default:
            return;
    }
}

void OpenShortStep::check() {
    const auto& api = device_.api;
    if (device_.facts.lyra || device_.facts.versions.masterBoot ||
        binding::callEntry(api.BuildRawArray, device_.handle, &device_.rawArray) != 1) {
        failed();
        return;
    }
    engine_.setSetup(setup_());
    engine_.prepare();
    report_.progressRange(kProgressEnd);
    report_.progressPosition(0);
    report_.line("Wait Base Stable...");
    polls_ = 0;
    state_ = kBaseStable;
    baseStable();
}

void OpenShortStep::baseStable() {
    const auto& api = device_.api;
    // The first look comes at once and up to six more follow 500 ms apart, so after about 3
    // seconds the captures start even if the base is still not stable.
    if (!binding::baseStable(device_) && polls_ < kBasePolls) {
        ++polls_;
        report_.progressPosition(polls_);
        timers_->set(kBaseStable, kBasePollMs);
        return;
    }
    report_.line("Get Raw Count...");
    binding::callEntry(api.EnterDiagnosticMode, device_.handle, 1);
    step_ = 0;
    state_ = kCapture;
    timers_->set(kCapture, 100);
}

void OpenShortStep::capture() {
    // Steps 0 to 7 move the bar to 7 through 14 and set the next tick; step 8 goes straight on to
    // evaluate().
    const int k = step_++;
    if (!engine_.captureStep(k)) {
        readFailed();
        return;
    }
    if (k < 8) {
        report_.progressPosition(k + 7);
        timers_->set(kCapture, k == 4 ? 100 : kTickMs);
        return;
    }
    report_.progressPosition(14);
    evaluate();
}

// A frame that could not be read: nothing is checked, and the controller leaves the scan
// condition and the diagnostic mode.
void OpenShortStep::readFailed() {
    report_.line("Get Raw Count Failed.");
    engine_.leaveScanCondition();
    failed();
}

void OpenShortStep::failed() {
    state_ = kFailed;
    end(false);
}

void OpenShortStep::evaluate() {
    state_ = kEvaluate;
    report_.line("Check Test Result...");
    report_.progressPosition(15);
    engine_.evaluate();
    const bool passed = engine_.passed();
    report_.progressPosition(20);
    end(passed);
}

void OpenShortStep::end(bool passed) {
    const char* text = passed ? "Open / Short Test Success." : "Open / Short Test Failed.";
    report_.line(text);
    report_.progressPosition(kProgressEnd);
    // Idle before the report, so that running() is already false inside finished() and a start()
    // made from there is not ignored.
    state_ = kIdleState;
    report_.finished({passed, text});
}

}  // namespace kv::production
