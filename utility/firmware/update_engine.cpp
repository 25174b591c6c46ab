// The engine's timer dispatch, loading and preparation, the steps between the programming
// runs, and the end of an update.
#include "firmware/update_engine.h"

#include <algorithm>
#include <cstring>

#include "firmware/boot_codes.h"

namespace kv::firmware {

// The setup struct may go after this call, but the device, loader, timers and observer it refers
// to must outlive the engine. The timer callback captures this.
UpdateEngine::UpdateEngine(const UpdateSetup& setup)
    : api_(setup.device.api),
      device_(setup.device),
      loader_(setup.loader),
      clock_(setup.timers),
      observer_(setup.observer),
      form_(setup.form),
      timers_(setup.timers.createSet([this](int id) { onTimer(id); })) {}

UpdateEngine::~UpdateEngine() = default;

// Every export the update calls on its way; detection's finders may be missing (then it
// finds nothing).
std::vector<std::string> UpdateEngine::missingEntries(const binding::EntryPoints& api) {
    return binding::missingEntries(
        api, {"SendCmd", "GetFeatureSwitch", "SetOutputReport", "EnablePCAPScan", "ResetMPU",
              "CloseDevice", "GetDeviceType", "GetFWVersion", "GetFWInformation", "GetBufferSize",
              "CheckNewBoot"});
}

// A call during an update is ignored. Missing exports end the attempt before the device is
// touched; otherwise loading begins one tick later, from the timer.
void UpdateEngine::start() {
    if (running()) return;
    resultHeld_ = false;
    leftInBoot_ = false;
    if (const auto missing = missingEntries(api_); !missing.empty()) {
        prepareFailed(UpdateText::MissingEntry, binding::joinNames(missing));
        return;
    }
    set(kLoad, kTickMs);
}

// state_ alone is not enough: between start() and the first tick it is still kIdle while the kLoad
// timer is set. The loop over ids relies on the step numbers 13 to 22 being contiguous.
bool UpdateEngine::running() const {
    if (state_ != kIdle) return true;
    for (int id : {kProgrammingTimer, kWaitTimer, kResetWaitTimer})
        if (timers_->running(id)) return true;
    for (int id = kLoad; id <= kVerify; ++id)
        if (timers_->running(id)) return true;
    return false;
}

void UpdateEngine::onTimer(int id) {
    switch (id) {
        case kProgrammingTimer:
            programmingTick();
            return;
        case kWaitTimer:
        case kResetWaitTimer:
            waitingTick(id);
            return;
        default:
            break;
    }
    if (id < 11 || id > 37) return;
    // Step timers fire once. Killing the timer before the step runs lets the step arm any timer,
    // its own id included, without losing it afterwards.
    timers_->kill(id);
    runState(id);
}

// Steps arrive here from their timer or by a direct call. state_ is left alone, so a step run
// through kFailed can still see which step went wrong; steps that need their own number there set
// it themselves.
void UpdateEngine::runState(int id) {
    switch (id) {
        case kLoad:
            load();
            break;
        case kPrepare:
            prepare();
            break;
        case kProgramSlave:
        case kProgramMaster:
            program(id);
            break;
        case kAfterSlave:
            afterSlave();
            break;
        case kAfterMaster:
            afterMaster();
            break;
        case kSecondReset:
            secondReset();
            break;
        case kWaitEnded:
            waitEnded();
            break;
        case kFailed:
            failed();
            break;
        case kVerify:
            verify();
            break;
        default:
            break;
    }
}

void UpdateEngine::say(UpdateText text, uint64_t elapsedMs, int code, StatusKind kind,
                       const std::string& detail) {
    // The process page adds a line for each status, so the idle text is held back in that form.
    if (text == UpdateText::Idle && form_ == OutputForm::Production) return;
    observer_.status(updateText(form_, text, elapsedMs, code, detail), kind);
}

bool UpdateEngine::send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4,
                        uint8_t* reply) {
    uint8_t command[5] = {b0, b1, b2, b3, b4};
    uint8_t local[5] = {};
    // Callers that ignore the answer still give SendCmd a five-byte buffer. Any return other than
    // 1 counts as failure.
    return api_.SendCmd(device_.handle, command, reply ? reply : local) == 1;
}

// The device is closed only after an accepted reset. On failure it is not closed here, and
// failed() may still send a command to it.
bool UpdateEngine::resetAndClose() {
    if (api_.ResetMPU(device_.handle) != 1) return false;
    binding::closeDevice(api_, device_.handle);
    return true;
}

