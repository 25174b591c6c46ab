/*
 * Runs the log as a state machine: each timer tick calls step(), which does the work for counter_
 * and sets its next value. Values 0 to 8 cover the fixed dumps, 9 to 35 go through up to three
 * hopping modes, and 36 or more makes the next tick call finish(). cutOff() jumps there after a
 * failure, so failed and completed logs both end in finish(), which undoes the controller
 * settings. baseLine_ carries the first dump to the later difference columns.
 */
#include "device_log.h"

namespace kv::debug {

DeviceLog::DeviceLog(const binding::DeviceAccess& device, HaltState& halt, TimerService& timers,
                     LogObserver& observer)
    : dev_(device), halt_(halt), observer_(observer) {
    timers_ = timers.createSet([this](int id) {
        if (id == kTimer) step();
    });
}

DeviceLog::~DeviceLog() = default;

std::string DeviceLog::touchAndHaltPath(const std::string& folder, const std::string& masterText,
                                        const std::tm& now) {
    // The version text up to the character before its first "Boot".
    std::string version = masterText;
    // Cutting one character earlier drops the separator: "V1.2 Boot 3" has Boot at 5 and is cut to
    // "V1.2". A text that begins with Boot becomes empty.
    const size_t boot = version.find("Boot");
    if (boot != std::string::npos) version.resize(boot > 0 ? boot - 1 : 0);
    // The text comes from the controller: it names no other folder.
    for (char& ch : version)
        if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
    if (version == "." || version == "..") version = "_";
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d_%02d_%02d_%02d_%02d_%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    return folder + "/" + version + stamp + "_Touch and Halt.csv";
}

std::vector<std::string> DeviceLog::missingEntries() const {
    return binding::missingEntries(
        dev_.api, {"SendCmd", "EnablePCAPScan", "EnterDiagnosticMode", "GetFWVersion",
                   "GetDeviceType", "GetStateFlagEx", "GetFeatureFlag", "GetParameterList",
                   "GetDiffMutu", "GetBaseLine", "GetModeDiff", "GetRawCount"});
}

bool DeviceLog::start(const std::string& path, LogFunction function, const std::tm& now) {
    // The file is opened last, so a refused start creates no file.
    if (running() || !missingEntries().empty() || !file_.open(path)) return false;
    observer_.logProgress(kLogStarted);
    // Reset before the header, because writeHeader sets it only when it finds an event halt.
    halt_.triggered = 0;
    flags_ = writeHeader(file_, dev_, halt_, function, now);
    scanOff_ = true;  // the header stops scanning for its reads
    // The event halt is cleared only after the header has read its flag and matrix.
    if (halt_.available) {
        halt_.armed = false;
        callEntry(dev_.table.ClearEventHalt, dev_.handle);
    }
    counter_ = 0;
    cutOff_ = false;
    frequencyCount_ = 3;
    baseFrequency_ = 0xFF;
    timers_->set(kTimer, 100);
    return true;
}

bool DeviceLog::running() const {
    return timers_->running(kTimer);
}

void DeviceLog::stop() {
    if (!running()) return;
    cutOff_ = true;
    finish();
}

void DeviceLog::cutOff() {
    cutOff_ = true;
    counter_ = kStepEnd;
}

bool DeviceLog::setFrequency(int value) {
    uint8_t command[64] = {0xF5, 0x00, 0xFF, 0x00, 0x00};
    uint8_t reply[64] = {};
    if (flags_.f[0] & 0x02)
        command[4] = static_cast<uint8_t>(value);
    else
        command[2] = static_cast<uint8_t>(value - 16);
    return callEntry(dev_.api.SendCmd, dev_.handle, command, reply) != 0;
}

void DeviceLog::step() {
    if (counter_ >= kStepCount) {
        finish();
        return;
    }
    const int c = counter_;
    if (c == 0) {
        if (dump(DumpKind::BaseLine, 0))
            counter_ = 1;
        else
            cutOff();
    } else if (c <= 2) {
        if (c < frequencyCount_) dump(DumpKind::ModeDiff, c);
        counter_ = c + 1;
    } else if (c == 3) {
        if (halt_.triggered) dump(DumpKind::EventHalt, 0);
        counter_ = 4;
        callEntry(dev_.api.EnterDiagnosticMode, dev_.handle, 1);
        // If scanning doesn't come back on, scanOff_ stays true and finish() tries once more.
        scanOff_ = !callEntry(dev_.api.EnablePCAPScan, dev_.handle, 1);
        if (scanOff_) cutOff();
    } else if (c <= 8 || c % 3 != 0) {
        // The dump number is 1 to 5 for steps 4 to 8, then 1 and 2 after each frequency change.
        if (dump(DumpKind::RawCount, c <= 8 ? c - 3 : c % 3))
            counter_ = c + 1;
        else
            cutOff();
    } else {
        // Each mode takes nine steps: three variants, each of one frequency change and two raw
        // counts. Step 21 gives mode 1, variant 1.
        const int mode = (c - 9) / 9, variant = ((c - 9) % 9) / 3;
        if (mode >= frequencyCount_) {
            counter_ = kStepEnd;
        } else {
            // With baseFrequency_ 0x16, three modes and mode 1, the variants give 0x15, 1 and 9.
            const int value = variant == 0   ? (baseFrequency_ & ~3) + mode
                              : variant == 1 ? mode
                                             : (frequencyCount_ - 1) * 4 + mode;
            if (!setFrequency(value)) {
                cutOff();
            } else {
                static constexpr const char* kTitles[] = {
                    "\r\nFrequence Hopping Mode %d :\r\n",
                    "\nFrequence Hopping Mode %d and use Minimum Frequence :\n",
                    "\nFrequence Hopping Mode %d and use Maximum Frequence :\n"};
                file_.print(kTitles[variant], mode);
                counter_ = c + 1;
            }
        }
    }
    afterStep();
}

bool DeviceLog::dump(DumpKind kind, int number) {
    DumpContext context{file_, dev_, halt_, baseLine_, (flags_.f[1] & 0x01) != 0};
    if (!writeDump(context, kind, number)) return false;
    observer_.logProgress(kLogTick);
    return true;
}

void DeviceLog::afterStep() {
    if (counter_ != 9) return;
    // The frequency-hopping modes are read once the fixed dumps are done.
    uint8_t reply[64];
    // Without these feature flags there are no mode steps, and the log ends as complete, not as
    // cut off.
    if (!(flags_.f[1] & 0x40) || !(flags_.f[0] & 0x02) || !query(dev_, 0xF5, 0x04, 0, reply)) {
        counter_ = kStepEnd;
        return;
    }
    frequencyCount_ = reply[2];
    if (!query(dev_, 0xF5, 0x0F, 0, reply)) {
        cutOff();
        return;
    }
    baseFrequency_ = reply[4];
}

void DeviceLog::finish() {
    // 0xFF means that no base frequency was read, so there is none to restore.
    if (baseFrequency_ != 0xFF) setFrequency(baseFrequency_);
    timers_->kill(kTimer);
    callEntry(dev_.api.EnterDiagnosticMode, dev_.handle, 0);
    // Whichever step ended the log, the touch panel is left scanning.
    if (scanOff_) scanOff_ = !callEntry(dev_.api.EnablePCAPScan, dev_.handle, 1);
    file_.close();
    // Reported last, so the observer finds running() false and the file closed.
    observer_.logProgress(cutOff_ ? kLogCutOff : kLogDone);
}

}  // namespace kv::debug
