#include "parameters/merge.h"

#include <cstring>
#include <span>

namespace kv::params {
namespace {

struct Item {
    uint16_t offset;
    bool word;  // 16-bit value with its supported field at +8, else 8-bit with it at +4
};

constexpr Item B(size_t offset) {
    return {static_cast<uint16_t>(offset), false};
}
constexpr Item W(size_t offset) {
    return {static_cast<uint16_t>(offset), true};
}

// The items a file may change, per group.
std::span<const Item> itemsOf(int group) {
#define KV_AT(type, field) B(offsetof(type, field))
    static constexpr Item host[] = {KV_AT(KVHostInterface, item0), KV_AT(KVHostInterface, item1),
                                    KV_AT(KVHostInterface, item2)};
    static constexpr Item panel[] = {KV_AT(KVPanel, item0), KV_AT(KVPanel, item1),
                                     KV_AT(KVPanel, item2), KV_AT(KVPanel, item3),
                                     KV_AT(KVPanel, item4), KV_AT(KVPanel, item5)};
    static constexpr Item finger[] = {
        KV_AT(KVFinger, item0), KV_AT(KVFinger, item1), KV_AT(KVFinger, item2),
        KV_AT(KVFinger, item3), KV_AT(KVFinger, item4), KV_AT(KVFinger, item5),
        KV_AT(KVFinger, item6), KV_AT(KVFinger, item7), KV_AT(KVFinger, item8)};
    static constexpr Item palm[] = {KV_AT(KVPalm, item0), KV_AT(KVPalm, item1),
                                    KV_AT(KVPalm, item2), KV_AT(KVPalm, item3),
                                    KV_AT(KVPalm, item4), KV_AT(KVPalm, item5)};
    static constexpr Item base[] = {KV_AT(KVBase, item0), KV_AT(KVBase, item1),
                                    KV_AT(KVBase, item2), KV_AT(KVBase, item3),
                                    KV_AT(KVBase, item4)};
    static constexpr Item water[] = {
        KV_AT(KVWater, item0),  KV_AT(KVWater, item1),  KV_AT(KVWater, item2),
        KV_AT(KVWater, item3),  KV_AT(KVWater, item8),  KV_AT(KVWater, item9),
        KV_AT(KVWater, item10), KV_AT(KVWater, item11), KV_AT(KVWater, item15)};
    static constexpr Item antiNoise[] = {KV_AT(KVAntiNoise, item0), KV_AT(KVAntiNoise, item1),
                                         KV_AT(KVAntiNoise, item2), KV_AT(KVAntiNoise, item3),
                                         KV_AT(KVAntiNoise, item4), KV_AT(KVAntiNoise, item5),
                                         KV_AT(KVAntiNoise, item6)};
    static constexpr Item coordinate[] = {
        W(offsetof(KVCoordinate, word[0])), W(offsetof(KVCoordinate, word[1])),
        W(offsetof(KVCoordinate, word[2])), W(offsetof(KVCoordinate, word[3])),
        W(offsetof(KVCoordinate, word[4])), W(offsetof(KVCoordinate, word[5])),
        W(offsetof(KVCoordinate, word[6])), W(offsetof(KVCoordinate, word[7])),
        KV_AT(KVCoordinate, item8),         KV_AT(KVCoordinate, item9),
        KV_AT(KVCoordinate, item10),        KV_AT(KVCoordinate, item11),
        KV_AT(KVCoordinate, item12),        KV_AT(KVCoordinate, item13),
        KV_AT(KVCoordinate, item14),        KV_AT(KVCoordinate, item15)};
    static constexpr Item power[] = {KV_AT(KVPowerSaving, item0), KV_AT(KVPowerSaving, item1),
                                     KV_AT(KVPowerSaving, item2), KV_AT(KVPowerSaving, item3)};
    static constexpr Item scan[] = {KV_AT(KVScan, item0), KV_AT(KVScan, item1),
                                    KV_AT(KVScan, item2), KV_AT(KVScan, item3),
                                    KV_AT(KVScan, item4)};
    static constexpr Item misc[] = {KV_AT(KVMisc, item0), KV_AT(KVMisc, item1),
                                    KV_AT(KVMisc, item2)};
    static constexpr Item driveIC[] = {KV_AT(KVDriveIC, item0), KV_AT(KVDriveIC, item1)};
#undef KV_AT
    auto list = [](const auto& a) { return std::span<const Item>(a); };
    switch (group) {
        case 1:
            return list(host);
        case 2:
            return list(panel);
        case 3:
            return list(finger);
        case 4:
            return list(palm);
        case 5:
            return list(base);
        case 6:
            return list(water);
        case 7:
            return list(antiNoise);
        case 8:
            return list(coordinate);
        case 9:
            return list(power);
        case 10:
        case 11:
            return list(scan);
        case 12:
            return list(misc);
        case 13:
            return list(driveIC);
        default:
            return {};
    }
}

uint32_t supported(const uint8_t* record, const Item& item) {
    uint32_t s = 0;
    std::memcpy(&s, record + item.offset + (item.word ? 8 : 4), sizeof s);
    return s;
}

}  // namespace

void MergeFileRecords(ParameterRecordSet& records, const ParameterRecordSet& fileRecords) {
    records.general.groupMask &= fileRecords.general.groupMask;
    for (int g = 1; g < kGroupCount; ++g) {
        if (!records.present(g) || !fileRecords.present(g)) continue;
        uint8_t* to = records.bytes(g);
        const uint8_t* from = fileRecords.bytes(g);
        for (const Item& item : itemsOf(g)) {
            if (!supported(to, item) || !supported(from, item)) continue;
            std::memcpy(to + item.offset, from + item.offset, item.word ? 2 : 1);
        }
    }
}

}  // namespace kv::params
