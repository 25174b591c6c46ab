// Exit codes of the parameter-file and firmware-file commands, one per rejection reason.
#pragma once

#include "firmware/firmware_loader.h"
#include "firmware/firmware_parser.h"
#include "parameter_sequences/production_steps.h"

namespace qtx {

enum FileExit : int {
    // parameter files: 10 + the reader's rejection index
    kParamIncorrectFile = 10,  // not a parameter file, or outside the format's limits
    kParamHeaderChecksum = 11,
    kParamFirmwareMismatch = 12,
    kParamChunkChecksum = 13,
    kParamFileNotOpened = 14,
    kParamWriteFailed = 15,   // writing, storing or resetting the controller failed
    kParamVerifyFailed = 16,  // the controller holds other values after the reset
    kParamNoReturn = 17,      // the controller did not come back after the reset
    kParamUnsupported = 18,   // boot loader or Lyra controller
    // firmware files: 20 + the reason (see firmwareExit)
    kFirmwareNotOpened = 20,
    // the update ran, but the controller still runs its boot loader
    kFirmwareStillInBoot = 30,
};

inline int parameterRejectionExit(int index) {
    return kParamIncorrectFile + index;
}

// 20 cannot open, 21 not a firmware file, 22 header checksum, 23 head version declined,
// 24 extended checksum, 25 header flags, 26 truncated or larger than any flash, 27 not a
// master/slave pair, 28 data checksum, 29 an image without data.
inline int firmwareExit(kv::firmware::FirmwareFault fault) {
    // 30 is taken: an image too large is a size the file cannot really announce.
    if (fault == kv::firmware::FirmwareFault::TooLarge)
        return firmwareExit(kv::firmware::FirmwareFault::Truncated);
    return kFirmwareNotOpened + static_cast<int>(fault) - 1;
}

int stepExit(const kv::params::StepOutcome& outcome);

// The exit of a firmware file the loader refused, with its one line on standard error
// ("firmware file refused: ..."); a head version the user declined already has its line,
// the question with its answer.
int refused(const kv::firmware::FirmwareLoader& loader);

}  // namespace qtx
