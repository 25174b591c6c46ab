/*
 * Drives an update in a program without a window loop.
 */
#include "firmware/update_run.h"

namespace kv::firmware {

void passNotices(UpdateEngine& engine, binding::NoticeQueue& notices, binding::DeviceFacts& facts) {
    for (auto change : notices.take()) {
        facts.changed = true;
        if (change == binding::DeviceChange::Arrival) engine.onArrival();
    }
}

void runUpdate(UpdateEngine& engine, ClockTimerService& timers, binding::NoticeQueue& notices,
               binding::DeviceFacts& facts) {
    // The engine must be started first, or the loop ends at once. Arrivals are passed on before
    // the next tick.
    while (engine.running()) {
        timers.advance(kTickMs);
        passNotices(engine, notices, facts);
    }
}

}  // namespace kv::firmware
