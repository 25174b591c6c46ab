// The production sequence of the process page and of qtx: firmware update, parameter update
// or reload of the defaults, open/short test and saving of its result, one after the other
// on the controller that is connected. Every action reports a line; a failing step clears
// the overall result and the sequence goes on with the next step. Each run ends with one
// line in the results journal.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/prompts.h"
#include "diagnostics/batch_record.h"
#include "diagnostics/diagnostic_state.h"
#include "diagnostics/open_short_engine.h"
#include "firmware/firmware_loader.h"
#include "production/firmware_step.h"
#include "production/journal.h"
#include "production/open_short_step.h"
#include "production/parameter_step.h"
#include "results/store.h"

namespace kv::production {

// The five step switches of the page, in step order.
struct StepSwitches {
    bool firmware = false;
    bool parameters = false;
    bool reloadDefault = false;  // the parameter step reloads the defaults instead
    bool openShort = false;
    bool autoSave = false;
    friend bool operator==(const StepSwitches&, const StepSwitches&) = default;
};

struct RunSettings {
    StepSwitches switches;
    std::string resultFolder;
    std::string batchNumber;  // of the result file's name
    std::string unitId{};     // the unit's own identity (a scanned serial), when known
};

class SequenceObserver {
  public:
    virtual ~SequenceObserver() = default;
    // A run begins: its list starts empty.
    virtual void listCleared() = 0;
    virtual void line(const std::string& text) = 0;
    // The programming run's "Please Wait" line: added when first, else rewritten in place.
    virtual void progressLine(const std::string& text, bool first) = 0;
    virtual void progressRange(int maximum) = 0;
    virtual void progressPosition(int position) = 0;
    // A busy notice (0x401) to the main window.
    virtual void busyNotice(int state, int dialog) = 0;
    // The first step was chosen: the page hides its result picture and disables its buttons.
    virtual void started() = 0;
    // The run has ended; its record is in the journal unless journalError says why not.
    virtual void finished(const RunRecord& record, const std::string& journalError) = 0;
};

struct SequenceSetup {
    const binding::DeviceAccess& device;
    firmware::FirmwareLoader& loader;              // programs from its stored file name
    params::ParameterFileLocation& parameterFile;  // the parameter step's file
    Prompts& prompts;
    TimerService& timers;
    SequenceObserver& observer;
    std::string programFolder;  // where QTXUtility.ini holds the open/short thresholds
    std::string host;           // the station's name in the journal
    // The program's diagnostic state (orientation, hopping mode); the sequence keeps its
    // own when none is given.
    std::function<std::time_t()> wallClock = [] { return std::time(nullptr); };
    diag::DiagnosticState* diagnostics = nullptr;
    // Where every run's record is stored besides the journal; none: the journal only.
    results::ResultStore* store = nullptr;
};

inline constexpr int kStartTimer = 12;
inline constexpr int kBetweenSteps = 11;

class ProductionSequence final : private StepReport {
  public:
    explicit ProductionSequence(const SequenceSetup& setup);
    ~ProductionSequence() override;

    // Starts a run after 10 ms (timer 12); ignored while one runs.
    void start(const RunSettings& settings);
    // A device arrival while the run holds the main window busy.
    void onArrival();
    // Ends a run at once (a station program told to stop): a test in progress puts the
    // controller's switches back, the run is recorded as failed with a line saying so. The
    // step cut short is not resumed; the sequence starts no run after this.
    void interrupt();
    bool running() const { return running_; }
    // The state of the running step; 11 between steps and when idle.
    int state() const;

    // Saves the last open/short result into the result folder's "TestPass" or "TestFail"
    // folder under the batch record's number and time, with its lines; the path written,
    // or nothing (after a line saying why).
    std::optional<std::string> saveTestResult(const std::string& resultFolder,
                                              const diag::BatchRecord& batch);
    bool hasTestResult() const { return openShort_->hasResult(); }

    FirmwareStep& firmware() { return *firmware_; }

  private:
    // StepReport, for the steps.
    void line(const std::string& text) override;
    void progressLine(const std::string& text, bool first) override;
    void progressRange(int maximum) override { observer_.progressRange(maximum); }
    void progressPosition(int position) override { observer_.progressPosition(position); }
    void busyNotice(int state, int dialog) override { observer_.busyNotice(state, dialog); }
    void finished(const StepOutcome& outcome) override;

    void onTimer(int id);
    void begin();
    bool switchedOn(int step) const;
    void chooseNextStep();
    void startStep(int step);
    void autoSave();
    void endStep(bool passed);
    void finish();
    diag::CheckSetup checkSetup() const;

    const binding::DeviceAccess& device_;
    SequenceObserver& observer_;
    std::string host_;
    std::function<std::time_t()> wallClock_;
    std::string programFolder_;
    results::ResultStore* store_;
    TimerService& clock_;
    uint64_t stepStartMs_ = 0;
    diag::DiagnosticState ownDiagnostics_;
    diag::OpenShortObserver quietTest_;  // the sequence reports the test's lines itself
    bool interrupted_ = false;
    std::unique_ptr<TimerService> stepTimers_;  // silent once interrupted
    std::unique_ptr<TimerSet> timers_;
    std::unique_ptr<diag::OpenShortEngine> openShort_;
    std::unique_ptr<FirmwareStep> firmware_;
    std::unique_ptr<ParameterStep> parameters_;
    std::unique_ptr<ParameterStep> reload_;
    std::unique_ptr<OpenShortStep> test_;

    RunSettings settings_;
    bool running_ = false;
    int stepIndex_ = 0;
    bool overall_ = true;
    RunRecord record_;
};

}  // namespace kv::production
