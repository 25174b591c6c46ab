/*
 * Forwards detection to the binding, with waits going through the timer service, and refreshes the
 * program's device state.
 */
#include "device_detector.h"

#include "binding/controller_queries.h"

namespace kv::shell {

bool DeviceDetector::detect() {
    if (!binder_.loaded()) return false;
    return binding::detectDevice(access_, [this](int ms) { timers_.sleepMs(ms); });
}

bool DeviceDetector::read() {
    if (!binding::readDevice(access_)) return false;
    binding::deriveFlags(access_);

    // Cleared first, so a failed or skipped query leaves no identification from the previous
    // device.
    device_.extendedId = {};
    if (!device_.lyra)
        if (const auto id = binding::readExtendedIdentification(access_)) device_.extendedId = *id;

    uint16_t crc = 0;
    device_.parameterCrc.reset();
    if (callEntry(access_.api.GetParameterCRC, access_.handle, &crc)) device_.parameterCrc = crc;
    return true;
}

}  // namespace kv::shell
