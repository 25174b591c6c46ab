/*
 * Runs the open/short test without blocking: each timer tick does one capture step and arms the
 * timer for the next. start sizes the buffers and arms the capture timer, captureTick takes steps
 * 0 to 8 through captureStep, and evaluate then checks the stored frames and passes the faults to
 * the fail map and the observer. Runs that end by themselves, by a lost controller or by a reset
 * go through finish, while cancel does its own clean-up. prepare, captureStep and evaluate can
 * also be called in that order by a sequence with its own timers.
 */
#include "open_short_engine.h"

#include "binding/controller_queries.h"

namespace kv::diag {
namespace {

constexpr int kStepDelayMs = 10;
constexpr int kScanConditionDelayMs = 100;
constexpr int kLastStep = 8;
constexpr int kSwitchOffTries = 3;

}  // namespace

const char* runEndName(RunEnd e) {
    switch (e) {
        case RunEnd::Passed:
            return "pass";
        case RunEnd::Failed:
            return "fail";
        case RunEnd::Cancelled:
            return "cancelled";
        case RunEnd::ReadFailed:
            return "read failed";
        case RunEnd::DeviceLost:
            return "device lost";
    }
    return "";
}

OpenShortEngine::OpenShortEngine(const binding::DeviceAccess& device, DiagnosticState& state,
                                 TimerService& timers, OpenShortObserver& observer)
    : device_(device), reader_(device), state_(state), observer_(observer) {
    // The callback keeps this, so the engine must stay at its address for as long as the timer set
    // can fire.
    timers_ = timers.createSet([this](int id) { onTimer(id); });
}

OpenShortEngine::~OpenShortEngine() = default;

// A run in progress is ended before the counts, the setup and the fail map are replaced, so its
// observer still sees the old run's state in the finished notice.
void OpenShortEngine::reset(const CheckSetup& setup) {
    timers_->kill(kBaseStableTimer);
    // A run the controller's refresh cuts short ends as one whose controller went, with its
    // idle notice, and leaves the controller out of the scan condition.
    if (busy_) {
        leaveScanCondition();
        finish(RunEnd::DeviceLost);
    }
    timers_->kill(kCaptureTimer);
    setup_ = setup;
    busy_ = false;
    passCount_ = failCount_ = 0;
    failMap_.reset(reader_.geometry());
    clearResults();
    baseStableCount_ = 0;
    step_ = 0;
}

bool OpenShortEngine::waitingForBase() const {
    return timers_->running(kBaseStableTimer);
}

void OpenShortEngine::startBaseStableWait() {
    baseStableCount_ = 0;
    timers_->set(kBaseStableTimer, kBaseStablePeriodMs);
}

// A missing controller counts as not stable. Unstable ticks 1 to 6 only raise the count; at the
// 7th it stands at 6, the wait ends with false, 7 * 500 = 3500 ms after it began.
void OpenShortEngine::baseStableTick() {
    const bool stable = device_.handle != KV_NO_DEVICE && binding::baseStable(device_);
    if (!stable && baseStableCount_ < kBaseStableTicks - 1) {
        ++baseStableCount_;
        return;
    }
    timers_->kill(kBaseStableTimer);
    observer_.baseStableEnded(stable);
}

// Buffers and fail map take the geometry the reader gives now. Step 0 runs only when the timer
// fires, after the observer has had progress 0 and the busy notice.
void OpenShortEngine::start() {
    if (busy_) return;
    timers_->kill(kBaseStableTimer);
    prepare();
    failMap_.reset(reader_.geometry());
    step_ = 0;
    baseStableCount_ = 0;
    busy_ = true;
    observer_.progress(0);
    observer_.busy(true);
    timers_->set(kCaptureTimer, kStartDelayMs);
}

void OpenShortEngine::prepare() {
    buffers_.prepare(reader_.geometry());
    clearResults();
}

void OpenShortEngine::clearResults() {
    results_ = CheckResults{};
    hasResult_ = false;
}

// The command bytes after the first five are zero. True means that the call returned 1; a missing
// controller gives false without a call.
bool OpenShortEngine::send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    if (device_.handle == KV_NO_DEVICE) return false;
    uint8_t command[64] = {b0, b1, b2, b3, b4};
    uint8_t answer[64] = {};
    return binding::callEntry(device_.api.SendCmd, device_.handle, command, answer) == 1;
}

// Steps must come in order from 0, after prepare has set the geometry that the copies below use
// for their lengths. Only a failed frame read gives false.
bool OpenShortEngine::captureStep(int step) {
    if (step == 0) {
        // A run cut short earlier may have left the scan condition on: the normal frames
        // would be taken in it.
        send(0xFD, 0x00, 0x00, 0x00, 0x00);
        reader_.enterDiagnosticMode(true);
    }
    switch (step) {
        case 0:
        case 1:
        case 2:
        case 5:
        case 6:
        case 7: {
            // A frame that could not be read is never copied as data.
            if (!reader_.refresh(FrameMode::Raw)) return false;
            const KVRawArray& rec = reader_.record();
            buffers_.frames[static_cast<size_t>(step)] =
                copyCounts(rec.mutual, buffers_.geometry.mutualCount());
            // Taken here because step 4 changes the scan condition: the checks get sector and self
            // counts from the normal condition.
            if (step == 2) {
                buffers_.sectorCopy = copyCounts(rec.sector, buffers_.geometry.sectorCount);
                buffers_.selfCopy = copyCounts(rec.self, buffers_.geometry.selfCount);
            }
            return true;
        }
        // This frame is read but not stored, so slot 3 stays as prepare left it. A failed read
        // still ends the run.
        case 3:
            return reader_.refresh(FrameMode::Raw);
        case 4:
            // The last byte switches the scan condition: 1 here, 0 in step 0 and in
            // leaveScanCondition.
            send(0xFD, 0x00, 0x00, 0x00, 0x01);
            if (state_.orientation.hoppingCommandForm)
                send(0xF5, 0x00, 0xFF, 0x00, state_.hoppingMode);
            return true;
        default:
            leaveScanCondition();
            return true;
    }
}

