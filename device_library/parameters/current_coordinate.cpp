// The coordinate group over the item protocol: word items, the orientation conversion and
// items 12..15, which older controllers keep in registers 0x34..0x37.
#include "kv_standard.h"
#include "parameters/group_codec.h"
#include "parameters/item_fields.h"
#include "parameters/item_protocol.h"
#include "parameters/orientation.h"
#include "transport/exchange.h"

namespace kv::params::current {
namespace {

// Reads and writes the coordinate group item by item. Below parameter version 200 the orientation
// choice is relative to the mounting: getCoordinate makes it absolute and keeps the index in the
// slot, and setCoordinate relies on that index to convert back. Records longer than 144 bytes also
// carry items 12 to 15, which travel as items or as registers depending on the item mask.
constexpr uint8_t kGroup = KV_GROUP_COORDINATE;
constexpr uint8_t kFirstRegisterItem = 12;
constexpr uint8_t kItemRegisters = 0x34;
// Bits 12 to 15 of the item mask. A single set bit is enough to choose the item route for all
// four.
constexpr uint16_t kRegisterItemBits = 0xF000;

bool relativeOrientation(const GroupCall& c) {
    return c.version() < 200;
}

// The layout must contain item i, because the result of findItem is dereferenced directly.
ItemFields item(GroupCall& c, int i) {
    return ItemFields(c.rec, *findItem(c.layout, i));
}

void toAbsoluteOrientation(GroupCall& c) {
    // Item 10 goes to bit 2, item 8 to bit 1 and item 9 to bit 0: values 1, 0 and 1 in that order
    // give 5.
    const uint8_t b =
        uint8_t(4 * item(c, 10).value() + 2 * item(c, 8).value() + item(c, 9).value());
    auto choice = item(c, 11);
    const uint8_t bp = b ^ orientation::kMounting[choice.value() & 3];
    const uint8_t j = orientation::mountingIndexOf(bp);
    c.slot.orientationIndex = j;
    // XOR with the same index undoes itself, which setCoordinate uses: 2 ^ 3 = 1 and 1 ^ 3 = 2.
    choice.setValue(choice.value() ^ j);
    // Keeps the conversion itself from looking like a change made by the caller.
    choice.setDeviceValue(choice.value());
}

bool readRegisterItems(GroupCall& c) {
    for (uint8_t k = 0; k < 4; ++k) {
        auto f = item(c, kFirstRegisterItem + k);
        if (!f.inRecord()) continue;
        uint8_t reply[4];
        if (!readRegister(0, uint8_t(kItemRegisters + k), reply)) return false;
        f.setValue(reply[3]);
        f.setDeviceValue(reply[3]);
        f.setUpperLimit(0xFF);
        f.setSupported(true);
    }
    return true;
}

bool writeRegisterItems(GroupCall& c) {
    for (uint8_t k = 0; k < 4; ++k) {
        auto f = item(c, kFirstRegisterItem + k);
        if (!f.inRecord() || f.value() == f.deviceValue()) continue;
        if (!writeRegister(0, uint8_t(kItemRegisters + k), uint8_t(f.value()))) return false;
        // Updated only after a successful write, so a set repeated after a failure skips the
        // registers already written.
        f.setDeviceValue(f.value());
    }
    return true;
}

}  // namespace

bool getCoordinate(GroupCall& c, uint16_t mask) {
    if (!itemCommand(kGroup, 1)) return false;
    c.rec.set8(offsetof(KVCoordinate, mounting), r(4));
    for (const auto& slot : c.layout.items) {
        // Relies on the layout listing its items in ascending order; an item below 12 placed later
        // would not be read.
        if (slot.item >= kFirstRegisterItem) break;
        if (!readItem(c.rec, kGroup, slot, mask)) return false;
    }
    // Has to follow the loop, since it works on items 8 to 11 in the record.
    if (relativeOrientation(c)) toAbsoluteOrientation(c);
    if (c.rec.size() <= 144) return true;
    if (!(mask & kRegisterItemBits)) return readRegisterItems(c);
    for (const auto& slot : c.layout.items) {
        if (slot.item >= kFirstRegisterItem && !readItem(c.rec, kGroup, slot, mask)) return false;
    }
    return true;
}

bool setCoordinate(GroupCall& c, StatusBits& status) {
    const uint16_t mask = c.rec.u16(kItemMaskOffset);
    for (const auto& slot : c.layout.items) {
        if (slot.kind == ItemKind::Word && !writeItem(c.rec, kGroup, slot, status.bits))
            return false;
    }
    // Makes the new word values effective; the controller's answer reports it.
    if ((mask & 0xFF) && itemCommand(kGroup, 0x90)) status.bits &= uint8_t(~1);

    auto choice = item(c, 11);
    if (relativeOrientation(c) && choice.value() != choice.deviceValue()) {
        choice.setValue(choice.value() ^ c.slot.orientationIndex);
        // 4 lies just past the choices 0 to 3, so the converted value cannot equal it.
        choice.setDeviceValue(4);  // forces the write below
    }
    for (const auto& slot : c.layout.items) {
        if (slot.kind == ItemKind::Word || slot.item >= kFirstRegisterItem) continue;
        if (!writeItem(c.rec, kGroup, slot, status.bits)) return false;
    }
    if (c.rec.size() <= 144) return true;
    if (!(mask & kRegisterItemBits)) return writeRegisterItems(c);
    for (const auto& slot : c.layout.items) {
        if (slot.item >= kFirstRegisterItem && !writeItem(c.rec, kGroup, slot, status.bits))
            return false;
    }
    return true;
}

}  // namespace kv::params::current
