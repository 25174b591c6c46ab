/*
 * Gives the differently typed group records one byte-level view, so that clearing and comparing
 * can loop over group numbers and the size table. The const bytes() holds the mapping from number
 * to record, and the other methods go through it.
 */
#include "parameters/parameter_records.h"

#include <cstring>

#include "common/record_stamp.h"

namespace kv::params {

// A record that grows stops the build here; kGroupSizes must then change too, as its entries add
// up to the same 928.
static_assert(sizeof(ParameterRecordSet) == kRecordSetBytes, "records are packed in order");

void ParameterRecordSet::clear() {
    for (int g = 0; g < kGroupCount; ++g) clearStamped(bytes(g), kGroupSizes[g]);
}

const uint8_t* ParameterRecordSet::bytes(int group) const {
    const void* p = nullptr;
    switch (group) {
        case 0:
            p = &general;
            break;
        case 1:
            p = &hostInterface;
            break;
        case 2:
            p = &panel;
            break;
        case 3:
            p = &finger;
            break;
        case 4:
            p = &palm;
            break;
        case 5:
            p = &base;
            break;
        case 6:
            p = &water;
            break;
        case 7:
            p = &antiNoise;
            break;
        case 8:
            p = &coordinate;
            break;
        case 9:
            p = &powerSaving;
            break;
        case 10:
            p = &normalScan;
            break;
        case 11:
            p = &abnormalScan;
            break;
        case 12:
            p = &misc;
            break;
        case 13:
            p = &driveIC;
            break;
        default:
            return nullptr;
    }
    return static_cast<const uint8_t*>(p);
}

uint8_t* ParameterRecordSet::bytes(int group) {
    return const_cast<uint8_t*>(static_cast<const ParameterRecordSet*>(this)->bytes(group));
}

// The group must be 0..13: bytes() gives null for other numbers, and the offset is added without a
// check.
bool ParameterRecordSet::present(int group) const {
    if (group == 0) return true;
    uint32_t present = 0;
    std::memcpy(&present, bytes(group) + offsetof(KVGroupHeader, present), sizeof present);
    return present != 0;
}

// Compares raw bytes, size stamps and present fields included, so a single differing byte makes
// two sets unequal.
bool operator==(const ParameterRecordSet& a, const ParameterRecordSet& b) {
    for (int g = 0; g < kGroupCount; ++g)
        if (std::memcmp(a.bytes(g), b.bytes(g), kGroupSizes[g]) != 0) return false;
    return true;
}

}  // namespace kv::params
