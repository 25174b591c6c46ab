// Groups 1, 2, 3, 6, 7 and 8 of controllers without the item protocol, mapped onto
// registers and small descriptor reads.
#include "kv_standard.h"
#include "parameters/controller_reads.h"
#include "parameters/group_codec.h"
#include "parameters/item_fields.h"
#include "parameters/orientation.h"
#include "parameters/panel_pins.h"
#include "transport/exchange.h"

namespace kv::params::earlier {
namespace {

// A register read (bank 0) whose r4 is its value.
bool reg(uint8_t address, Reply4& out) {
    return readRegister0(address, out);
}
bool writeReg(uint8_t address, uint8_t value) {
    return writeRegister(0, address, value);
}

// Each index builds a fresh view onto the same record bytes, so copies such as i0 write straight
// through to the caller's record. The number must exist in the group's layout, because findItem
// gives nullptr otherwise and the result is dereferenced.
struct Items {
    GroupCall& c;
    ItemFields operator[](int i) const { return ItemFields(c.rec, *findItem(c.layout, i)); }
};

// Value, device value, limit and support in one go.
void fill(ItemFields f, uint8_t value, uint8_t limit) {
    f.setValue(value);
    f.setDeviceValue(value);
    f.setUpperLimit(limit);
    f.setSupported(true);
}

// Compares two numbers in the record and asks the controller nothing: the device value is what the
// last Get or Set stored there.
bool unchanged(const ItemFields& f) {
    return f.value() == f.deviceValue();
}

uint8_t feature(const GroupCall& c, int byte) {
    return c.slot.featureFlags[byte];
}

// ---- host interface
bool getHost(GroupCall& c, Items it) {
    Reply4 config, f0, r40;
    if (!readConfiguration(config)) return false;
    c.rec.set8(offsetof(KVHostInterface, item0) + 1, config.r2());
    // With this bit set the Get still succeeds, but the cleared present field tells the caller
    // there is no host interface group to use.
    if (config.r2() & 0x40) {
        c.rec.set32(kPresentOffset, 0);
        return true;
    }
    if (!reg(0xF0, f0)) return false;
    c.rec.set8(offsetof(KVHostInterface, flags), (f0.r3() >> 4) & 3);
    if (!reg(0x40, r40)) return false;
    auto item0 = it[0];
    item0.setValue(r40.r4() >> 4);
    item0.setDeviceValue(item0.value());
    if ((r40.r4() & 0x80) && (config.r2() & 0x80))
        c.rec.set8(offsetof(KVHostInterface, flags),
                   c.rec.u8(offsetof(KVHostInterface, flags)) | 8);
    c.rec.set16(kItemMaskOffset, 1);
    item0.setSupported(true);
    return true;
}

bool setHost(GroupCall& c, Items it, StatusBits& status) {
    auto item0 = it[0];
    if (!item0.supported() || unchanged(item0)) return true;
    const uint8_t v = uint8_t(item0.value());
    // Flag bit 2 overrides the choice and sends 0x40. Otherwise the choice moves to the high
    // nibble, and 1 also sets bit 1: choice 1 gives 0x12, choice 3 gives 0x30.
    const uint8_t out = (c.rec.u8(offsetof(KVHostInterface, flags)) & 4)
                            ? 0x40
                            : uint8_t(v << 4 | (v == 1 ? 2 : 0));
    if (!writeReg(0x40, out)) return false;
    item0.setDeviceValue(v);
    status.bits = 1;
    return true;
}

// ---- panel
bool getPanel(GroupCall& c, Items it) {
    Reply4 a, b, table;
    if (!reg(0x3A, a)) return false;
    uint8_t value1 = a.r3();
    // A reply with r1 = 1 already carries register 0x3B in r3, which saves the second read.
    if (a.r1() != 1) {
        if (!reg(0x3B, b)) return false;
        value1 = b.r4();
    }
    if (!readTableEntry(0, 0, 0, table)) return false;
    // The limit is one less than the table's number: 8 there allows values 0 to 7.
    fill(it[0], a.r4(), uint8_t(table.r2() - 1));
    fill(it[1], value1, uint8_t(table.r3() - 1));
    c.rec.set16(kItemMaskOffset, 3);
    // Records of 60 bytes or less end before the pin counts, so the pin pages are read only for
    // longer ones. A failure there fails the Get although both items are already filled.
    return c.rec.size() <= 60 || readPinPages(c.rec, false);
}

bool setPanel(Items it, StatusBits& status) {
    auto i0 = it[0], i1 = it[1];
    if ((!i0.supported() && !i1.supported()) || (unchanged(i0) && unchanged(i1))) return true;
    // Writes go to 0x4A and 0x4B, although getPanel reads the values from 0x3A and 0x3B.
    const uint8_t registers[2] = {0x4A, 0x4B};
    for (int i = 0; i < 2; ++i) {
        auto f = it[i];
        if (!f.supported() || f.value() > f.upperLimit() || unchanged(f)) continue;
        if (!writeReg(registers[i], uint8_t(f.value()))) return false;
        f.setDeviceValue(f.value());
    }
    status.bits = 2;
    return true;
}

// ---- finger
bool getFinger(GroupCall& c, Items it) {
    auto i0 = it[0], i1 = it[1];
    Reply4 reply;
    if (feature(c, 0) & 0x01) {
        i1.setUpperLimit(reg(0xF7, reply) ? reply.r4() : 5);
        if (!reg(0x45, reply)) return false;
        i1.setValue(reply.r4());
    } else {
        i1.setUpperLimit(2);
        if (!reg(0x43, reply)) return false;
        i1.setValue((reply.r4() & 0x08) ? 1 : 2);
    }
    if (!reg(0x02, reply)) return false;
    c.rec.set8(offsetof(KVFinger, threshold), reply.r4());
    if (reply.r1() == 1) {
        c.rec.set8(offsetof(KVFinger, thresholdB), reply.r3());
    } else {
        if (!reg(0x03, reply)) return false;
        c.rec.set8(offsetof(KVFinger, thresholdB), reply.r4());
    }
    if (readEarlierItem(0, 0, reply)) {
        // r3 is a signed offset from the middle of the range. With r4 = 16 and r3 = 2 the value is
        // 8 + 2 = 10 and the limit 15; r3 = 0xFB (-5) gives 0x103, cut to 3.
        i0.setValue(uint8_t(reply.r4() / 2 + reply.r3()));
        i0.setUpperLimit(uint8_t(reply.r4() - 1));
        c.rec.set16(kItemMaskOffset, 3);
        i0.setSupported(true);
    } else {
        c.rec.set16(kItemMaskOffset, 2);
    }
    i1.setSupported(true);
    // When item 0 could not be read, this copies whatever value the record held, so a later Set
    // sees the item as unchanged.
    i0.setDeviceValue(i0.value());
    i1.setDeviceValue(i1.value());
    return true;
}

bool setFinger(GroupCall& c, Items it, StatusBits& status) {
    auto i0 = it[0], i1 = it[1];
    if ((!i0.supported() && !i1.supported()) || (unchanged(i0) && unchanged(i1))) return true;
    if (feature(c, 0) & 0x01) {
        if (i1.supported() && i1.value() <= i1.upperLimit() && !unchanged(i1)) {
            if (!writeReg(0x45, uint8_t(i1.value()))) return false;
            i1.setDeviceValue(i1.value());
        }
    } else if (!unchanged(i1)) {
        // Register 0x43 is shared: water uses bits 7 and 3 and coordinate bits 0 to 2, so it is
        // read first and only bit 3 is changed.
        Reply4 r43;
        if (!reg(0x43, r43)) return false;
        const uint8_t v = i1.value() == 1 ? (r43.r4() | 0x08) : (r43.r4() & ~0x08);
        if (!writeReg(0x43, v)) return false;
        i1.setDeviceValue(i1.value());
    }
    if ((c.rec.u16(kItemMaskOffset) & 1) && i0.upperLimit() >= i0.value() && !unchanged(i0)) {
        // Undoes the sum in getFinger: limit 15 gives the middle 8, so value 10 is written as 2
        // and value 3 as 0xFB.
        const uint8_t offset = uint8_t((i0.upperLimit() + 1) >> 1);
        if (!writeReg(0x44, uint8_t(i0.value() - offset))) return false;
        i0.setDeviceValue(i0.value());
    }
    status.bits = 2;
    return true;
}

// ---- water
bool waterRegister(GroupCall& c, Reply4& r43) {
    return (feature(c, 0) & 0x08) && reg(0x43, r43);
}

bool getWater(GroupCall& c, Items it) {
    Reply4 r43;
    if (!waterRegister(c, r43)) return false;
    const uint8_t b = r43.r4();
    auto i0 = it[0];
    const bool levels = feature(c, 0) & 0x02;
    uint8_t value, limit;
    if (levels) {
        // Here the limit is a set of two bits, not a maximum: the value 17 goes with limits 2 and
        // 3.
        limit = uint8_t(((feature(c, 3) & 0x10) ? 1 : 0) | ((feature(c, 3) & 0x08) ? 2 : 0));
        // Bit 7 is inverted: set means value 0. When it is clear, limit 3 lets bit 3 pick 17 over
        // 1, and limit 2 gives 17 whatever bit 3 says.
        if (b & 0x80)
            value = 0;
        else if ((limit == 3 && (b & 0x08)) || limit == 2)
            value = 17;
        else
            value = 1;
    } else {
        value = uint8_t(1 - (b >> 7));
        limit = 1;
    }
    fill(i0, value, limit);
    c.rec.set16(kItemMaskOffset, 1);
    if (levels) {
        Reply4 r01;
        if (!reg(0x01, r01)) return false;
        fill(it[2], r01.r4(), 254);
        c.rec.set16(kItemMaskOffset, 5);
    }
    return true;
}

bool setWater(GroupCall& c, Items it, StatusBits& status) {
    auto i0 = it[0], i2 = it[2];
    if ((!i0.supported() && !i2.supported()) || (unchanged(i0) && unchanged(i2))) return true;
    Reply4 r43;
    if (!waterRegister(c, r43)) return false;
    uint8_t v = r43.r4();
    v = i0.value() ? (v & ~0x80) : (v | 0x80);
    const bool levels = feature(c, 0) & 0x02;
    // 17 is 0x11, so its bit 4 selects bit 3 of the register: from 0x80, value 17 writes 0x08 and
    // value 1 writes 0x00.
    if (levels && i0.upperLimit() == 3) v = (i0.value() & 0x10) ? (v | 0x08) : (v & ~0x08);
    if (!writeReg(0x43, v)) return false;
    i0.setDeviceValue(i0.value());
    if (levels) {
        // Item 2 is written whenever this controller has levels, even if only item 0 changed.
        if (!writeReg(0x01, uint8_t(i2.value()))) return false;
        i2.setDeviceValue(i2.value());
    }
    status.bits = 4;
    return true;
}

// ---- anti-noise
bool getAntiNoise(GroupCall& c, Items it) {
    Reply4 head, values;
    // 0x55 in r2 is the same presence test that getGeneralInfo applies before it keeps this group
    // in the group mask, so the two must agree.
    if (!readEarlierItem(1, 0, head) || head.r2() != 0x55) return false;
    if (!readEarlierItem(1, 1, values)) return false;
    auto i0 = it[0];
    fill(i0, values.r4(), head.r4());
    i0.setDefaultValue(values.r3());
    c.rec.set16(kItemMaskOffset, 1);
    return true;
}

bool setAntiNoise(Items it, StatusBits& status) {
    auto i0 = it[0];
    if (!i0.supported() || unchanged(i0)) return true;
    i0.setDeviceValue(i0.value());
    status.bits = 2;
    return sendShared({0xE6, 0x01, 0x0F, uint8_t(i0.value()), 0x00});
}

// ---- coordinate
constexpr uint8_t kMountedTurned = 2;  // this mounting code swaps both axis bits

bool getCoordinate(GroupCall& c, Items it) {
    Reply4 config, r43;
    if (!readConfiguration(config)) return false;
    c.rec.set8(offsetof(KVCoordinate, mounting), config.r4());
    if (!reg(0x43, r43)) return false;
    uint8_t bits = r43.r4() & 7;
    // XOR with 3 inverts bits 0 and 1 and undoes itself, so setCoordinate applies the same step.
    // Register bits 5 become 6 here, which is choice 1, with item 8 = 1, item 9 = 0 and item 10 =
    // 1.
    if (config.r4() == kMountedTurned) bits ^= 3;
    fill(it[11], orientation::kBitsToChoice[bits], 7);
    fill(it[8], (bits >> 1) & 1, 1);
    fill(it[9], bits & 1, 1);
    fill(it[10], (bits >> 2) & 1, 1);
    // Bits 8 to 11 are the orientation items; the mask grows to bits 8 to 15 only after all four
    // extra registers have been read.
    c.rec.set16(kItemMaskOffset, 0x0F00);
    if (c.rec.size() <= 144) return true;
    for (uint8_t k = 0; k < 4; ++k) {
        Reply4 v;
        if (!reg(uint8_t(0x34 + k), v)) return false;
        fill(it[12 + k], v.r4(), 0xFF);
    }
    c.rec.set16(kItemMaskOffset, 0xFF00);
    return true;
}

bool allUnsupported(Items it, int from) {
    for (int i = from; i < from + 4; ++i)
        if (it[i].supported()) return false;
    return true;
}
bool allUnchanged(Items it, int from) {
    for (int i = from; i < from + 4; ++i)
        if (!unchanged(it[i])) return false;
    return true;
}

bool setCoordinate(GroupCall& c, Items it, StatusBits& status) {
    const bool extra = c.rec.size() > 144;
    if (allUnsupported(it, 8) || (extra && allUnsupported(it, 12))) return true;
    if (allUnchanged(it, 8) && (!extra || allUnchanged(it, 12))) return true;

    uint8_t choiceBits = orientation::kChoiceToBits[it[11].value() & 7];
    uint8_t bits =
        uint8_t((it[9].value() & 1) + 4 * (it[10].value() & 1) + 2 * (it[8].value() & 1));
    if (c.rec.u8(offsetof(KVCoordinate, mounting)) == kMountedTurned) {
        choiceBits ^= 3;
        bits ^= 3;
    }
    Reply4 r43;
    if (!reg(0x43, r43)) return false;
    const uint8_t e = r43.r4();
    // Item 11 wins when it disagrees with the controller; items 8 to 10 count only when it does
    // not. From register bits 0 and a mounting that is not turned, choice 1 writes 6 whatever
    // items 8 to 10 say; with choice 0, item 8 = 1 alone writes 2. Mask 0xF8 keeps the bits that
    // finger and water use.
    if (choiceBits != (e & 7)) {
        if (!writeReg(0x43, uint8_t(choiceBits + (e & 0xF8)))) return false;
    } else if (bits != (e & 7)) {
        if (!writeReg(0x43, uint8_t(bits + (e & 0xF8)))) return false;
    }
    for (int i = 8; i < 12; ++i) it[i].setDeviceValue(it[i].value());
    // Set before the extra items, so the record reports status 1 even when one of the writes below
    // fails.
    status.bits = 1;
    if (!extra) return true;
    for (uint8_t k = 0; k < 4; ++k) {
        auto f = it[12 + k];
        if (unchanged(f)) continue;
        if (!writeReg(uint8_t(0x34 + k), uint8_t(f.value()))) return false;
        f.setDeviceValue(f.value());
    }
    return true;
}

}  // namespace

bool get(GroupCall& c) {
    Items it{c};
    switch (c.layout.group) {
        case KV_GROUP_HOST_INTERFACE:
            return getHost(c, it);
        case KV_GROUP_PANEL:
            return getPanel(c, it);
        case KV_GROUP_FINGER:
            return getFinger(c, it);
        case KV_GROUP_WATER:
            return getWater(c, it);
        case KV_GROUP_ANTI_NOISE:
            return getAntiNoise(c, it);
        case KV_GROUP_COORDINATE:
            return getCoordinate(c, it);
        default:
            return false;
    }
}

bool set(GroupCall& c) {
    Items it{c};
    StatusBits status(c.rec);
    switch (c.layout.group) {
        case KV_GROUP_HOST_INTERFACE:
            return setHost(c, it, status);
        case KV_GROUP_PANEL:
            return setPanel(it, status);
        case KV_GROUP_FINGER:
            return setFinger(c, it, status);
        case KV_GROUP_WATER:
            return setWater(c, it, status);
        case KV_GROUP_ANTI_NOISE:
            return setAntiNoise(it, status);
        case KV_GROUP_COORDINATE:
            return setCoordinate(c, it, status);
        default:
            return false;
    }
}

}  // namespace kv::params::earlier
