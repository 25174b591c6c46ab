// The environment reference the firmware keeps (model/environment_reference.cpp), per device.
#pragma once

#include <cstdint>

namespace kvsim {

struct EnvironmentReference {
    int version = 1;
    bool initialized = true;  // a reference is stored; survives restarts
    int stored = 0;           // references stored since the state began; survives restarts
    int buildPolls = 3;
    bool stuck = false;
    bool storeFails = false;
    bool building = false;
    int pollsLeft = 0;
    bool builtAside = false;  // newer versions: a finished build waiting to be stored
    bool changed = false;     // the host changed what survives a restart

    uint16_t status() const { return (building ? 0x0100 : 0) | (initialized ? 0 : 0x0001); }
};

}  // namespace kvsim
