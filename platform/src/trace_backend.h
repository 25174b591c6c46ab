// KV_TRACE=FILE: every exchange of every transport, one JSON line each, appended to FILE
// ("-" is standard error). The tracing back end wraps the system's; without KV_TRACE it is
// not there at all, so an untraced exchange costs nothing extra.
#pragma once

#include <memory>

#include "kvplatform/backend.h"

namespace kv::platform {

// inner itself when KV_TRACE is unset or empty; a tracing wrapper around it otherwise. A
// trace file that cannot be opened is reported once on standard error and not traced.
std::unique_ptr<Backend> traceWhenAsked(std::unique_ptr<Backend> inner);

}  // namespace kv::platform
