// Window timers by id (set, kill, running) on a timer service: the engines' interface,
// shared with the shell.
#pragma once

#include "common/timer_service.h"

namespace kv::shell {

using kv::TimerService;
using kv::TimerSet;

}  // namespace kv::shell
