/*
 * Brings the shared diagnostic state up to date for a newly ready controller. The raw array is
 * built first, and the rest is derived only when that succeeds.
 */
#include "diagnostic_refresh.h"

#include "binding/controller_queries.h"
#include "diagnostics/frame_reader.h"

namespace kv::diag {

bool refreshDiagnostics(const binding::DeviceAccess& device, DiagnosticState& state,
                        const ControllerLists& lists) {
    // Reset before the early return, so a failed refresh does not leave the last controller's
    // permissions standing.
    state.environmentVersion = kNoEnvironmentVersion;
    state.rawArrayReady = false;
    state.environmentAllowed = false;
    if (device.facts.lyra || device.facts.versions.masterBoot || !FrameReader(device).build())
        return false;
    state.rawArrayReady = true;
    state.hoppingMode = 0;

    // Starts from the flags already stored, so the array holds defined values before the call.
    std::array<uint8_t, 8> features = device.parameters.featureFlags;
    binding::callEntry(device.api.GetFeatureFlag, device.handle, features.data());
    const KVCoordinate& c = device.parameters.records.coordinate;
    state.orientation = deriveOrientation(
        features, {c.item8.deviceValue, c.item9.deviceValue, c.item10.deviceValue, c.mounting},
        lists.orientationException(device.info));
    if (features[4] & 0x01) {
        const auto reference = binding::readEnvironmentReference(device);
        // An unanswered query counts as version 0, not as kNoEnvironmentVersion, which stays for
        // controllers without the feature bit.
        state.environmentVersion = reference ? reference->version : 0;
    }
    state.environmentAllowed = environmentReferencesAllowed(features, state.environmentVersion,
                                                            lists.referenceException(device.info));
    return true;
}

}  // namespace kv::diag