void OpenShortEngine::leaveScanCondition() {
    if (device_.handle == KV_NO_DEVICE) return;
    // Each switch is tried again when its reply is lost: a controller left in the scan
    // condition or in diagnostic mode would spoil the next run's frames.
    for (int i = 0; i < kSwitchOffTries && !send(0xFD, 0x00, 0x00, 0x00, 0x00); ++i) {
    }
    for (int i = 0; i < kSwitchOffTries && !reader_.enterDiagnosticMode(false); ++i) {
    }
}

void OpenShortEngine::evaluate() {
    // Works on a copy, so the polarity in force at this moment is used and the stored setup_ stays
    // as the caller gave it.
    CheckSetup setup = setup_;
    setup.invertedPolarity = state_.orientation.invertedPolarity;
    results_ = runChecks(buffers_, setup);
    hasResult_ = true;
    for (const CheckNotice& n : results_.notices) {
        // The map is updated before the observer hears of the fault, so a repaint from the notice
        // already shows the node as failed.
        failMap_.apply(n.fault.wParam, n.fault.lParam);
        observer_.nodeFault(n.fault);
    }
    for (int k = 0; k < kCheckCount; ++k) {
        const auto check = static_cast<Check>(k);
        if (!results_.passedCheck(check)) observer_.message(failText(check));
        // Seven checks take the progress from 9 to 15, which is kProgressMaximum.
        observer_.progress(9 + k);
    }
}

void OpenShortEngine::onTimer(int id) {
    if (id == kBaseStableTimer) baseStableTick();
    if (id == kCaptureTimer) captureTick();
}

void OpenShortEngine::captureTick() {
    // The timer is used as a one-shot: it is stopped first and armed again only when another step
    // follows, so a slow frame read cannot have ticks of this timer pile up behind it.
    timers_->kill(kCaptureTimer);
    if (!busy_) return;
    if (device_.handle == KV_NO_DEVICE) {
        finish(RunEnd::DeviceLost);
        return;
    }
    const int step = step_++;
    if (!captureStep(step)) {
        observer_.message("Get Raw Count Failed.");
        leaveScanCondition();
        finish(RunEnd::ReadFailed);
        return;
    }
    if (step < kLastStep) {
        observer_.progress(step + 1);
        // The longer wait follows step 4, giving the controller 100 ms in the new scan condition
        // before step 5 reads a frame.
        timers_->set(kCaptureTimer, step == 4 ? kScanConditionDelayMs : kStepDelayMs);
        return;
    }
    evaluate();
    finish(results_.pass ? RunEnd::Passed : RunEnd::Failed);
}

// busy_ and the results are settled before the last two notices, so an observer asking the engine
// from them finds it idle. A failed read counts as a failed run; a cancelled or lost one counts as
// neither and loses its result. No command is sent here, so callers with a controller still
// present call leaveScanCondition first.
void OpenShortEngine::finish(RunEnd end) {
    timers_->kill(kCaptureTimer);
    busy_ = false;
    if (end == RunEnd::Passed) {
        ++passCount_;
        observer_.message("PASS");
    } else if (end == RunEnd::Failed || end == RunEnd::ReadFailed) {
        ++failCount_;
    }
    if (end == RunEnd::Cancelled || end == RunEnd::DeviceLost) clearResults();
    observer_.busy(false);
    observer_.finished(end);
}

// Also acts when no run is busy: the switch-off commands go out and the observer gets its
// Cancelled notice all the same. Neither count changes.
void OpenShortEngine::cancel() {
    timers_->kill(kBaseStableTimer);
    timers_->kill(kCaptureTimer);
    leaveScanCondition();
    busy_ = false;
    clearResults();
    observer_.busy(false);
    observer_.finished(RunEnd::Cancelled);
}

void OpenShortEngine::deviceCleared() {
    timers_->kill(kBaseStableTimer);
    if (!busy_) {
        timers_->kill(kCaptureTimer);
        return;
    }
    finish(RunEnd::DeviceLost);
}

// The report points at the engine's own buffers and results instead of copying them. Use it while
// the engine lives and before the next start or reset, which empties both.
OpenShortReport OpenShortEngine::report(const LogHeaderInfo& header) const {
    OpenShortReport r;
    r.header = header;
    r.header.function = kOpenShortFunction;
    r.hoppingMode = state_.hoppingMode;
    r.thresholds = setup_.thresholds;
    r.buffers = &buffers_;
    r.results = &results_;
    return r;
}

CheckSetup checkSetupFor(const binding::DeviceAccess& device, const Thresholds& thresholds,
                         const ControllerLists& lists) {
    CheckSetup s;
    s.thresholds = thresholds;
    s.specialModel = lists.specialModelOf(device);
    s.slaveCount = device.facts.versions.slaveCount;
    s.masterSlavePins = reinterpret_cast<const uint8_t*>(&device.parameters.records.panel)[64];
    return s;
}

}  // namespace kv::diag
