/*
 * Runs environment-reference builds in two variants over a common base that sends commands and
 * reports to an observer. The first-generation builder compares raw frames for noise itself and
 * then lets the firmware build. The newer builder lets the firmware build first, checks the
 * reported noise and the frames, and then stores the result. Both advance by timer ticks that are
 * armed one at a time, and refresh() must run before start() because it reads the mode count.
 */
#include "diagnostics/env_builder.h"

#include <algorithm>
#include <cstdio>

#include "binding/controller_queries.h"

namespace kv::diag {

using binding::callEntry;

namespace {

constexpr uint16_t kNotInitialized = 0x0001, kBuilding = 0x0100;
// Floor for the noise threshold: a controller set to 5 is still measured against 11.
constexpr int kFirstGenerationMinimumThreshold = 11;
constexpr int kFirmwareWaitMs = 500;
constexpr int kStatusFailures = 5;

}  // namespace

EnvSetup envSetupOf(const binding::DeviceAccess& device) {
    const params::ParameterRecordSet& r = device.parameters.records;
    EnvSetup s;
    s.noiseThreshold = r.antiNoise.item1.deviceValue;
    s.fingerThreshold = r.finger.threshold;
    s.skipDriver = r.panel.item3.deviceValue;
    s.chips = r.driveIC;
    return s;
}

std::string envProgressText(int percent) {
    char text[64];
    std::snprintf(text, sizeof text, "Work in progress. Please wait....%d%%", percent);
    return text;
}

// ---- common

EnvBuilder::EnvBuilder(const binding::DeviceAccess& device, TimerService& timers,
                       EnvBuildObserver& observer)
    : device_(device), reader_(device), clock_(timers), observer_(observer) {
    // The callback captures this, so the builder must stay at its address while the timer set
    // lives.
    timers_ = timers.createSet([this](int id) { onTimer(id); });
}

EnvBuilder::~EnvBuilder() = default;

bool EnvBuilder::send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                      uint8_t (&reply)[5]) {
    const uint8_t command[5] = {b0, b1, b2, b3, b4};
    // Cleared before the handle check, so a caller without a device sees zeros and not stack
    // contents.
    std::fill(std::begin(reply), std::end(reply), 0);
    if (device_.handle == KV_NO_DEVICE) return false;
    return callEntry(device_.api.SendCmd, device_.handle, command, reply) != 0;
}

bool EnvBuilder::send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
    uint8_t reply[5];
    return send(b0, b1, b2, b3, b4, reply);
}

void EnvBuilder::ask(const std::string& text) {
    // Set before the observer is told, so an answer given from inside question() is already
    // accepted.
    asking_ = true;
    observer_.question(text);
}

void EnvBuilder::closeQuestion() {
    if (!asking_) return;
    asking_ = false;
    // Empty text tells the observer that the question is over. The flag makes a second call do
    // nothing.
    observer_.question("");
}

void EnvBuilder::report(int result) {
    closeQuestion();
    // Cleared before the observer hears of the end, so a new start() made from finished() is not
    // refused as already running.
    running_ = false;
    observer_.shown(false);
    observer_.finished(result);
}

// ---- first generation

FirstGenerationBuilder::FirstGenerationBuilder(const binding::DeviceAccess& device,
                                               const DiagnosticState& state, TimerService& timers,
                                               EnvBuildObserver& observer)
    : EnvBuilder(device, timers, observer), state_(state) {}

void FirstGenerationBuilder::refresh() {
    // A build the last controller left behind ends as its controller went away.
    if (running_) end(kEnvDevicePlugOut);
    timers_->kill(kMeasureTimer);
    timers_->kill(kFirmwareTimer);
    running_ = false;
    asking_ = false;
    phase_ = Phase::Idle;
    log_ = {};
    log_.threshold = std::max(envSetupOf(device_).noiseThreshold, kFirstGenerationMinimumThreshold);
    uint8_t reply[5];
    if (send(0xF5, 0x00, 0x04, 0x00, 0x00, reply)) {
        log_.modes = reply[2];
        log_.frequencies = reply[4];
    }
    // One measure for each mode and frequency pair. If the query failed, the counts keep their
    // defaults from the reset above.
    log_.measures.assign(size_t(log_.modes * log_.frequencies), {});
}

