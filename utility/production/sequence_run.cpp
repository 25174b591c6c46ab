/*
 * Each pass fires the due timers first, then drains the notices; any change marks the facts, but
 * just an arrival is handed to the sequence.
 */
#include "production/sequence_run.h"

namespace kv::production {

void runSequence(ProductionSequence& sequence, ClockTimerService& timers,
                 binding::NoticeQueue& notices, binding::DeviceFacts& facts) {
    while (sequence.running()) {
        timers.advance(10);
        for (auto change : notices.take()) {
            facts.changed = true;
            if (change == binding::DeviceChange::Arrival) sequence.onArrival();
        }
    }
}

}  // namespace kv::production
