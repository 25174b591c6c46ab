// What the diagnostic tools learn when a controller becomes ready: the raw-array record's
// geometry and arrays, the orientation flags, the frequency-hopping mode back to 0, the
// environment-reference version and whether references may be built.
#pragma once

#include "binding/device_access.h"
#include "diagnostics/controller_lists.h"
#include "diagnostics/diagnostic_state.h"

namespace kv::diag {

// False (raw array not ready) for Lyra controllers, controllers in their boot loader and
// when BuildRawArray fails. The Coordinate group's orientation is taken as last read; the
// lists say whether the controller is on the orientation or environment-reference exception
// list.
bool refreshDiagnostics(const binding::DeviceAccess& device, DiagnosticState& state,
                        const ControllerLists& lists);

}  // namespace kv::diag
