// The connected controller as the parameter commands use it: the parameter function
// table filled, the firmware information and versions read and the device flags derived,
// all in the context's device access.
#pragma once

#include "command.h"
#include "parameter_sequences/group_sequences.h"

namespace qtx {

// Connects and fills in the controller; false (after a message) with the exit code in
// exitCode.
bool openParameterController(Context& context, int& exitCode);

// The controller runs its boot loader.
inline bool inBootLoader(const kv::binding::DeviceAccess& access) {
    return access.facts.versions.masterBoot != 0;
}

}  // namespace qtx
