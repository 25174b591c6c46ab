/*
 * Brings a controller up in a fixed order, from library and connection to function table, firmware
 * read and derived flags. The first step that fails ends the sequence and leaves its own exit code
 * in exitCode.
 */
#include "parameter_device.h"

namespace qtx {

bool openParameterController(Context& context, int& exitCode) {
    exitCode = kOk;
    if (!context.loadLibrary()) {
        exitCode = kNoLibrary;
        return false;
    }
    if (!context.connect()) {
        exitCode = kNoDevice;
        return false;
    }
    const auto& access = context.access();
    kv::clearRecord(access.table);
    if (kv::binding::callEntry(access.api.SetupParameterFunctionPointer, &access.table) != 1) {
        exitCode = fail(kFailed, "the library has no parameter table");
        return false;
    }
    if (!kv::binding::readDevice(access)) {
        exitCode = fail(kDeviceError, "the controller did not report its firmware");
        return false;
    }
    kv::binding::deriveFlags(access);
    return true;
}

}  // namespace qtx
