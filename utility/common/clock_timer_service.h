// A timer service that runs its timers from a loop on one platform clock: with the system
// clock it really waits (qtx), with a virtual clock time passes only in advance() (tests),
// and then the library's own sleeps and the simulated controller share that time.
#pragma once

#include <map>
#include <vector>

#include "common/timer_service.h"
#include "kvplatform/backend.h"

namespace kv {

class ClockTimerService final : public TimerService {
  public:
    explicit ClockTimerService(platform::Clock& clock) : clock_(clock) {}
    ~ClockTimerService() override;

    std::unique_ptr<TimerSet> createSet(Handler onTimer) override;
    uint64_t nowMs() override { return clock_.nowMs(); }
    void sleepMs(int ms) override { clock_.sleepMs(ms); }

    // Lets ms pass, firing every timer that falls due on the way in order of its due time.
    // A tick that comes due while a handler is still busy fires once, as soon as possible.
    void advance(int ms);
    int runningCount() const;

    struct Set;

  private:
    platform::Clock& clock_;
    uint64_t sequence_ = 0;
    std::vector<Set*> sets_;
    friend struct Set;
};

}  // namespace kv
