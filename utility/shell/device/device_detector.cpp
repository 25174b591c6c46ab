#include "device_detector.h"

#include <cstring>

namespace kv::shell {
namespace {
constexpr uint8_t kExtendedIdentification = 0xE7;
}  // namespace

bool DeviceDetector::detect() {
    if (!binder_.loaded()) return false;
    return binding::detectDevice(binder_.api(), binder_.device, device_,
                                 [this](int ms) { timers_.sleepMs(ms); });
}

bool DeviceDetector::read() {
    const auto& api = binder_.api();
    const KVHandle h = binder_.device;
    KVFirmwareInfo& info = binder_.records.firmware;
    if (!binding::readDevice(api, h, device_.versions, info)) return false;
    binding::deriveFlags(device_, info);

    device_.extendedId = {};
    if (!device_.lyra) {
        uint8_t command[5] = {kExtendedIdentification, 0, 0, 0, 0};
        uint8_t reply[5] = {};
        if (callEntry(api.SendCmd, h, command, reply))
            std::memcpy(device_.extendedId.data(), reply + 1, 4);
    }

    uint16_t crc = 0;
    device_.parameterCrc.reset();
    if (callEntry(api.GetParameterCRC, h, &crc)) device_.parameterCrc = crc;
    return true;
}

}  // namespace kv::shell
