// The device-information log: the header block, then one matrix dump every 100 ms on the
// engine's timer (base line, mode differences, event halt, raw counts, and raw counts in
// every frequency-hopping mode), then diagnostic mode off and the file closed.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/timer_service.h"
#include "log_header.h"
#include "matrix_dump.h"

namespace kv::debug {

class LogObserver {
  public:
    virtual ~LogObserver() = default;
    // 0 when the log starts, 1 per matrix dump, 0xFFFF when it has finished, 0xFFFD when it
    // ended without all its dumps (a read failed, the controller went away).
    virtual void logProgress(int value) = 0;
};

inline constexpr int kLogStarted = 0;
inline constexpr int kLogTick = 1;
inline constexpr int kLogDone = 0xFFFF;
inline constexpr int kLogCutOff = 0xFFFD;

class DeviceLog {
  public:
    DeviceLog(const binding::DeviceAccess& device, HaltState& halt, TimerService& timers,
              LogObserver& observer);
    ~DeviceLog();

    // Opens path for appending, writes the header and starts the dumps. False (and nothing
    // sent or written) when the library lacks an export the log calls or the file cannot be
    // opened.
    bool start(const std::string& path, LogFunction function, const std::tm& now);
    // The exports the log calls that the library lacks (the driver-version query only
    // matters for driver devices and is not among them).
    std::vector<std::string> missingEntries() const;
    bool running() const;
    // Ends a running log at once with the normal finish steps.
    void stop();

    // The name of a Touch and Halt log in folder.
    static std::string touchAndHaltPath(const std::string& folder, const std::string& masterText,
                                        const std::tm& now);

  private:
    void step();
    void afterStep();
    bool dump(DumpKind kind, int number);
    bool setFrequency(int value);
    void finish();
    void cutOff();

    static constexpr int kTimer = 1;
    static constexpr int kStepEnd = 0xFFFF;
    static constexpr int kStepCount = 36;

    const binding::DeviceAccess& dev_;
    HaltState& halt_;
    LogObserver& observer_;
    std::unique_ptr<TimerSet> timers_;
    LogFile file_;
    Cells baseLine_;
    FeatureFlags flags_;
    int counter_ = 0;
    int frequencyCount_ = 3;
    int baseFrequency_ = 0xFF;
    bool scanOff_ = false;  // scanning was stopped and not yet turned back on
    bool cutOff_ = false;   // a step failed or the log was stopped: the file is incomplete
};

}  // namespace kv::debug
