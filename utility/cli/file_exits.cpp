/*
 * Turns the outcome of a parameter step or a refused firmware file into the command's exit code.
 * refused() also prints the reason, except for a declined head version.
 */
#include "file_exits.h"

#include "command.h"

namespace qtx {

int refused(const kv::firmware::FirmwareLoader& loader) {
    const auto fault = loader.lastFault();
    if (fault == kv::firmware::FirmwareFault::HeadVersionDeclined) return firmwareExit(fault);
    return fail(firmwareExit(fault), std::string("firmware file refused: ") + faultText(fault));
}

int stepExit(const kv::params::StepOutcome& outcome) {
    using kv::params::StepFault;
    switch (outcome.fault) {
        case StepFault::None:
            // A step can finish without a fault and still report no success; that counts as a
            // failed verification.
            if (outcome.end == kv::params::StepEnd::Finished && !outcome.success)
                return kParamVerifyFailed;
            return kOk;
        case StepFault::Unsupported:
            return kParamUnsupported;
        case StepFault::MissingEntry:
            return kNoLibrary;
        case StepFault::NoController:
            return kNoDevice;
        case StepFault::FileNotOpened:
            return kParamFileNotOpened;
        case StepFault::FileRejected:
            // The detail is the reader's rejection index: 2 gives 10 + 2 = 12,
            // kParamFirmwareMismatch.
            return parameterRejectionExit(outcome.detail);
        case StepFault::WriteFailed:
        case StepFault::ResetFailed:
            return kParamWriteFailed;
        case StepFault::ReadFailed:
        case StepFault::Mismatch:
            return kParamVerifyFailed;
    }
    // Reached only by a fault that no case names.
    return kFailed;
}

}  // namespace qtx
