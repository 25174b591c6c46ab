/*
 * Runs the enabled production steps one after another on one controller and gathers a record of
 * the run. A start timer leads to the first enabled step; each step works from its own timers and
 * reports its end through finished(), which closes its entry in the record and picks the next one.
 * The steps and the test engine share a timer service that falls silent on interrupt. When no step
 * is left, or on interrupt, the record is stored and the observer is told last.
 */
#include "production/sequence.h"

#include "diagnostics/batch_record.h"
#include "diagnostics/log_header.h"
#include "diagnostics/result_files.h"
#include "diagnostics/thresholds.h"
#include "production/busy_notices.h"
#include "production/record_keeping.h"
#include "results/diagnostic_records.h"

namespace kv::production {
namespace {

constexpr int kTickMs = 10;
constexpr int kStepCount = 5;
// The values are the running order: chooseNextStep counts through them, and kStepCount must match
// their number.
enum StepNumber { kFirmwareStep, kParameterStep, kReloadStep, kTestStep, kSaveStep };

constexpr const char* kSaveStateLine = "Save Open Short Result State";
constexpr const char* kSaveFinishLine = "Save Open Short Result Finish";
constexpr const char* kSaveFailedLine = "Save Open Short Result Failed: ";
constexpr const char* kInterruptedLine = "Process interrupted.";

// The timers of the steps and the test engine: once a run was interrupted their ticks are
// dropped, so that the step cut short never drives the controller again.
class StepTimers final : public TimerService {
  public:
    StepTimers(TimerService& inner, const bool& stopped) : inner_(inner), stopped_(stopped) {}
    std::unique_ptr<TimerSet> createSet(Handler onTimer) override {
        return inner_.createSet([this, onTimer = std::move(onTimer)](int id) {
            // The flag is read at each tick, through the reference to the sequence's member, so
            // timers set before an interrupt are silenced as well.
            if (!stopped_) onTimer(id);
        });
    }
    uint64_t nowMs() override { return inner_.nowMs(); }
    void sleepMs(int ms) override { inner_.sleepMs(ms); }

