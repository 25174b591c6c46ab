// The fields of one item inside a record, by item kind.
#pragma once

#include "kv_parameter_layout.hpp"
#include "parameters/record_bytes.h"

namespace kv::params {

class ItemFields {
  public:
    ItemFields(RecordBytes& rec, const ItemSlot& slot) : rec_(rec), s_(slot) {}

    // The item is part of the caller's record (its size covers it).
    bool inRecord() const {
        return rec_.size() > s_.sizeAbove && rec_.covers(s_.offset, itemWidth(s_.kind));
    }
    const ItemSlot& slot() const { return s_; }

    uint16_t value() const { return word() ? rec_.u16(s_.offset) : rec_.u8(s_.offset); }
    uint16_t upperLimit() const {
        return word() ? rec_.u16(s_.offset + 2) : rec_.u8(s_.offset + 1);
    }
    uint16_t deviceValue() const {
        return word() ? rec_.u16(s_.offset + 4) : rec_.u8(s_.offset + deviceAt());
    }
    bool supported() const { return rec_.u32(s_.offset + supportedAt()) != 0; }

    void setValue(uint16_t v) { put(0, v); }
    void setUpperLimit(uint16_t v) { put(word() ? 2 : 1, v); }
    void setDeviceValue(uint16_t v) { put(word() ? 4 : deviceAt(), v); }
    void setDefaultValue(uint8_t v) {
        if (s_.kind == ItemKind::Pair) rec_.set8(s_.offset + 2, v);
    }
    void setSupported(bool on) {
        if (inRecord()) rec_.set32(s_.offset + supportedAt(), on ? 1 : 0);
    }
    // Mask bit clear: every number of the item becomes 0 (supported stays as it is).
    void clearNumbers() {
        setValue(0);
        setUpperLimit(0);
        setDeviceValue(0);
        setDefaultValue(0);
    }

  private:
    bool word() const { return s_.kind == ItemKind::Word; }
    size_t deviceAt() const { return s_.kind == ItemKind::Pair ? 3 : 2; }
    size_t supportedAt() const { return word() ? 8 : 4; }
    void put(size_t at, uint16_t v) {
        if (!inRecord()) return;
        if (word())
            rec_.set16(s_.offset + at, v);
        else
            rec_.set8(s_.offset + at, uint8_t(v));
    }

    RecordBytes& rec_;
    const ItemSlot& s_;
};

}  // namespace kv::params
