// What the program knows about the connected controller. Written by detection and refresh
// on the user-interface thread, read by every page.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kv_standard.h"

namespace kv::shell {

struct DeviceState {
    int type = 0;  // 1 USB HID, 2 driver (USB), 4 driver (serial), 8 COM port
    std::string model;  // model text from the finder, at most 19 characters
    int portIndex = 0;
    KVVersionRecordA versions{};
    bool lyra = false;
    bool usbAttached = false;
    bool serial = false;
    // Set by every arrival or removal notice.
    bool changed = false;
    // Extended identification (command 0xE7), kept for the Parameters page.
    std::array<uint8_t, 4> extendedId{};
    std::optional<uint16_t> parameterCrc;

    bool anySlaveBoot() const {
        for (int i = 0; i < 4 && i < versions.slaveCount; ++i)
            if (versions.slaveBoot[i]) return true;
        return false;
    }
    int slaveCount() const { return versions.slaveCount < 0 ? 0 : std::min(versions.slaveCount, 4); }
};

}  // namespace kv::shell
