// Waiting for the controller after a reset: a detection every second within a budget of
// ten, or the device arrival notice, whichever shows the controller first.
#pragma once

#include <functional>
#include <memory>

#include "binding/device_access.h"
#include "common/timer_service.h"

namespace kv::production {

inline constexpr int kWaitTimer = 2;
inline constexpr int kWaitPeriodMs = 1000;
inline constexpr int kWaitBudget = 10;

class ControllerWait {
  public:
    // back(true) once the controller is read again, back(false) when the budget ran out;
    // both from a timer tick.
    ControllerWait(const binding::DeviceAccess& device, TimerService& timers,
                   std::function<void(bool back)> back);

    void start();
    // The arrival notice: the controller is read at once; when that fails the next
    // detection continues without waiting for another notice.
    void onArrival();
    bool waiting() const { return waiting_; }

  private:
    void onTimer(int id);
    bool detectAndRead();
    void end(bool back);

    const binding::DeviceAccess& device_;
    TimerService& clock_;
    std::function<void(bool)> back_;
    std::unique_ptr<TimerSet> timers_;
    bool waiting_ = false;
    int budget_ = kWaitBudget;
    bool earlyArrival_ = false;
    bool seen_ = false;  // a detection found it; the arrival notice may still be on its way
};

}  // namespace kv::production
