// The two environment reference builders as step machines on window timers 11 to 19: the
// first-generation builder (reference version 0) measures every hopping mode itself and lets
// the firmware build and store; the newer builder has the firmware build, then checks the
// controller's noise per mode and the new baseline's smoothness before it lets the firmware
// store. Both end every build with exactly one result code (env_reference.h). The builder
// windows and qtx drive them and see them through EnvBuildObserver.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binding/device_access.h"
#include "common/timer_service.h"
#include "diagnostics/diagnostic_state.h"
#include "diagnostics/env_reference.h"
#include "diagnostics/frame_reader.h"

namespace kv::diag {

class EnvBuildObserver {
  public:
    virtual ~EnvBuildObserver() = default;
    // The white cover over every screen is shown (true) or hidden.
    virtual void shown(bool /*visible*/) {}
    // The progress box's text.
    virtual void progress(const std::string& /*text*/) {}
    // The Yes / No question with its text; an empty text hides the buttons.
    virtual void question(const std::string& /*text*/) {}
    // The build ended with this result code.
    virtual void finished(int result) = 0;
};

// The thresholds and panel facts a build uses, as last read from the controller.
struct EnvSetup {
    int noiseThreshold = 0;   // T_N: the anti-noise group's item 1
    int fingerThreshold = 0;  // T_F: the Finger record's byte 84
    int skipDriver = 0;       // the panel group's item 3
    KVDriveIC chips{};        // the drive IC group
};
EnvSetup envSetupOf(const binding::DeviceAccess& device);

std::string envProgressText(int percent);

class EnvBuilder {
  public:
    virtual ~EnvBuilder();
    // For each newly ready controller.
    virtual void refresh() = 0;
    // Ignored while a build runs.
    virtual void start() = 0;
    // The answer to the question; ignored when none is asked.
    virtual void answer(bool yes) = 0;
    // Escape: the build ends with result 3.
    virtual void cancel() = 0;
    // The controller went away: a running build ends with result 4, an idle builder lets its
    // buffers go.
    virtual void stop() = 0;
    bool running() const { return running_; }
    bool asking() const { return asking_; }
    virtual std::string log(const LogHeaderInfo& header) const = 0;

  protected:
    EnvBuilder(const binding::DeviceAccess& device, TimerService& timers,
               EnvBuildObserver& observer);
    bool send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t (&reply)[5]);
    bool send(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    void ask(const std::string& text);
    void closeQuestion();
    void progress(int percent) { observer_.progress(envProgressText(percent)); }
    void report(int result);
    // The firmware reports a build running that this builder did not start.
    bool staleBuild();
    virtual void onTimer(int id) = 0;

    const binding::DeviceAccess& device_;
    FrameReader reader_;
    TimerService& clock_;
    EnvBuildObserver& observer_;
    std::unique_ptr<TimerSet> timers_;
    bool running_ = false;
    bool asking_ = false;
};

// CKVFBBuildDlg's build: reference version 0.
class FirstGenerationBuilder final : public EnvBuilder {
  public:
    static constexpr int kMeasureTimer = 11, kFirmwareTimer = 12;
    static constexpr int kInitialWaitLimit = 24;

    FirstGenerationBuilder(const binding::DeviceAccess& device, const DiagnosticState& state,
                           TimerService& timers, EnvBuildObserver& observer);
    void refresh() override;
    void start() override;
    void answer(bool yes) override;
    void cancel() override;
    void stop() override;
    std::string log(const LogHeaderInfo& header) const override;

    int modes() const { return log_.modes; }
    int frequencies() const { return log_.frequencies; }
    int threshold() const { return log_.threshold; }
    int waitLimit() const { return waitLimit_; }
    const FirstGenerationLog& measurements() const { return log_; }

  private:
    // Stale: waiting for a build the firmware still runs from before.
    enum class Phase { Idle, Measuring, Question, Stale, Firmware };
    void onTimer(int id) override;
    bool interrupted();
    void measure();
    void startFirmware();
    void firmwareTick();
    void end(int result);
    bool selectSetting(int x);
    std::optional<std::vector<uint16_t>> rawFrame();

    const DiagnosticState& state_;
    FirstGenerationLog log_;
    Phase phase_ = Phase::Idle;
    int mode_ = 0, frequency_ = 0;
    int ticks_ = 0, fails_ = 0;
    int waitLimit_ = kInitialWaitLimit;
    int pending_ = -1;  // result 3 or 4 waiting for the next step
    std::minstd_rand random_{std::random_device{}()};
};

// CKVNewFBBuildDlg's build: every reference version after 0.
class NewerBuilder final : public EnvBuilder {
  public:
    static constexpr int kStepTimer = 15;
    static constexpr int kWaitTicks = 20;
    static constexpr int kMaxFlatModes = 3;

    NewerBuilder(const binding::DeviceAccess& device, TimerService& timers,
                 EnvBuildObserver& observer);
    void refresh() override;
    void start() override;
    void answer(bool yes) override;
    void cancel() override;
    void stop() override;
    std::string log(const LogHeaderInfo& header) const override;

    int modes() const { return log_.modes; }
    const NewerLog& checks() const { return log_; }

  private:
    enum class Step { Start, Wait, Noise, ScanOff, RawNear, BaseFlat, Store };
    void onTimer(int id) override;
    void next(Step step, int delayMs);
    void runStep();
    void finish();
    void end();
    Matrix mutual() const;

    EnvSetup setup_;
    NewerLog log_;
    Step step_ = Step::Start;
    int ticks_ = 0, fails_ = 0;
    bool scanOff_ = false;
    bool asked_ = false;
};

}  // namespace kv::diag
