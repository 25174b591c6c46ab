// The size-stamped records the program shares with the library. Each record lives for the
// whole run and carries its own size in its first 32-bit field; pages read and write the
// other fields, never that one. One line per record: type and member.
#pragma once

#include <cstdint>
#include <cstring>

#include "kv_standard.h"

#define KV_SHARED_RECORDS(X)          \
    X(KVFirmwareInfo, firmware)       \
    X(KVRawArray, rawArray)           \
    X(KVGeneralInfo, generalInfo)     \
    X(KVHostInterface, hostInterface) \
    X(KVPanel, panel)                 \
    X(KVFinger, finger)               \
    X(KVPalm, palm)                   \
    X(KVBase, base)                   \
    X(KVWater, water)                 \
    X(KVAntiNoise, antiNoise)         \
    X(KVCoordinate, coordinate)       \
    X(KVPowerSaving, powerSaving)     \
    X(KVNormalScan, normalScan)       \
    X(KVAbnormalScan, abnormalScan)   \
    X(KVMisc, misc)                   \
    X(KVDriveIC, driveIC)             \
    X(KVDebug, debug)                 \
    X(KVParameterFunctionTable, parameterFunctions)

namespace kv::shell {

struct SharedRecords {
#define KV_DECLARE_RECORD(type, name) type name{};
    KV_SHARED_RECORDS(KV_DECLARE_RECORD)
#undef KV_DECLARE_RECORD

    // Zero-fills every record and writes its size into its first field.
    void stampAll();
};

// Writes a record's size into its first 32-bit field.
template <class Record>
void stampSize(Record& record) {
    const uint32_t size = sizeof(Record);
    std::memcpy(&record, &size, sizeof size);
}

template <class Record>
uint32_t stampedSize(const Record& record) {
    uint32_t size = 0;
    std::memcpy(&size, &record, sizeof size);
    return size;
}

// Zero-fills a record and stamps it again: what a page does before reading a record anew.
template <class Record>
void clearRecord(Record& record) {
    std::memset(&record, 0, sizeof record);
    stampSize(record);
}

}  // namespace kv::shell
