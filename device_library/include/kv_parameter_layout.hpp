// Where each item of each parameter group lives in its record and what kind of item it is,
// with the groups' names. Shared by the library's codecs and by the programs that show,
// store or merge group records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kv_standard.h"

namespace kv::params {

// Describes parameter records as constant tables, so that code can walk a group's items without
// knowing its struct. The helpers B, P and W build slots from offsetof values, one array per item
// set, and kLayouts ties those arrays to group numbers, names and record sizes. A user calls
// layoutOf for a group, then walks its items in order or picks one with findItem. The kind gives
// an item's width through itemWidth, and sizeAbove tells whether a record of a given size contains
// it.
enum class ItemKind : uint8_t { Byte, Pair, Word };

// Bytes an item takes up in the record; Byte and Pair items share the width 8.
inline constexpr size_t itemWidth(ItemKind k) {
    return k == ItemKind::Word ? 12 : 8;
}

// The helpers below fill this by position, so reordering the fields means changing them too.
struct ItemSlot {
    uint8_t item;    // item number on the controller
    uint8_t offset;  // offset of the item in the record
    ItemKind kind;
    // The comparison is strict: with 52, a 52-byte record lacks the item and a larger one has it.
    // 0 means the item belongs to any nonempty record.
    uint8_t sizeAbove;  // the item is in the record only when its size exceeds this
    bool limitTest;     // Set skips a value above the upper limit
};

// Owns nothing: name and items refer to constant data that lives as long as the program.
struct GroupLayout {
    int group;
    // Size of the full current struct; smaller records may lack the items whose sizeAbove they do
    // not exceed.
    uint32_t recordSize;
    std::string_view name;
    std::span<const ItemSlot> items;  // in reading and writing order
};

namespace layout_detail {

// The offset is narrowed to uint8_t, so an item placed beyond byte 255 would wrap without a
// warning. The same holds for P and W.
constexpr ItemSlot B(uint8_t item, size_t offset, uint8_t sizeAbove = 0) {
    return {item, uint8_t(offset), ItemKind::Byte, sizeAbove, true};
}
// The limit test is chosen per item: water item 0 goes without it, while water item 8 and
// anti-noise item 0 have it.
constexpr ItemSlot P(uint8_t item, size_t offset, bool limitTest) {
    return {item, uint8_t(offset), ItemKind::Pair, 0, limitTest};
}
// Word items are set without the upper limit test.
constexpr ItemSlot W(uint8_t item, size_t offset) {
    return {item, uint8_t(offset), ItemKind::Word, 0, false};
}

inline constexpr ItemSlot kHost[] = {B(0, offsetof(KVHostInterface, item0)),
                                     B(1, offsetof(KVHostInterface, item1)),
                                     B(2, offsetof(KVHostInterface, item2))};
inline constexpr ItemSlot kPanel[] = {
    B(0, offsetof(KVPanel, item0)), B(1, offsetof(KVPanel, item1)), B(2, offsetof(KVPanel, item2)),
    B(3, offsetof(KVPanel, item3)), B(4, offsetof(KVPanel, item4)), B(5, offsetof(KVPanel, item5))};
inline constexpr ItemSlot kFinger[] = {
    B(0, offsetof(KVFinger, item0)), B(1, offsetof(KVFinger, item1)),
    B(2, offsetof(KVFinger, item2)), B(3, offsetof(KVFinger, item3)),
    B(4, offsetof(KVFinger, item4)), B(5, offsetof(KVFinger, item5)),
    B(6, offsetof(KVFinger, item6)), B(7, offsetof(KVFinger, item7)),
    B(8, offsetof(KVFinger, item8))};
// Also used for the base group, so KVBase must keep these items at the same offsets as KVPalm.
inline constexpr ItemSlot kPalm[] = {
    B(0, offsetof(KVPalm, item0)), B(1, offsetof(KVPalm, item1)),
    B(2, offsetof(KVPalm, item2)), B(3, offsetof(KVPalm, item3)),
    B(4, offsetof(KVPalm, item4)), B(5, offsetof(KVPalm, item5), 52)};
// Item numbers jump from 3 to 8 and from 11 to 15, so an array index is not an item number: item 8
// sits at index 4.
inline constexpr ItemSlot kWater[] = {
    P(0, offsetof(KVWater, item0), false), B(1, offsetof(KVWater, item1)),
    B(2, offsetof(KVWater, item2)),        B(3, offsetof(KVWater, item3)),
    P(8, offsetof(KVWater, item8), true),  B(9, offsetof(KVWater, item9)),
    B(10, offsetof(KVWater, item10)),      B(11, offsetof(KVWater, item11)),
    B(15, offsetof(KVWater, item15))};
// Three record generations share this table: up to 36 bytes holds items 0 to 2, 37 to 68 adds
// items 3 to 6, and anything larger adds item 7.
inline constexpr ItemSlot kAntiNoise[] = {
    P(0, offsetof(KVAntiNoise, item0), true), B(1, offsetof(KVAntiNoise, item1)),
    B(2, offsetof(KVAntiNoise, item2)),       B(3, offsetof(KVAntiNoise, item3), 36),
    B(4, offsetof(KVAntiNoise, item4), 36),   B(5, offsetof(KVAntiNoise, item5), 36),
    B(6, offsetof(KVAntiNoise, item6), 36),   B(7, offsetof(KVAntiNoise, item7), 68)};
// Eight 12-byte Word items come first, then the 8-byte ones; items 12 to 15 need a record larger
// than 144 bytes.
inline constexpr ItemSlot kCoordinate[] = {
    W(0, offsetof(KVCoordinate, word[0])),      W(1, offsetof(KVCoordinate, word[1])),
    W(2, offsetof(KVCoordinate, word[2])),      W(3, offsetof(KVCoordinate, word[3])),
    W(4, offsetof(KVCoordinate, word[4])),      W(5, offsetof(KVCoordinate, word[5])),
    W(6, offsetof(KVCoordinate, word[6])),      W(7, offsetof(KVCoordinate, word[7])),
    B(8, offsetof(KVCoordinate, item8)),        B(9, offsetof(KVCoordinate, item9)),
    B(10, offsetof(KVCoordinate, item10)),      B(11, offsetof(KVCoordinate, item11)),
    B(12, offsetof(KVCoordinate, item12), 144), B(13, offsetof(KVCoordinate, item13), 144),
    B(14, offsetof(KVCoordinate, item14), 144), B(15, offsetof(KVCoordinate, item15), 144)};
inline constexpr ItemSlot kPowerSaving[] = {
    B(0, offsetof(KVPowerSaving, item0)), B(1, offsetof(KVPowerSaving, item1)),
    B(2, offsetof(KVPowerSaving, item2)), B(3, offsetof(KVPowerSaving, item3))};
// Offsets are taken from KVScan but serve both the normal and abnormal scan groups, so those two
// records must match its layout.
inline constexpr ItemSlot kScan[] = {B(0, offsetof(KVScan, item0)), B(1, offsetof(KVScan, item1)),
                                     B(2, offsetof(KVScan, item2)), B(3, offsetof(KVScan, item3)),
                                     B(4, offsetof(KVScan, item4))};
inline constexpr ItemSlot kMisc[] = {B(0, offsetof(KVMisc, item0)), B(1, offsetof(KVMisc, item1)),
                                     B(2, offsetof(KVMisc, item2)),
                                     B(3, offsetof(KVMisc, item3), 36)};
inline constexpr ItemSlot kDriveIC[] = {B(0, offsetof(KVDriveIC, item0)),
                                        B(1, offsetof(KVDriveIC, item1))};
// An 88-byte record ends with item 8; a larger one also has items 9 and 10.
inline constexpr ItemSlot kDebug[] = {
    B(0, offsetof(KVDebug, item[0])),      B(1, offsetof(KVDebug, item[1])),
    B(2, offsetof(KVDebug, item[2])),      B(3, offsetof(KVDebug, item[3])),
    B(4, offsetof(KVDebug, item[4])),      B(5, offsetof(KVDebug, item[5])),
    B(6, offsetof(KVDebug, item[6])),      B(7, offsetof(KVDebug, item[7])),
    B(8, offsetof(KVDebug, item[8])),      B(9, offsetof(KVDebug, item[9]), 88),
    B(10, offsetof(KVDebug, item[10]), 88)};

// Entries must stay in group order without gaps, because layoutOf uses the group number minus one
// as index. Adding a group also means raising the bound there.
inline constexpr GroupLayout kLayouts[] = {{1, sizeof(KVHostInterface), "host-interface", kHost},
                                           {2, sizeof(KVPanel), "panel", kPanel},
                                           {3, sizeof(KVFinger), "finger", kFinger},
                                           {4, sizeof(KVPalm), "palm", kPalm},
                                           {5, sizeof(KVBase), "base", kPalm},
                                           {6, sizeof(KVWater), "water", kWater},
                                           {7, sizeof(KVAntiNoise), "anti-noise", kAntiNoise},
                                           {8, sizeof(KVCoordinate), "coordinate", kCoordinate},
                                           {9, sizeof(KVPowerSaving), "power-saving", kPowerSaving},
                                           {10, sizeof(KVNormalScan), "normal-scan", kScan},
                                           {11, sizeof(KVAbnormalScan), "abnormal-scan", kScan},
                                           {12, sizeof(KVMisc), "misc", kMisc},
                                           {13, sizeof(KVDriveIC), "drive-ic", kDriveIC},
                                           {14, sizeof(KVDebug), "debug", kDebug}};

}  // namespace layout_detail

// Layout of group 1..14 (nullptr for other numbers).
constexpr const GroupLayout* layoutOf(int group) {
    // Group 4 gives index 3, the palm entry.
    if (group < 1 || group > 14) return nullptr;
    return &layout_detail::kLayouts[group - 1];
}

// The item of a group with the given number (nullptr when the record has no such item).
constexpr const ItemSlot* findItem(const GroupLayout& layout, int item) {
    // Searches by number because some groups have gaps: water item 4 gives nullptr. The record
    // size is not considered, so palm item 5 is found even for a 52-byte record, and the caller
    // has to compare sizeAbove itself.
    for (const auto& s : layout.items)
        if (s.item == item) return &s;
    return nullptr;
}

}  // namespace kv::params
