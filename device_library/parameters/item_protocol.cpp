/*
 * Carries single parameter items between a record and the controller over opcode 0xF6. beginGet
 * prepares the record, readItem fills an item under a mask such as readItemMask gives, and
 * writeItem sends a value back when it differs from the device value that readItem stored. Replies
 * land in one shared buffer, so each must be used before the next command overwrites it.
 */
#include "parameters/item_protocol.h"

#include "parameters/item_fields.h"
#include "transport/exchange.h"

namespace kv::params {

bool itemCommand(uint8_t group, uint8_t n, uint8_t b3, uint8_t b4) {
    if (!sendShared({0xF6, group, n, b3, b4})) return false;
    return r(1) != 0xFF && r(2) != 0xFF;
}

bool itemWrite(uint8_t group, uint8_t n, uint8_t b3, uint8_t b4, uint8_t& status) {
    if (!itemCommand(group, n, b3, b4) || r(4) == 0xFF) return false;
    status |= r(4);
    return true;
}

bool readItemMask(uint8_t group, uint16_t& mask) {
    if (!itemCommand(group, 0)) return false;
    mask = uint16_t(r(3) | r(4) << 8);
    return true;
}

bool readItem(RecordBytes& rec, uint8_t group, const ItemSlot& slot, uint16_t mask) {
    ItemFields f(rec, slot);
    if (!f.inRecord()) return true;
    if (!(mask >> slot.item & 1)) {
        // The supported field is left alone here because beginGet has already cleared it.
        f.clearNumbers();
        return true;
    }
    const uint8_t i = slot.item;
    if (slot.kind == ItemKind::Word) {
        if (!itemCommand(group, 16 + i)) return false;
        f.setValue(uint16_t(r(3) | r(4) << 8));
        if (!itemCommand(group, 32 + i)) return false;
        f.setUpperLimit(uint16_t(r(3) | r(4) << 8));
    } else {
        if (!itemCommand(group, 16 + i)) return false;
        f.setUpperLimit(r(3));
        f.setValue(r(4));
        if (slot.kind == ItemKind::Pair) {
            if (!itemCommand(group, 32 + i)) return false;
            f.setDefaultValue(r(4));
        }
    }
    f.setDeviceValue(f.value());
    f.setSupported(true);
    return true;
}

bool writeItem(RecordBytes& rec, uint8_t group, const ItemSlot& slot, uint8_t& status) {
    ItemFields f(rec, slot);
    if (!f.inRecord() || !f.supported() || f.value() == f.deviceValue()) return true;
    // An over-limit value is skipped with success and stays marked as changed.
    if (slot.limitTest && f.value() > f.upperLimit()) return true;
    const uint16_t v = f.value();
    // Item 3 is written with number 131, while readItem uses 19 and 35 for it.
    const uint8_t n = uint8_t(0x80 + slot.item);
    const bool ok = slot.kind == ItemKind::Word
                        ? itemWrite(group, n, uint8_t(v), uint8_t(v >> 8), status)
                        : itemWrite(group, n, 0, uint8_t(v), status);
    if (!ok) return false;
    // Done only after an accepted write, so a refused item still differs and the next Set sends it
    // again.
    f.setDeviceValue(v);
    return true;
}

bool beginGet(RecordBytes& rec, const GroupLayout& layout, int groupMask) {
    const uint32_t present = uint32_t(groupMask) & (1u << layout.group);
    rec.set32(kPresentOffset, present);
    for (const auto& slot : layout.items) ItemFields(rec, slot).setSupported(false);
    return present != 0;
}

}  // namespace kv::params
