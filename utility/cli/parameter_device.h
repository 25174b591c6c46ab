// The connected controller as the parameter commands use it: the parameter function
// table, the firmware information and the flags the parameter stages look at.
#pragma once

#include "command.h"
#include "parameters/group_sequences.h"

namespace qtx {

struct ParameterController {
    KVParameterFunctionTable table{};
    KVFirmwareInfo firmware{};
    bool bootLoader = false;
    bool lyra = false;
};

// Connects and fills in the controller; false (after a message) with the exit code in
// exitCode.
bool openParameterController(Context& context, ParameterController& out, int& exitCode);

}  // namespace qtx
