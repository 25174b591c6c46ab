// Waiting for the controller after its reset: a detection every second within the retry
// budget, or the device arrival notice, whichever shows the controller first.
#include "firmware/update_engine.h"

namespace kv::firmware {

void UpdateEngine::startWaiting() {
    earlyArrival_ = false;
    if (device_.facts.changed) state_ = kWaitEnded;
    // With the device changed the arrival notice continues; the detections stand in when it
    // never comes, so that a controller that stays away fails within the retry budget.
    set(kWaitTimer, kWaitPeriodMs);
}

void UpdateEngine::waitingTick(int timer) {
    binding::closeDevice(api_, device_.handle);
    if (!detectAndRead()) {
        if (--retryBudget_ <= 0) {
            timers_->kill(timer);
            set(kFailed, kTickMs);
        }
        return;
    }
    if (timer == kResetWaitTimer) {
        timers_->kill(timer);
        set(kSecondReset, kTickMs);
        return;
    }
    switch (state_) {
        case kProgramSlave:
        case kProgramMaster:
        case kSecondReset:
            if (!earlyArrival_ && device_.facts.usbAttached) {
                // The arrival notice continues; the next detection does when none comes.
                state_ = kWaitEnded;
                return;
            }
            timers_->kill(timer);
            set(kWaitEnded, kTickMs);
            return;
        case kWaitEnded:
            timers_->kill(timer);
            set(kWaitEnded, kTickMs);
            return;
        default:
            timers_->kill(timer);
            return;
    }
}

void UpdateEngine::onArrival() {
    switch (state_) {
        case kProgramSlave:
        case kProgramMaster:
            earlyArrival_ = true;
            return;
        case kSecondReset:
        case kWaitEnded:
            if (detectAndRead()) {
                set(state_, kTickMs);
            } else {
                earlyArrival_ = true;
            }
            return;
        default:
            return;
    }
}

void UpdateEngine::waitEnded() {
    timers_->kill(kWaitTimer);
    state_ = kVerify;
    verify();
}

}  // namespace kv::firmware
