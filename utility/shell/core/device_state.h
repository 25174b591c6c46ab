// What the program knows about the connected controller. Written by detection and refresh
// on the user-interface thread, read by every page. The handle and the firmware
// information record belong to the binding (Binder).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "binding/detect.h"

namespace kv::shell {

struct DeviceState : binding::DeviceFacts {
    // Extended identification (command 0xE7), kept for the Parameters page.
    std::array<uint8_t, 4> extendedId{};
    std::optional<uint16_t> parameterCrc;

    bool anySlaveBoot() const {
        for (int i = 0; i < 4 && i < versions.slaveCount; ++i)
            if (versions.slaveBoot[i]) return true;
        return false;
    }
    int slaveCount() const {
        return versions.slaveCount < 0 ? 0 : std::min(versions.slaveCount, 4);
    }
};

}  // namespace kv::shell