void FirstGenerationBuilder::start() {
    if (running_) return;
    running_ = true;
    pending_ = -1;
    ticks_ = fails_ = 0;
    progress(0);
    // Also protects the progress calculation in measure(), which divides by both counts.
    if (log_.modes == 0 || log_.frequencies == 0) {
        phase_ = Phase::Idle;
        end(kEnvNoHoppingInfo);
        return;
    }
    mode_ = frequency_ = 0;
    log_.modesStarted = 1;
    log_.measures.assign(size_t(log_.modes * log_.frequencies), {});
    phase_ = Phase::Measuring;
    reader_.enterDiagnosticMode(true);
    observer_.shown(true);
    timers_->set(kMeasureTimer, 10);
}

void FirstGenerationBuilder::onTimer(int id) {
    // Each tick is used once; the step that follows arms the timer again if there is more to do.
    timers_->kill(id);
    // Checked before any work, so a cancel or a lost controller ends the build without another
    // command for the next step.
    if (interrupted()) return;
    if (id == kMeasureTimer && phase_ == Phase::Measuring) measure();
    if (id == kFirmwareTimer && phase_ == Phase::Firmware)
        firmwareTick();
    else if (id == kFirmwareTimer && phase_ == Phase::Stale)
        startFirmware();
}

bool FirstGenerationBuilder::interrupted() {
    // A reason already noted is kept: a cancel followed by a lost device still ends as a cancel.
    if (pending_ < 0 && device_.handle == KV_NO_DEVICE) pending_ = kEnvDevicePlugOut;
    if (pending_ < 0) return false;
    end(pending_);
    return true;
}

bool FirstGenerationBuilder::selectSetting(int x) {
    if (state_.orientation.hoppingCommandForm) return send(0xF5, 0x00, 0xFF, 0x00, uint8_t(x));
    // The other command form carries the setting less 16 in one byte: setting 9 becomes -7, sent
    // as 0xF9.
    return send(0xF5, 0x00, uint8_t(x - 16), 0x00, 0x00);
}

std::optional<std::vector<uint16_t>> FirstGenerationBuilder::rawFrame() {
    static constexpr int kWaits[] = {10, 20, 30};
    // The random wait varies the gap between the two frames, so noise in step with a fixed gap is
    // less likely to cancel out in their difference.
    clock_.sleepMs(kWaits[random_() % 3]);
    if (!reader_.refresh(FrameMode::Raw)) return std::nullopt;
    const KVRawArray& r = reader_.record();
    // Returned as a vector of its own, so refreshing the record for the second frame leaves the
    // first intact.
    return copyCounts(r.mutual, r.mutualCount);
}

