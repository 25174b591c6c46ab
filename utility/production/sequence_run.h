// How a program without windows (qtx, the benchmark) drives a run it started: the timers
// tick every 10 ms and the controller's notices reach the sequence between ticks, as the
// main window routes them while the process list is busy.
#pragma once

#include <functional>

#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "production/sequence.h"

namespace kv::production {

// Ticks and passes notices until the run has ended, or until stop() says so: then the run is
// cut short (ProductionSequence::interrupt) and true is given.
bool runSequence(ProductionSequence& sequence, ClockTimerService& timers,
                 binding::NoticeQueue& notices, binding::DeviceFacts& facts,
                 const std::function<bool()>& stop = {});

}  // namespace kv::production