bool UpdateEngine::detectAndRead() {
    return binding::detectDevice(api_, device_.handle, device_.facts,
                                 [this](int ms) { clock_.sleepMs(ms); }) &&
           binding::readDevice(api_, device_.handle, device_.facts.versions, device_.info);
}

// A combined file holds the slave image in slot 0 and the master image in slot 1. A single-image
// file has its image in slot 0, whichever kind it is.
const FirmwareImage& UpdateEngine::imageFor(bool slave) const {
    return loader_.combined() && !slave ? loader_.slot(1) : loader_.slot(0);
}

int UpdateEngine::slaveCount() const {
    // The count comes from the controller and bounds the indexes into slaveBoot and texts: a
    // reported 7 becomes 4, and -1 becomes 0.
    return std::clamp(device_.facts.versions.slaveCount, 0, 4);
}

void UpdateEngine::showFileVersions(bool loaded) {
    FileVersions v;
    v.loaded = loaded;
    if (loaded) {
        const bool combined = loader_.combined();
        v.master = std::string(kFileVersionPrefix) + loader_.FirmwareImageName(combined ? 1 : 0);
        v.showSlave = combined;
        if (combined) v.slave = std::string(kFileVersionPrefix) + loader_.FirmwareImageName(0);
    } else {
        v.master = kFileVersionEmpty;
    }
    observer_.fileVersions(v);
}

void UpdateEngine::load() {
    state_ = kLoad;
    const bool ok = loader_.LoadFirmwareFile(false);
    showFileVersions(ok);
    if (ok) {
        // Preparation follows in the same timer call, with no tick between.
        runState(kPrepare);
        return;
    }
    // The user reads why nothing was programmed.
    prepareFailed(UpdateText::FileRefused, faultText(loader_.lastFault()));
}

// Production ends through failed() and finish(), which add the closing text. Field Update ends
// here, because prepare() locks the controls and raises the busy notice only after its last check,
// so there is nothing to undo.
void UpdateEngine::prepareFailed(UpdateText text, const std::string& detail) {
    say(text, 0, 0, StatusKind::Message, detail);
    if (form_ == OutputForm::Production) {
        runState(kFailed);
        return;
    }
    state_ = kIdle;
    resultHeld_ = true;
    observer_.finished(false);
}

void UpdateEngine::prepare() {
    state_ = kPrepare;
    say(UpdateText::Idle);
    slaveIndex_ = 0;
    retryBudget_ = kRetryBudget;
    extraReset_ = false;
    observer_.started();
    // passNotices() sets this flag again for each notice that comes from here on.
    device_.facts.changed = false;

    // Slot 0 stands for the whole file in the checks below. Masking with 0x7FFF removes the slave
    // bit, so a slave image numbered 0x8DAC matches product 0x0DAC, which is 3500.
    const FirmwareImage& image = loader_.slot(0);
    const bool slaveImage = image.kind == ImageKind::Slave;
    const bool masterBoot = device_.facts.versions.masterBoot != 0;
    // A slave image is programmed through the master's firmware, never into a master that
    // runs its boot loader; a combined file then still has its master image for it.
    if (device_.info.product != (image.product & 0x7FFF) ||
        device_.info.bootLetter != image.subType ||
        (slaveImage && masterBoot && !loader_.combined())) {
        prepareFailed(UpdateText::ProductMismatch);
        return;
    }
    if (!masterBoot) {
        if (api_.EnablePCAPScan(device_.handle, 0) != 1) {
            prepareFailed(UpdateText::ScanOffFailed);
            return;
        }
        clock_.sleepMs(100);
    }
    // Major 1 and minor 5 give 105. The number is kept now because afterMaster() needs the boot
    // loader version from before the update.
    bootVersion_ = device_.info.bootMajor * 100 + device_.info.bootMinor;
    observer_.progressPosition(0);
    if (form_ == OutputForm::FieldUpdate) observer_.controlsEnabled(false);
    // Slaves go first when the file has an image for them. With the master in its boot loader, a
    // combined file goes straight to the master image.
    const int next = slaveImage && !masterBoot ? kProgramSlave : kProgramMaster;
    observer_.busy(true);
    // Set before the run starts, because programmingTick() picks the following step from it and
    // failed() decides by it whether to undo the slave route.
    state_ = next;
    runState(next);
}

