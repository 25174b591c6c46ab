// The exports that may wait for one of the library's own threads to end: closing a device
// (its slot's serial reader), the enumerations that close slots first, opening or reopening
// a slot (a reader that follows the new handle), a serial port that cannot be configured
// (its reader stops before the port closes), ending the serial touch readers or the touch
// notification, and ending the device notices. Each runs inside a DeferredSends scope, so
// a library thread waiting in a window message to the calling thread is let go.
#pragma once

#include "binding/entry_points.h"

namespace kv::shell {

// `raw` with those entries replaced by ones that hold the scope around the call. The
// replacements call the entries of the table last given here: the program binds one
// library at a time.
binding::EntryPoints withDeferredSends(const binding::EntryPoints& raw);

}  // namespace kv::shell
