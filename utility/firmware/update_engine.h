// The boot-mode programming engine of the Field Update page and of the process page's
// firmware step: a step machine on window timers (states 13 to 22), one block per 10 ms
// tick. It loads the firmware file, checks it against the controller, programs the slaves
// and then the master through their boot loaders, waits for the controller to come back
// and verifies the versions it reports.
#pragma once

#include <cstdint>
#include <memory>

#include "binding/device_access.h"
#include "binding/entry_points.h"
#include "common/timer_service.h"
#include "firmware/block_writer.h"
#include "firmware/firmware_loader.h"
#include "firmware/update_observer.h"
#include "firmware/update_texts.h"

namespace kv::firmware {

// State numbers; each is also the id of the timer that runs it.
enum UpdateState : int {
    kIdle = 11,
    kLoad = 13,
    kPrepare = 14,
    kProgramSlave = 15,
    kAfterSlave = 16,
    kProgramMaster = 17,
    kAfterMaster = 18,
    kSecondReset = 19,
    kWaitEnded = 20,
    kFailed = 21,
    kVerify = 22,
};

// Timers besides the states'.
inline constexpr int kProgrammingTimer = 1;
inline constexpr int kWaitTimer = 2;
inline constexpr int kResetWaitTimer = 3;
inline constexpr int kTickMs = 10;
inline constexpr int kWaitPeriodMs = 1000;
inline constexpr int kRetryBudget = 10;
inline constexpr int kBootPollAttempts = 11;

struct UpdateSetup {
    const binding::DeviceAccess& device;  // the program's own; the engine reopens the device
    FirmwareLoader& loader;
    TimerService& timers;
    UpdateObserver& observer;
    OutputForm form = OutputForm::FieldUpdate;
};

class UpdateEngine {
  public:
    explicit UpdateEngine(const UpdateSetup& setup);
    ~UpdateEngine();

    // The Update button (and the command-line update): loads the stored file name and runs.
    // Refused with a text naming them when the library lacks exports the update calls.
    void start();
    // A device arrival while the main window is busy with this update.
    void onArrival();
    // The page's device-cleared operation.
    void deviceCleared();
    // After the page loaded a file itself: the version texts and the Update button.
    void showFileVersions(bool loaded);
    // The page's next action: the result line of the last run may be cleared again.
    void releaseResult() { resultHeld_ = false; }

    int state() const { return state_; }
    bool running() const;
    // The exports the update needs that api lacks.
    static std::vector<std::string> missingEntries(const binding::EntryPoints& api);
    // The last run programmed the controller, but it still runs its boot loader.
    bool leftInBootLoader() const { return leftInBoot_; }

  private:
    void onTimer(int id);
    void runState(int id);
    void set(int id, int periodMs) { timers_->set(id, periodMs); }
    void say(UpdateText text, uint64_t elapsedMs = 0, int code = 0,
             StatusKind kind = StatusKind::Message, const std::string& detail = {});
    bool send(uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0, uint8_t b4 = 0,
              uint8_t* reply = nullptr);
    bool resetAndClose();
    bool detectAndRead();

    void load();     // 13
    void prepare();  // 14
    void prepareFailed(UpdateText text, const std::string& detail = {});
    void program(int state);  // 15 and 17
    bool startProgramming(bool slave);
    bool enterBootLoader(bool slave);
    bool chooseLayout(bool slave, uint32_t imageSize);
    void programmingTick();  // timer 1
    void afterSlave();       // 16
    void afterMaster();      // 18
    void secondReset();      // 19
    void startWaiting();
    void waitingTick(int timer);  // timers 2 and 3
    void waitEnded();             // 20
    void failed();                // 21
    void verify();                // 22
    void finish(bool ok);

    const FirmwareImage& imageFor(bool slave) const;
    int slaveCount() const;

    const binding::EntryPoints& api_;
    const binding::DeviceAccess& device_;
    FirmwareLoader& loader_;
    TimerService& clock_;
    UpdateObserver& observer_;
    OutputForm form_;
    std::unique_ptr<TimerSet> timers_;

    int state_ = kIdle;
    int slaveIndex_ = 0;
    int retryBudget_ = kRetryBudget;
    bool earlyArrival_ = false;
    int bootVersion_ = 0;      // the controller's boot loader before the update
    bool extraReset_ = false;  // a target still in its boot loader was reset once more
    bool leftInBoot_ = false;
    bool resultHeld_ = false;  // the result line of the last run stays until the next action

    // The programming run in progress.
    BlockLayout layout_;
    std::unique_ptr<BlockWriter> writer_;
    int64_t lastBlock_ = 0;
    int64_t nextBlock_ = 0;
    int retriesLeft_ = 2;
    uint64_t startTime_ = 0;
    bool progressShown_ = false;
};

}  // namespace kv::firmware
