#include "parameter_device.h"

namespace qtx {

bool openParameterController(Context& context, ParameterController& out, int& exitCode) {
    exitCode = kOk;
    if (!context.loadLibrary()) {
        exitCode = kNoLibrary;
        return false;
    }
    if (!context.connect()) {
        exitCode = kNoDevice;
        return false;
    }
    const auto& api = context.api();
    out.table = {};
    out.table.size = static_cast<uint32_t>(KV_PARAMETER_TABLE_SIZE_38);
    if (!api.SetupParameterFunctionPointer || api.SetupParameterFunctionPointer(&out.table) != 1) {
        exitCode = fail(kFailed, "the library has no parameter table");
        return false;
    }
    out.firmware = {};
    out.firmware.size = sizeof out.firmware;
    KVVersionRecordA versions{};
    if (api.GetFWInformation(context.device(), &out.firmware) != 1 ||
        api.GetFWVersion(context.device(), &versions) != 1) {
        exitCode = fail(kDeviceError, "the controller did not report its firmware");
        return false;
    }
    out.bootLoader = versions.masterBoot != 0;
    out.lyra = out.firmware.product / 1000 == 6;
    return true;
}

}  // namespace qtx
