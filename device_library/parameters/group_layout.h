// Where each item of each group lives in its record, and what kind of item it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::params {

enum class ItemKind : uint8_t { Byte, Pair, Word };

inline constexpr size_t itemWidth(ItemKind k) {
    return k == ItemKind::Word ? 12 : 8;
}

struct ItemSlot {
    uint8_t item;    // item number on the controller
    uint8_t offset;  // offset of the item in the record
    ItemKind kind;
    uint8_t sizeAbove;  // the item is in the record only when its size exceeds this
    bool limitTest;     // Set skips a value above the upper limit
};

struct GroupLayout {
    int group;
    uint32_t recordSize;
    std::span<const ItemSlot> items;  // in reading and writing order
};

inline constexpr int kGroupCount = 15;  // general information and groups 1..14

// Layout of group 1..14 (nullptr for other numbers).
const GroupLayout* layoutOf(int group);
// The item of a group with the given number (nullptr when the record has no such item).
const ItemSlot* findItem(const GroupLayout& layout, int item);

}  // namespace kv::params
