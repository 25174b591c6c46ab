/*
 * Drives a started sequence in turns until it ends: ask stop, advance the timers, then hand on the
 * notices that have queued up.
 */
#include "production/sequence_run.h"

namespace kv::production {

bool runSequence(ProductionSequence& sequence, ClockTimerService& timers,
                 binding::NoticeQueue& notices, binding::DeviceFacts& facts,
                 const std::function<bool()>& stop) {
    while (sequence.running()) {
        if (stop && stop()) {
            sequence.interrupt();
            return true;
        }
        timers.advance(10);
        for (auto change : notices.take()) {
            // Set for each kind of change, while only arrivals go on to the sequence.
            facts.changed = true;
            if (change == binding::DeviceChange::Arrival) sequence.onArrival();
        }
    }
    return false;
}

}  // namespace kv::production
