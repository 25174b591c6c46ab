// How a program without windows (qtx, the benchmark) drives an update it started: the
// timers tick every kTickMs and the controller's notices reach the engine between ticks.
#pragma once

#include "binding/notice_queue.h"
#include "common/clock_timer_service.h"
#include "firmware/update_engine.h"

namespace kv::firmware {

// Every notice that came marks the device changed; an arrival also goes to the engine.
void passNotices(UpdateEngine& engine, binding::NoticeQueue& notices, binding::DeviceFacts& facts);

// Ticks and passes notices until the engine has ended.
void runUpdate(UpdateEngine& engine, ClockTimerService& timers, binding::NoticeQueue& notices,
               binding::DeviceFacts& facts);

}  // namespace kv::firmware