  private:
    TimerService& inner_;
    const bool& stopped_;
};

}  // namespace

ProductionSequence::ProductionSequence(const SequenceSetup& s)
    : device_(s.device),
      observer_(s.observer),
      host_(s.host),
      wallClock_(s.wallClock),
      programFolder_(s.programFolder),
      store_(s.store),
      clock_(s.timers),
      stepTimers_(std::make_unique<StepTimers>(s.timers, interrupted_)),
      timers_(s.timers.createSet([this](int id) { onTimer(id); })) {
    StepReport& report = *this;
    TimerService& steps = *stepTimers_;
    firmware_ = std::make_unique<FirmwareStep>(device_, s.loader, steps, report);
    parameters_ = std::make_unique<ParameterStep>(ParameterStepKind::UpdateFromFile, device_,
                                                  s.parameterFile, s.prompts, steps, report);
    reload_ = std::make_unique<ParameterStep>(ParameterStepKind::ReloadDefault, device_,
                                              s.parameterFile, s.prompts, steps, report);
    openShort_ = std::make_unique<diag::OpenShortEngine>(
        device_, s.diagnostics ? *s.diagnostics : ownDiagnostics_, steps, quietTest_);
    // The setup is passed as a function so that thresholds and controller lists are loaded when
    // the step calls it, not when the sequence is built.
    test_ = std::make_unique<OpenShortStep>(
        device_, *openShort_, [this] { return checkSetup(); }, steps, report);
}

ProductionSequence::~ProductionSequence() = default;

diag::CheckSetup ProductionSequence::checkSetup() const {
    return diag::checkSetupFor(device_, diag::loadThresholds(programFolder_, device_.info.product),
                               diag::loadControllerLists(programFolder_));
}

void ProductionSequence::start(const RunSettings& settings) {
    if (running_ || interrupted_) return;
    settings_ = settings;
    // Set before the timer fires, so a second start within the 10 ms is ignored.
    running_ = true;
    timers_->set(kStartTimer, kTickMs);
}

int ProductionSequence::state() const {
    if (!running_) return kBetweenSteps;
    // stepIndex_ is one past the running step: 4 means the test step (3). While the start timer is
    // pending it is 0, or 6 after an earlier run, and both fall to the default.
    switch (stepIndex_ - 1) {
        case kFirmwareStep:
            return firmware_->state();
        case kParameterStep:
            return parameters_->state();
        case kReloadStep:
            return reload_->state();
        case kTestStep:
            return test_->state();
        default:
            return kBetweenSteps;
    }
}

void ProductionSequence::onArrival() {
    if (!running_) return;
    switch (stepIndex_ - 1) {
        case kFirmwareStep:
            firmware_->onArrival();
            return;
        case kParameterStep:
            parameters_->onArrival();
            return;
        case kReloadStep:
            reload_->onArrival();
            return;
        default:
            return;
    }
}

void ProductionSequence::onTimer(int id) {
    // Killed first, so the timer fires once per start.
    timers_->kill(id);
    if (id == kStartTimer) begin();
}

void ProductionSequence::begin() {
    overall_ = true;
    stepIndex_ = 0;
    // Takes the device facts before a step can change them; finish() adds the versions found
    // afterwards.
    record_ = results::beginRecord(device_.facts, wallClock_());
    record_.host = host_;
    record_.batch = settings_.batchNumber;
    record_.unitId = settings_.unitId;
    observer_.listCleared();
    chooseNextStep();
}

bool ProductionSequence::switchedOn(int step) const {
    const StepSwitches& s = settings_.switches;
    switch (step) {
        case kFirmwareStep:
            return s.firmware;
        case kParameterStep:
            return s.parameters && !s.reloadDefault;
        case kReloadStep:
            return s.reloadDefault;  // also after the parameter switch went off
        case kTestStep:
            return s.openShort;
        case kSaveStep:
            return s.autoSave;
        default:
            return false;
    }
}

// Looks for the next enabled step from stepIndex_ on. With only firmware and open/short on, the
// first call starts step 0 and leaves 1; the next skips 1 and 2, starts step 3 and leaves 4; the
// last finds step 4 off and finishes. With no step on, the run finishes without started().
void ProductionSequence::chooseNextStep() {
    const bool first = stepIndex_ == 0;
    for (int i = stepIndex_; i < kStepCount; ++i) {
        if (!switchedOn(i)) continue;
        // Moved on before the step starts, because the save step ends inside startStep and calls
        // this method again.
        stepIndex_ = i + 1;
        if (first) {
            observer_.started();
            observer_.busyNotice(i, kProcessDialog);
        }
        startStep(i);
        return;
    }
    finish();
}

void ProductionSequence::startStep(int step) {
    Step* s = nullptr;
    switch (step) {
        case kFirmwareStep:
            s = firmware_.get();
            break;
        case kParameterStep:
            s = parameters_.get();
            break;
        case kReloadStep:
            s = reload_.get();
            break;
        case kTestStep:
            s = test_.get();
            break;
        default:
            record_.steps.push_back({"auto save", true, {}});
            stepStartMs_ = clock_.nowMs();
            autoSave();
            return;
    }
    // The entry must exist before line() is called, which appends to the last one; it counts as
    // failed until endStep sets the verdict.
    record_.steps.push_back({s->name(), false, {}});
    stepStartMs_ = clock_.nowMs();
    line(s->stateLine());
    s->start();
}

void ProductionSequence::line(const std::string& text) {
    if (!record_.steps.empty()) record_.steps.back().lines.push_back(text);
    observer_.line(text);
}

void ProductionSequence::progressLine(const std::string& text, bool first) {
    // The journal keeps the last text of the rewritten line.
    if (!record_.steps.empty()) {
        auto& lines = record_.steps.back().lines;
        // Replacing overwrites the step's last recorded text, so another line reported in between
        // would be lost from the record. An empty list takes the text as new, since back() needs
        // an element.
        if (first || lines.empty()) {
            lines.push_back(text);
        } else {
            lines.back() = text;
        }
    }
    observer_.progressLine(text, first);
}

void ProductionSequence::interrupt() {
    if (!running_) return;
    if (timers_->running(kStartTimer)) {  // not begun: nothing to record
        timers_->kill(kStartTimer);
        running_ = false;
        return;
    }
    // Set first: from here the step timers drop their ticks, so none of them can move the step on
    // once the run is closed.
    interrupted_ = true;
    if (test_->running()) openShort_->leaveScanCondition();
    line(kInterruptedLine);
    if (!record_.steps.empty()) record_.steps.back().passed = false;
    overall_ = false;
    finish();
}

void ProductionSequence::finished(const StepOutcome& outcome) {
    if (!outcome.passed) overall_ = false;
    if (!record_.steps.empty()) endStep(outcome.passed);
    chooseNextStep();
}

std::optional<std::string> ProductionSequence::saveTestResult(const std::string& resultFolder,
                                                              const diag::BatchRecord& batch) {
    line(kSaveStateLine);
    // A test that did not run to its checks (the controller went away) has no result: its
    // frames and verdict would be another run's.
    if (!openShort_->hasResult()) {
        line(std::string(kSaveFailedLine) + "no open/short test result");
        return std::nullopt;
    }
    const std::string folder =
        diag::joinPath(resultFolder, openShort_->passed() ? "TestPass/" : "TestFail/");
    std::string error;
    // An empty result folder stops the && before ensureFolder, so no folder is created; error is
    // then empty too, and the line below gives its own reason.
    const bool folderMade = !resultFolder.empty() && diag::ensureFolder(folder, error);
    if (!folderMade) {
        line(kSaveFailedLine + (resultFolder.empty() ? "no result folder is set" : error));
        return std::nullopt;
    }
    const auto header = diag::headerInfo(diag::kOpenShortFunction, device_, batch);
    const diag::WriteResult written = diag::writeOpenShortFile(
        folder, device_.facts.model, diag::openShortStem(batch), openShort_->report(header));
    if (!written.ok()) {
        line(kSaveFailedLine + written.error);
        return std::nullopt;
    }
    line(kSaveFinishLine);
    return written.path;
}

void ProductionSequence::autoSave() {
    bool saved = true;
    // With the test switched off there is nothing to save, and the step passes.
    if (settings_.switches.openShort) {
        // The batch record's times are those of the save.
        diag::BatchRecord batch;
        const std::time_t now = wallClock_();
        std::tm local{};
        localtime_r(&now, &local);
        diag::stampBatchTimes(batch, local);
        batch.batch1 = settings_.batchNumber;
        const auto path = saveTestResult(settings_.resultFolder, batch);
        saved = path.has_value();
        if (path) {
            record_.resultFile = *path;
            record_.files.push_back(*path);
        }
    }
    // A result that could not be saved fails the run: the station must not lose it.
    if (!saved) overall_ = false;
    endStep(saved);
    chooseNextStep();
}

// Needs an entry in record_.steps. The duration comes from the timer service's clock, not the wall
// clock: a step started at 2000 and ended at 3500 gives 1500 ms.
void ProductionSequence::endStep(bool passed) {
    auto& step = record_.steps.back();
    step.passed = passed;
    step.durationMs = static_cast<int64_t>(clock_.nowMs() - stepStartMs_);
}

void ProductionSequence::finish() {
    // Gives 6, beyond the last step, so state() and onArrival() find none to ask.
    stepIndex_ = kStepCount + 1;
    record_.passed = overall_;
    record_.versionsAfter = results::versionTexts(device_.facts.versions);
    record_.endTime = wallClock_();
    // The switch is checked as well, so a result left in the engine by an earlier run stays out of
    // the record of a run without the test.
    if (settings_.switches.openShort && openShort_->hasResult())
        record_.openShort = results::openShortRecord(openShort_->results(), openShort_->failMap(),
                                                     openShort_->geometry());
    const KeptRecord kept = keepRecord(settings_.resultFolder, record_, store_);
    const std::string& journalError = kept.journalError;
    // Sent straight to the observer, as the record has already been handed to keepRecord.
    if (!journalError.empty()) observer_.line("Results journal not written: " + journalError);
    if (!kept.storeError.empty())
        observer_.line(std::string("Results store not written") +
                       (journalError.empty() ? " (kept in the journal): " : ": ") +
                       kept.storeError);
    // Cleared before the last notices, so an observer can call start() from finished(); record_
    // stays as it is until the start timer fires.
    running_ = false;
    observer_.busyNotice(kSequenceEndState, kProcessDialog);
    observer_.finished(record_, journalError);
}

}  // namespace kv::production