void FirstGenerationBuilder::measure() {
    const int A = log_.modes, B = log_.frequencies;
    // Frequency 2 in mode 1 selects setting 4 * 2 + 1 = 9.
    if (!selectSetting(4 * frequency_ + mode_)) {
        end(kEnvHoppingFailed);
        return;
    }
    const auto first = rawFrame();
    const auto second = first ? rawFrame() : std::nullopt;
    if (!second) {
        end(kEnvRawCountFailed);
        return;
    }
    FrequencyMeasure& f = log_.measures[size_t(mode_ * B + frequency_)];
    f.largest.fill(0);
    for (size_t i = 0; i < first->size() && i < second->size(); ++i) {
        // Counts are compared as signed values: 0xFFFF and 0x0001 differ by 2, not by 65534.
        const int d = std::abs(int(int16_t((*first)[i])) - int(int16_t((*second)[i])));
        if (d <= f.largest[0]) continue;
        // Kept ascending: the smallest goes, d takes its place among the larger ones.
        size_t at = 0;
        // With 3, 4, 7 held and d = 5, the 3 is dropped, 4 moves to the first place and 5 lands
        // behind it: 4, 5, 7.
        while (at + 1 < f.largest.size() && f.largest[at + 1] < d) {
            f.largest[at] = f.largest[at + 1];
            ++at;
        }
        f.largest[at] = d;
    }
    int sum = 0;
    for (size_t i = 0; i < 10; ++i) sum += f.largest[i];
    // The division truncates: a sum of 119 gives 11, which a threshold of 11 still accepts.
    f.mean = int(unsigned(sum) / 10u);
    if (f.mean > log_.threshold) {
        // A noisy frequency only moves the search on within the same mode. The user is asked once
        // a mode has no frequency left, and a quiet one ends the search for that mode.
        if (++frequency_ >= B) {
            phase_ = Phase::Question;
            // Left before the question, since the user may take any time to answer and no timer
            // runs meanwhile.
            reader_.enterDiagnosticMode(false);
            ask("Environment too noisy. Build anyway ?");
            return;
        }
    } else {
        ++mode_;
        frequency_ = 0;
        ++log_.modesStarted;
    }
    // Measuring fills 0 to 90 percent. With 2 modes and 4 frequencies, mode 1 at frequency 2 gives
    // 90 / 4 = 22 plus 45, so 67.
    progress((frequency_ * 90 / A) / B + mode_ * 90 / A);
    if (mode_ < A) {
        timers_->set(kMeasureTimer, 10);
        return;
    }
    reader_.enterDiagnosticMode(false);
    ticks_ = 0;
    startFirmware();
}

// A build the firmware still runs from before (cancelled, or cut short by a lost answer)
// refuses a new start: it is waited for first, at most as long as a build of our own.
bool EnvBuilder::staleBuild() {
    const auto reference = binding::readEnvironmentReference(device_);
    // No answer counts as no build running, so the start command is still tried.
    return reference && reference->building();
}

void FirstGenerationBuilder::startFirmware() {
    if (staleBuild()) {
        phase_ = Phase::Stale;
        // Each look at the old build costs one tick of 500 ms, and the timer brings control back
        // here while the phase is Stale.
        if (++ticks_ >= waitLimit_) {
            end(kEnvWaitTimeout);
            return;
        }
        timers_->set(kFirmwareTimer, kFirmwareWaitMs);
        return;
    }
    if (!send(0xE4, 0x01, 0x00, 0x00, 0x00)) {
        // Set before end(), which would otherwise still see the Measuring phase and leave
        // diagnostic mode a second time.
        phase_ = Phase::Idle;
        end(kEnvStartFailed);
        return;
    }
    phase_ = Phase::Firmware;
    // Time spent waiting for an old build does not count against the new one.
    ticks_ = fails_ = 0;
    progress(90);
    timers_->set(kFirmwareTimer, kFirmwareWaitMs);
}

void FirstGenerationBuilder::firmwareTick() {
    auto reference = binding::readEnvironmentReference(device_);
    if (reference && !reference->building()) {
        // The firmware may just have finished: one more look after a moment.
        clock_.sleepMs(50);
        // If the second look gets no answer, the first one stands.
        if (auto again = binding::readEnvironmentReference(device_)) reference = again;
    }
    // Failures add up over the whole wait; an answer in between does not reset the count.
    if (!reference && ++fails_ >= kStatusFailures) {
        end(kEnvNoState);
        return;
    }
    // A reference that is not initialized yet is waited for just like one still building.
    if (!reference || (reference->status & (kNotInitialized | kBuilding))) {
        if (++ticks_ >= waitLimit_) {
            // Neither start() nor refresh() resets the limit, so the next build may wait 4 ticks,
            // or 2 seconds, longer.
            waitLimit_ += 4;
            end(kEnvWaitTimeout);
            return;
        }
        // Fills the last ten percent: at half the limit it shows 95.
        progress(ticks_ * 10 / waitLimit_ + 90);
        timers_->set(kFirmwareTimer, kFirmwareWaitMs);
        return;
    }
    end(kEnvBuildComplete);
}

