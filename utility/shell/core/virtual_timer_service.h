// A virtual clock for tests: time moves only when advance() is called, and the timers due
// on the way fire in order, so a ten-second step machine runs in no real time.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "timer_service.h"

namespace kv::shell {

class VirtualTimerService final : public TimerService {
public:
    VirtualTimerService();
    ~VirtualTimerService() override;

    std::unique_ptr<TimerSet> createSet(Handler onTimer) override;
    uint64_t nowMs() override { return now_; }
    void sleepMs(int ms) override;

    // Moves the clock forward by ms, firing every timer that falls due on the way.
    void advance(int ms);
    // Number of running timers over all sets.
    int runningCount() const;

    struct Entry;
    struct Set;

private:
    uint64_t now_ = 0;
    uint64_t sequence_ = 0;
    std::vector<Set*> sets_;
    friend struct Set;
};

}  // namespace kv::shell
