// The two device sequences every parameter user shares: read all groups of the controller
// into the parameter record set, and write every present group back and store it.
#pragma once

#include <array>
#include <cstdint>

#include "binding/entry_points.h"
#include "common/prompts.h"
#include "parameters/parameter_records.h"

namespace kv::params {

// The bound library as the parameter sequences use it, with the one device handle.
struct ParameterDevice {
    const binding::EntryPoints& api;
    const KVParameterFunctionTable& table;  // filled by SetupParameterFunctionPointer
    KVHandle& device;                       // set to -1 when a sequence closes the device
    bool lyra = false;                      // Lyra-series controller: no parameter groups
};

inline constexpr const char* kParameterVersionText =
    "This application and library can't support device parameter version. Pleaese update "
    "your application and library.";
inline constexpr const char* kParameterVersionCaption = "Application and library can't support.";

// True when the feature flags, the general information and all 13 group records were read.
// A parameter version newer than the library supports is shown, and reading goes on.
bool ReadAllGroups(const ParameterDevice& dev, ParameterRecordSet& records,
                   std::array<uint8_t, 8>& featureFlags, Prompts& prompts);

// Failure indices of ApplyAllGroups.
enum ApplyResult : int {
    kApplied = -1,
    kApplyUnlockFailed = 0,
    kApplyWriteFailed = 1,
    kApplyFlushFailed = 2,
};

// Unlocks the controller for updates, writes every present group (the first failure stops
// at once and leaves it unlocked), locks it again and stores the parameters.
int ApplyAllGroups(const ParameterDevice& dev, ParameterRecordSet& records);

}  // namespace kv::params
