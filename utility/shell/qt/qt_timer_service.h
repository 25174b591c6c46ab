// Window timers on the real clock, as QTimers of the user-interface thread.
#pragma once

#include "core/timer_service.h"

namespace kv::shell {

class QtTimerService final : public TimerService {
public:
    std::unique_ptr<TimerSet> createSet(Handler onTimer) override;
    uint64_t nowMs() override;
    void sleepMs(int ms) override;
};

}  // namespace kv::shell
