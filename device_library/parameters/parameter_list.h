// The raw parameter list: the controller's parameter registers as blocks A, B, C and one
// block per slave controller. Per device slot the library keeps the copy handed to the
// caller and the copy of what the controller holds, against which writes find changes.
#pragma once

#include "kv_standard.h"

namespace kv::params::list {

// Both work on the current device (already selected, standard series).
bool read(KVParameterList& out);
bool write(const KVParameterList& in);

}  // namespace kv::params::list
