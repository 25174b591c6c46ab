// Version builders and the texts shown to users.
#pragma once

#include <cstdint>
#include <string>

namespace kv::info {

struct Identity {
    int product = 0;
    int major = 0;
    int letter = 0;
};
struct VersionInfo {
    int minor = 0;
    int variant = 0;
    int build = 0;
};
struct VersionDetail {
    int bootMajor = 0;
    int bootLetter = 0;
    int bootMinor = 0;
    int r4 = 0;
};
struct Configuration {
    int count = 0;
    uint8_t r2 = 0, r3 = 0, r4 = 0;
};

// Each reads controller n (0 master, 0xF0 + i slave i) of the current device.
bool identify(uint8_t n, Identity& out);
bool readVersionInfo(uint8_t n, VersionInfo& out);
bool readVersionDetail(uint8_t n, VersionDetail& out);
bool readConfiguration(Configuration& out);

// Whether build marks the boot loader of the current device's series.
bool isBootMarker(int build);

inline constexpr int kTextLength = 50;
inline constexpr int kMaxSlaves = 4;

struct VersionTexts {
    std::string texts[5];
    int masterBoot = 0;
    int slaveBoot[4] = {};
    int slaveCount = 0;
};
// Reads the version texts of master and slaves; false on the first failed exchange
// (the texts built so far stay).
bool readVersionTexts(VersionTexts& out);

}  // namespace kv::info