void FirstGenerationBuilder::answer(bool yes) {
    if (!asking_ || phase_ != Phase::Question) return;
    closeQuestion();
    ticks_ = 0;
    if (yes)
        startFirmware();
    else
        end(kEnvTooNoisy);
}

void FirstGenerationBuilder::cancel() {
    if (!running_) return;
    observer_.progress("User cancelled, stop build.");
    // No timer is armed while the question is open, so the build must end here. In other phases
    // the next tick picks up the pending result.
    if (phase_ == Phase::Question)
        end(kEnvUserCancelled);
    else
        pending_ = kEnvUserCancelled;
}

void FirstGenerationBuilder::stop() {
    if (!running_) {
        log_.measures.clear();
        observer_.shown(false);
        return;
    }
    observer_.progress("Device plug out, stop build.");
    if (phase_ == Phase::Question)
        end(kEnvDevicePlugOut);
    else
        pending_ = kEnvDevicePlugOut;
}

void FirstGenerationBuilder::end(int result) {
    timers_->kill(kMeasureTimer);
    timers_->kill(kFirmwareTimer);
    // Only the Measuring phase has diagnostic mode on; the later phases have left it already.
    if (phase_ == Phase::Measuring && device_.handle != KV_NO_DEVICE)
        reader_.enterDiagnosticMode(false);
    phase_ = Phase::Idle;
    pending_ = -1;
    report(result);
}

std::string FirstGenerationBuilder::log(const LogHeaderInfo& header) const {
    return firstGenerationLog(header, log_);
}

// ---- newer versions

NewerBuilder::NewerBuilder(const binding::DeviceAccess& device, TimerService& timers,
                           EnvBuildObserver& observer)
    : EnvBuilder(device, timers, observer) {}

Matrix NewerBuilder::mutual() const {
    const KVRawArray& r = device_.rawArray;
    Matrix m{r.rows, r.mutualColumns, {}};
    // A negative product would turn into a huge size_t in the resize below.
    const int nodes = std::max(0, r.rows * r.mutualColumns);
    // A record holding fewer values than its geometry reads as zeros beyond them.
    m.values = copyCounts(r.mutual, std::min(nodes, std::max(0, r.mutualCount)));
    // 10 rows of 20 columns with only 150 counts give 150 values followed by 50 zeros, so the
    // matrix always fits its geometry.
    m.values.resize(size_t(nodes), 0);
    return m;
}

void NewerBuilder::refresh() {
    if (running_) {
        log_.result = kEnvDevicePlugOut;
        finish();
    }
    timers_->kill(kStepTimer);
    running_ = false;
    asking_ = false;
    setup_ = envSetupOf(device_);
    log_ = {};
    log_.noiseThreshold = setup_.noiseThreshold;
    log_.fingerThreshold = setup_.fingerThreshold;
    uint8_t reply[5];
    if (send(0xF5, 0x00, 0x04, 0x00, 0x00, reply)) log_.modes = reply[2];
    const KVRawArray& r = device_.rawArray;
    // Sized from the current raw-array record, so that record must already describe this
    // controller when refresh() runs.
    log_.baseline = Matrix{r.rows, r.mutualColumns,
                           std::vector<uint16_t>(size_t(std::max(0, r.rows * r.mutualColumns)))};
    log_.flags.assign(log_.baseline.values.size(), 0);
    log_.boundary = boundaryMap(r.mutualColumns, setup_.skipDriver, setup_.chips);
}

