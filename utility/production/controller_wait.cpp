/*
 * Polls for the controller on a repeating timer while also taking arrival notices, and reports the
 * result through back_. start arms the wait, onTimer and onArrival both go through detectAndRead,
 * and end stops both timers before the callback.
 */
#include "production/controller_wait.h"

namespace kv::production {
namespace {
constexpr int kContinueTimer = 1;
constexpr int kTickMs = 10;
}  // namespace

ControllerWait::ControllerWait(const binding::DeviceAccess& device, TimerService& timers,
                               std::function<void(bool)> back)
    : device_(device),
      clock_(timers),
      back_(std::move(back)),
      timers_(timers.createSet([this](int id) { onTimer(id); })) {}

void ControllerWait::start() {
    waiting_ = true;
    budget_ = kWaitBudget;
    earlyArrival_ = false;
    seen_ = false;
    timers_->kill(kContinueTimer);
    timers_->set(kWaitTimer, kWaitPeriodMs);
}

bool ControllerWait::detectAndRead() {
    if (!binding::detectDevice(device_, [this](int ms) { clock_.sleepMs(ms); }) ||
        !binding::readDevice(device_))
        return false;
    binding::deriveFlags(device_);
    return true;
}

void ControllerWait::onArrival() {
    if (!waiting_ || timers_->running(kContinueTimer)) return;
    if (detectAndRead()) {
        // The wait ends from this short timer and not inside the notice; while it runs, further
        // notices are dropped.
        timers_->set(kContinueTimer, kTickMs);
    } else {
        earlyArrival_ = true;
    }
}

void ControllerWait::onTimer(int id) {
    if (id == kContinueTimer) {
        end(true);
        return;
    }
    binding::closeDevice(device_);
    if (!detectAndRead()) {
        // Failed detections alone use up the budget: from 10, the tenth failure reaches 0 and ends
        // the wait.
        if (--budget_ <= 0) end(false);
        return;
    }
    // A USB controller announces itself; its notice continues, and the next detection
    // does when none comes.
    if (!earlyArrival_ && device_.facts.usbAttached && !seen_) {
        seen_ = true;
        return;
    }
    end(true);
}

void ControllerWait::end(bool back) {
    timers_->kill(kWaitTimer);
    timers_->kill(kContinueTimer);
    waiting_ = false;
    // Called last, with waiting_ already false, so that the callback may start a new wait.
    back_(back);
}

}  // namespace kv::production
