// The fourteen group records of one controller (general information and groups 1..13),
// zero-filled and size-stamped. The program keeps two: the parameter record set (what
// was read from the controller plus edits) and the file record set (the last file read).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kv_standard.h"

namespace kv::params {

inline constexpr int kGroupCount = 14;
inline constexpr std::array<uint16_t, kGroupCount> kGroupSizes = {16, 48,  72, 88, 60, 60, 88,
                                                                  76, 176, 44, 56, 56, 44, 44};
inline constexpr size_t kRecordSetBytes = 928;  // all fourteen records together

struct ParameterRecordSet {
    KVGeneralInfo general;
    KVHostInterface hostInterface;
    KVPanel panel;
    KVFinger finger;
    KVPalm palm;
    KVBase base;
    KVWater water;
    KVAntiNoise antiNoise;
    KVCoordinate coordinate;
    KVPowerSaving powerSaving;
    KVNormalScan normalScan;
    KVAbnormalScan abnormalScan;
    KVMisc misc;
    KVDriveIC driveIC;

    ParameterRecordSet() { clear(); }
    // Zero-fills every record and writes its size into its first field.
    void clear();

    uint8_t* bytes(int group);
    const uint8_t* bytes(int group) const;
    // The record's present field; general information is always present.
    bool present(int group) const;

    friend bool operator==(const ParameterRecordSet& a, const ParameterRecordSet& b);
};

// The program's parameter state: the parameter record set, the file record set (the last
// file read, and the expected values of a production verification) and the feature flags.
struct ParameterState {
    ParameterRecordSet records;
    ParameterRecordSet fileRecords;
    std::array<uint8_t, 8> featureFlags{};
};

}  // namespace kv::params