void NewerBuilder::start() {
    if (running_) return;
    running_ = true;
    asked_ = false;
    scanOff_ = false;
    ticks_ = fails_ = 0;
    // kEnvBuildComplete doubles as "nothing has gone wrong yet": onTimer() goes on only while it
    // stands.
    log_.result = kEnvBuildComplete;
    log_.stage = 0;
    log_.noise = {};
    log_.modeBuffers.clear();
    log_.flat.clear();
    std::fill(log_.baseline.values.begin(), log_.baseline.values.end(), 0);
    std::fill(log_.flags.begin(), log_.flags.end(), 0);
    observer_.shown(true);
    progress(0);
    next(Step::Start, 1000);
}

void NewerBuilder::next(Step step, int delayMs) {
    step_ = step;
    timers_->set(kStepTimer, delayMs);
}

void NewerBuilder::onTimer(int id) {
    if (id != kStepTimer) return;
    timers_->kill(kStepTimer);
    if (log_.result == kEnvBuildComplete && device_.handle == KV_NO_DEVICE)
        log_.result = kEnvDevicePlugOut;
    // cancel() and stop() only set the result while a step is pending; this is where it takes
    // effect.
    if (log_.result != kEnvBuildComplete) {
        finish();
        return;
    }
    runStep();
}

void NewerBuilder::runStep() {
    int& result = log_.result;
    // A case that returns has armed the next step; one that breaks falls through to finish() with
    // its result set.
    switch (step_) {
        case Step::Start:
            if (log_.modes > 0 && staleBuild()) {
                if (++ticks_ >= kWaitTicks) {
                    result = kEnvWaitTimeout;
                    break;
                }
                next(Step::Start, kFirmwareWaitMs);
                return;
            }
            // The wait for an old build and the wait for this one each get the full kWaitTicks.
            ticks_ = 0;
            if (log_.modes > 0 && send(0xE4, 0x01, 0x00, 0x00, 0x01)) {
                next(Step::Wait, kFirmwareWaitMs);
                return;
            }
            result = log_.modes == 0 ? kEnvNoHoppingInfo : kEnvStartFailed;
            break;
        case Step::Wait: {
            const auto reference = binding::readEnvironmentReference(device_);
            if (reference) {
                fails_ = 0;
                if (!reference->building()) {
                    progress(30);
                    next(Step::Noise, 10);
                    return;
                }
            } else if (++fails_ > 4) {
                result = kEnvNoState;
                break;
            }
            if (++ticks_ >= kWaitTicks) {
                result = kEnvWaitTimeout;
                break;
            }
            progress(ticks_ + 1);
            next(Step::Wait, kFirmwareWaitMs);
            return;
        }
        case Step::Noise: {
            uint8_t reply[5];
            if (!send(0xF5, 0x00, 0x05, 0x00, 0x00, reply)) {
                result = kEnvNoHoppingInfo;
                break;
            }
            log_.stage = 1;
            bool noisy = false;
            for (int i = 0; i < 4; ++i) {
                log_.noise[size_t(i)] = reply[1 + i];
                // All four values are logged but only those of existing modes decide: with 2
                // modes, the last two are ignored. A value equal to the threshold already counts
                // as noisy.
                if (i < log_.modes && reply[1 + i] >= setup_.noiseThreshold) noisy = true;
            }
            if (noisy) {
                result = kEnvTooNoisy;
                break;
            }
            progress(50);
            next(Step::ScanOff, 10);
            return;
        }
        case Step::ScanOff:
            callEntry(device_.api.EnablePCAPScan, device_.handle, 0);
            // Remembered so that end() turns scanning back on however the build finishes.
            scanOff_ = true;
            if (!reader_.refresh(FrameMode::Baseline)) {
                result = kEnvBaseLineFailed;
                break;
            }
            log_.baseline = mutual();
            log_.flags.assign(log_.baseline.values.size(), 0);
            progress(70);
            next(Step::RawNear, 10);
            return;
        case Step::RawNear:
            log_.stage = 2;
            if (!checkRawDataNear(log_.baseline, log_.boundary, log_.flags)) {
                result = kEnvRawNearFailed;
                break;
            }
            progress(90);
            next(Step::BaseFlat, 10);
            return;
        case Step::BaseFlat: {
            bool flat = true;
            const int modes = std::min(log_.modes, kMaxFlatModes);
            for (int i = 0; i < modes; ++i) {
                // Mode 0 reuses the base line already read; mode 1 is requested as 129.
                if (i > 0 && !reader_.refresh(FrameMode::Chosen, i + 128)) break;
                ++log_.stage;
                log_.modeBuffers.push_back(i == 0 ? log_.baseline : mutual());
                log_.flat.push_back(checkBaseFlat(i, log_.modeBuffers.back(), log_.boundary,
                                                  setup_.fingerThreshold, log_.flags));
                // Only ever cleared, so one failed mode does not stop the others from being
                // checked and logged.
                if (log_.flat.back().failed) flat = false;
            }
            if (!flat) {
                result = kEnvBaseFlatFailed;
                break;
            }
            progress(95);
            next(Step::Store, 10);
            return;
        }
        case Step::Store:
            if (!send(0xE4, 0x01, 0x00, 0x00, 0x02)) result = kEnvSaveFailed;
            // Both outcomes leave through finish(); the result is still kEnvBuildComplete if the
            // store command succeeded.
            break;
    }
    finish();
}

