// Window timers by id: set starts or restarts a periodic timer, kill stops it. Every
// window and every engine owns one TimerSet; the service behind it runs on the real clock
// in the programs and on a virtual clock in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

class TimerSet {
  public:
    virtual ~TimerSet() = default;
    // Starts timer id with this period, or restarts it with the new period.
    virtual void set(int id, int periodMs) = 0;
    virtual void kill(int id) = 0;
    virtual bool running(int id) const = 0;
};

class TimerService {
  public:
    using Handler = std::function<void(int id)>;
    virtual ~TimerService() = default;
    // A set of timers whose ticks call onTimer(id) on the thread that runs the service.
    virtual std::unique_ptr<TimerSet> createSet(Handler onTimer) = 0;
    virtual uint64_t nowMs() = 0;
    // A plain wait: no timer fires while it lasts.
    virtual void sleepMs(int ms) = 0;
};

}  // namespace kv