void UpdateEngine::afterSlave() {
    // With two slaves, the first pass raises the index to 1 and programs again; the second raises
    // it to 2 and moves on.
    ++slaveIndex_;
    if (slaveIndex_ < slaveCount()) {
        observer_.progressPosition(0);
        state_ = kProgramSlave;
        runState(kProgramSlave);
        return;
    }
    if (loader_.combined()) {
        observer_.progressPosition(0);
        state_ = kProgramMaster;
        runState(kProgramMaster);
        return;
    }
    // Points the route back from the slave before the reset. In a combined file startProgramming()
    // does this ahead of the master run.
    send(0xF4);
    if (!resetAndClose()) {
        runState(kFailed);
        return;
    }
    startWaiting();
}

// A combined file on a boot loader older than kSingleResetBootVersion takes two resets: one here,
// the other in secondReset(). Other cases go directly to waiting.
void UpdateEngine::afterMaster() {
    if (loader_.combined() && bootVersion_ < boot::kSingleResetBootVersion) {
        if (!resetAndClose()) {
            runState(kFailed);
            return;
        }
        state_ = kSecondReset;
        // A serial controller sends no arrival notice; over USB the arrival continues, and
        // the same wait stands in when none comes.
        set(kResetWaitTimer, kWaitPeriodMs);
        return;
    }
    startWaiting();
}

void UpdateEngine::secondReset() {
    timers_->kill(kResetWaitTimer);
    if (!resetAndClose()) {
        runState(kFailed);
        return;
    }
    // The wait after this reset gets a full budget, whatever an earlier wait used up.
    retryBudget_ = kRetryBudget;
    startWaiting();
}

void UpdateEngine::failed() {
    // The route may still point at a slave, so it is sent back to the master. The answer is not
    // checked, as the update has failed anyway.
    if (state_ == kProgramSlave) send(0xF4);
    finish(false);
}

// Compares the version texts read from the controller with the image names in the file. Text 0
// belongs to the master and text i + 1 to slave i. A unit passes when its text contains the name
// and it is not in its boot loader.
void UpdateEngine::verify() {
    const FirmwareImage& slot0 = loader_.slot(0);
    const KVVersionRecordA& v = device_.facts.versions;
    // The length is capped at 50, so a text that fills its field without a terminator is not read
    // past that.
    auto text = [&](int unit) { return std::string(v.texts[unit], strnlen(v.texts[unit], 50)); };
    // A target that still runs its boot loader has not started the new firmware.
    bool inBoot = false;
    auto slavesCheck = [&] {
        bool ok = true;
        // The loop does not stop at the first mismatch, so inBoot reflects every slave. With no
        // slaves the check passes.
        for (int i = 0; i < slaveCount(); ++i) {
            if (v.slaveBoot[i]) inBoot = true;
            if (text(i + 1).find(slot0.name) == std::string::npos || v.slaveBoot[i]) ok = false;
        }
        return ok;
    };
    auto masterCheck = [&] {
        if (v.masterBoot) {
            inBoot = true;
            return false;
        }
        return text(0).find(imageFor(false).name) != std::string::npos;
    };
    bool ok;
    if (loader_.combined()) {
        const bool slaves = slavesCheck();  // both checks run: each notes a loader still running
        ok = masterCheck() && slaves;
    } else if (slot0.kind == ImageKind::Slave) {
        ok = slavesCheck();
    } else {
        ok = masterCheck();
    }
    // Only prepare() clears extraReset_, so an update gets this reset once. If the next
    // verification still finds a boot loader, ok is false and the update ends as failed.
    if (inBoot && !extraReset_) {
        // An older boot loader waits for a reset before it starts what it was given.
        extraReset_ = true;
        state_ = kSecondReset;
        secondReset();
        return;
    }
    if (inBoot) {
        say(UpdateText::StillInBootLoader);
        leftInBoot_ = true;
    }
    finish(ok);
}

// Common end of success and failure. The timers, the writer and state_ are settled before the
// observer is called, so it sees an engine that is already idle.
void UpdateEngine::finish(bool ok) {
    for (int id : {kProgrammingTimer, kWaitTimer, kResetWaitTimer}) timers_->kill(id);
    writer_.reset();
    state_ = kIdle;
    resultHeld_ = true;
    if (form_ == OutputForm::Production) {
        say(ok ? UpdateText::UpdateSucceeded : UpdateText::UpdateFailed);
        observer_.finished(ok);
        return;
    }
    observer_.finished(ok);
    observer_.controlsEnabled(true);
    observer_.busy(false);
}

void UpdateEngine::deviceCleared() {
    if (state_ != kIdle) return;
    // The last result stays readable until releaseResult() or a new start() lets it go.
    if (!resultHeld_) say(UpdateText::Idle);
    layout_ = {};
    lastBlock_ = nextBlock_ = 0;
    startTime_ = 0;
    writer_.reset();
}

}  // namespace kv::firmware
