// The two device sequences every parameter user shares: read all groups of the controller
// into the parameter record set, and write every present group back and store it.
#pragma once

#include <array>
#include <cstdint>

#include "binding/device_access.h"
#include "common/prompts.h"
#include "parameters/parameter_records.h"

namespace kv::params {

inline constexpr const char* kParameterVersionText =
    "This application and library can't support device parameter version. Pleaese update "
    "your application and library.";
inline constexpr const char* kParameterVersionCaption = "Application and library can't support.";

// Reads into the parameter state's record set and feature flags; true when the feature
// flags, the general information and all 13 group records were read. A parameter version
// newer than the library supports is shown, and reading goes on. A Lyra-series controller
// has no parameter groups: nothing is sent.
bool ReadAllGroups(const binding::DeviceAccess& dev, Prompts& prompts);

// Failure indices of ApplyAllGroups.
enum ApplyResult : int {
    kApplied = -1,
    kApplyUnlockFailed = 0,
    kApplyWriteFailed = 1,
    kApplyFlushFailed = 2,
};

// Unlocks the controller for updates, writes every present group of the parameter state's
// record set (the first failure stops at once and leaves it unlocked), locks it again and
// stores the parameters.
int ApplyAllGroups(const binding::DeviceAccess& dev);

}  // namespace kv::params