void NewerBuilder::finish() {
    timers_->kill(kStepTimer);
    const int result = log_.result;
    const bool mayStoreAnyway =
        result == kEnvTooNoisy || result == kEnvRawNearFailed || result == kEnvBaseFlatFailed;
    // A failed check passes here twice: first to ask, without reporting, so the build still counts
    // as running, then after the answer to report.
    if (mayStoreAnyway && !asked_) {
        end();  // scanning back on before the question
        // Set before ask(), so an answer given at once reports the result and does not ask again.
        asked_ = true;
        if (result == kEnvTooNoisy)
            ask("Environment too noisy. Build anyway ?");
        else if (result == kEnvRawNearFailed)
            ask("Check raw data near failed. Build anyway ?");
        else
            ask("Check base flat failed. Build anyway ?");
        return;
    }
    end();
    report(result);
}

// Scanning goes back on if the build turned it off.
void NewerBuilder::end() {
    if (scanOff_ && device_.handle != KV_NO_DEVICE)
        callEntry(device_.api.EnablePCAPScan, device_.handle, 1);
    // Makes the second call, after an answered question, do nothing.
    scanOff_ = false;
}

void NewerBuilder::answer(bool yes) {
    if (!asking_) return;
    closeQuestion();
    // If the user declines or the store command fails, the failed check's result stays and is what
    // gets reported.
    if (yes && send(0xE4, 0x01, 0x00, 0x00, 0x02)) log_.result = kEnvBuildComplete;
    finish();
}

void NewerBuilder::cancel() {
    if (!running_) return;
    log_.result = kEnvUserCancelled;
    observer_.progress("User cancelled, stop build.");
    // An open question has no timer behind it, so the build is finished here. The cancelled result
    // is not one that may be stored anyway, so no new question follows.
    if (asking_) {
        closeQuestion();
        finish();
    }
}

void NewerBuilder::stop() {
    if (!running_) {
        // With no build running, only the frame buffers are released; the rest of the log data
        // stays.
        log_.modeBuffers.clear();
        observer_.shown(false);
        return;
    }
    log_.result = kEnvDevicePlugOut;
    observer_.progress("Device plug out, stop build.");
    if (asking_) {
        closeQuestion();
        finish();
    }
}

std::string NewerBuilder::log(const LogHeaderInfo& header) const {
    return newerLog(header, log_);
}

}  // namespace kv::diag
