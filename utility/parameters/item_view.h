// One item of a group record, reached through the shared item layout: its value, limit,
// device value and supported flag, whatever the item's kind (byte, pair or word).
#pragma once

#include <cstdint>
#include <cstring>

#include "kv_parameter_layout.hpp"
#include "parameters/parameter_records.h"

namespace kv::params {

class ItemView {
  public:
    ItemView() = default;
    ItemView(uint8_t* item, ItemKind kind) : p_(item), kind_(kind) {}

    explicit operator bool() const { return p_ != nullptr; }
    ItemKind kind() const { return kind_; }

    int value() const { return kind_ == ItemKind::Word ? word(0) : p_[0]; }
    void setValue(int v) {
        if (kind_ == ItemKind::Word) {
            const uint16_t w = uint16_t(v);
            std::memcpy(p_, &w, sizeof w);
        } else {
            p_[0] = uint8_t(v);
        }
    }
    int upperLimit() const { return kind_ == ItemKind::Word ? word(2) : p_[1]; }
    int deviceValue() const {
        switch (kind_) {
            case ItemKind::Word:
                return word(4);
            case ItemKind::Pair:
                return p_[3];
            default:
                return p_[2];
        }
    }
    // The factory default of a pair item; -1 for other kinds.
    int defaultValue() const { return kind_ == ItemKind::Pair ? p_[2] : -1; }
    bool supported() const {
        uint32_t s = 0;
        std::memcpy(&s, p_ + (kind_ == ItemKind::Word ? 8 : 4), sizeof s);
        return s != 0;
    }
    // The value byte itself (the low byte of a word item).
    uint8_t& valueByte() { return p_[0]; }

  private:
    int word(int at) const {
        uint16_t w = 0;
        std::memcpy(&w, p_ + at, sizeof w);
        return w;
    }
    uint8_t* p_ = nullptr;
    ItemKind kind_ = ItemKind::Byte;
};

// Item number `item` of group `group` in the record set; empty when the group's record has
// no such item.
inline ItemView itemOf(ParameterRecordSet& records, int group, int item) {
    const GroupLayout* layout = layoutOf(group);
    const ItemSlot* slot = layout ? findItem(*layout, item) : nullptr;
    if (!slot || group >= kGroupCount) return {};
    return ItemView(records.bytes(group) + slot->offset, slot->kind);
}

// The record's item mask has bit `item` set.
inline bool itemEnabled(const ParameterRecordSet& records, int group, int item) {
    if (group < 1 || group >= kGroupCount) return false;
    uint16_t mask = 0;
    std::memcpy(&mask, records.bytes(group) + offsetof(KVGroupHeader, itemMask), sizeof mask);
    return (mask >> item & 1) != 0;
}

}  // namespace kv::params
