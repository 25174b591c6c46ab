// Groups 1..14 over the item protocol: the generic item loop and each group's specifics.
#include "kv_standard.h"
#include "parameters/controller_reads.h"
#include "parameters/group_codec.h"
#include "parameters/item_fields.h"
#include "parameters/item_protocol.h"
#include "parameters/panel_pins.h"
#include "transport/exchange.h"

namespace kv::params::current {
namespace {

// Reads and writes parameter groups 1 to 14 over the item protocol. get fetches the item mask,
// stores it in the record and branches by group; some groups add commands of their own before or
// after the generic item loop, the rest need only the loop. set runs the matching write loop,
// except for the coordinate group, which has its own function. A failed command usually ends the
// call, while optional reads leave a marker such as 0xFF or are skipped.
constexpr int kDebugTolerantItem = 3;  // the controller may refuse this one debug item

bool readItems(GroupCall& c, uint16_t mask) {
    for (const auto& slot : c.layout.items) {
        const bool ok = readItem(c.rec, c.group(), slot, mask);
        // The exception needs both the debug group and item 3, so item 3 of another group still
        // ends the loop.
        if (!ok && !(c.layout.group == KV_GROUP_DEBUG && slot.item == kDebugTolerantItem))
            return false;
    }
    return true;
}

// An item missing from the layout counts as unsupported, so callers may ask for one without
// checking.
bool supported(GroupCall& c, int item) {
    const ItemSlot* s = findItem(c.layout, item);
    return s && ItemFields(c.rec, *s).supported();
}

// Host interface: the interface flags, the allowed set and the two reads of item 0x02.
bool getHostInterface(GroupCall& c, uint16_t mask) {
    if (!itemCommand(1, 1)) return false;
    const uint8_t flagsMax = r(3);
    c.rec.set8(offsetof(KVHostInterface, flags), r(4));
    if (!itemCommand(1, 2)) return false;
    // The same command is sent twice and both answers are kept: a4 later gives the allowed set, b3
    // the interface option.
    const uint8_t a3 = r(3), a4 = r(4);
    if (!itemCommand(1, 2)) return false;
    const uint8_t b3 = r(3), b4 = r(4);
    if (c.rec.size() > 44) {
        const size_t info = offsetof(KVHostInterface, interfaceInfo);
        c.rec.set8(info, a3);
        c.rec.set8(info + 1, a4);
        // The second answer is stored in the opposite order to the first, so the four bytes are
        // a3, a4, b4, b3.
        c.rec.set8(info + 2, b4);
        c.rec.set8(info + 3, b3);
    }
    if (!readItems(c, mask)) return false;

    const size_t allowed = offsetof(KVHostInterface, item0) + 1;  // item 0's upper limit
    // Set after the item loop, so that this limit replaces whatever the loop left there.
    c.rec.set8(allowed, a4);
    uint8_t flags = c.rec.u8(offsetof(KVHostInterface, flags));
    // A flag needs its bit in flagsMax as well as in a4: with flagsMax 3 and a4 0xC0, flags 0x01
    // becomes 0x0D.
    if ((flagsMax & 1) && (a4 & 0x80)) flags |= 8;
    if ((flagsMax & 2) && (a4 & 0x40)) flags |= 4;
    c.rec.set8(offsetof(KVHostInterface, flags), flags);
    c.rec.set32(offsetof(KVHostInterface, interfaceOption), supported(c, 2) ? b3 & 0x20 : 0);
    if (!supported(c, 0)) {
        // Without item 0 the allowed set falls back to 0x40; if items 1 and 2 are unsupported too,
        // the presence word is cleared.
        c.rec.set8(allowed, 0x40);
        if (!supported(c, 1) && !supported(c, 2)) c.rec.set32(kPresentOffset, 0);
    }
    return true;
}

// Panel: the pin counts of master and slave and the two line counts.
bool getPanelPins(GroupCall& c) {
    const size_t pins = offsetof(KVPanel, pinCounts);
    Reply4 page;
    if (c.version() >= 101) {
        // Items 2 to 5 fill four byte pairs in turn; n = 3 writes pins + 2 and pins + 3.
        for (int n = 2; n <= 5; ++n) {
            if (!itemCommand(2, uint8_t(n))) return false;
            c.rec.set8(pins + 2 * (n - 2), r(3));
            c.rec.set8(pins + 1 + 2 * (n - 2), r(4));
        }
        uint16_t words[2];
        for (int k = 0; k < 2; ++k)
            words[k] = itemCommand(2, uint8_t(6 + k)) ? uint16_t(r(3) | r(4) << 8) : 0xFFFF;
        c.rec.set16(offsetof(KVPanel, sensorLines), words[0]);
        c.rec.set16(offsetof(KVPanel, driverLines), words[1]);
        // 0xFFFF stands for a refused line count. One of them is enough to fetch page 0 and store
        // the line words from it.
        if (words[0] == 0xFFFF || words[1] == 0xFFFF) {
            if (!readPanelPage(0, page)) return false;
            storeLineWords(c.rec, page);
        }
        return true;
    }
    return readPinPages(c.rec, true);
}

// Water: two information words, each present from a parameter version on.
void getWaterInfo(GroupCall& c) {
    const size_t info1 = offsetof(KVWater, info1a), info2 = offsetof(KVWater, info2a);
    if (c.version() >= 102) {
        // A refusal is no error here; both bytes become 0xFF, as they do for versions without the
        // item.
        const bool ok = itemCommand(6, 1);
        c.rec.set8(info1 + 1, ok ? r(3) : 0xFF);
        c.rec.set8(info1, ok ? r(4) : 0xFF);
    } else {
        c.rec.set16(info1, 0xFFFF);
    }
    if (c.version() >= 109) {
        const bool ok = itemCommand(6, 2);
        c.rec.set8(info2, ok ? r(3) : 0xFF);
        c.rec.set8(info2 + 1, ok ? r(4) : 0xFF);
        // Versions 109 to 115 keep only the second byte of this word.
        if (c.version() < 116) c.rec.set8(info2, 0xFF);
    } else {
        c.rec.set16(info2, 0xFFFF);
    }
}

// Drive IC: the chip count and the line counts, two chips per read.
void getDriveLines(GroupCall& c) {
    const size_t countAt = offsetof(KVDriveIC, count), lines = offsetof(KVDriveIC, lines);
    // A refusal is recorded as count 0xFF and the line counts stay untouched; the group read still
    // succeeds.
    if (!itemCommand(13, 1)) {
        c.rec.set8(countAt, 0xFF);
        return;
    }
    const int count = r(4);
    c.rec.set8(countAt, uint8_t(count));
    // An odd count rounds up: 5 chips take 3 reads, items 2 to 4.
    int pairs = (count + 1) / 2;
    // Limits the loop whatever the count byte says: 200 leads to items 2 to 9, not to 100 reads.
    if (count > 14) pairs = 8;
    for (int k = 0; k < pairs; ++k) {
        // A refused pair leaves its two bytes as they were, and the next pair is still tried.
        if (!itemCommand(13, uint8_t(2 + k))) continue;
        // A pair that reaches past the record keeps only what fits.
        c.rec.set8(lines + 2 * k, r(3));
        c.rec.set8(lines + 2 * k + 1, r(4));
    }
}

}  // namespace

bool get(GroupCall& c) {
    const uint8_t g = c.group();
    uint16_t mask = 0;
    if (!readItemMask(g, mask)) return false;
    // setCoordinate takes the mask from this place in the record instead of asking the controller
    // again.
    c.rec.set16(kItemMaskOffset, mask);

    switch (g) {
        case KV_GROUP_HOST_INTERFACE:
            return getHostInterface(c, mask);
        case KV_GROUP_PANEL:
            if (!readItems(c, mask)) return false;
            return c.rec.size() > 60 ? getPanelPins(c) : true;
        case KV_GROUP_FINGER:
            if (!itemCommand(3, 1)) return false;
            c.rec.set8(offsetof(KVFinger, thresholdB), r(3));
            c.rec.set8(offsetof(KVFinger, threshold), r(4));
            return readItems(c, mask);
        case KV_GROUP_WATER:
            getWaterInfo(c);
            return readItems(c, mask);
        case KV_GROUP_COORDINATE:
            return getCoordinate(c, mask);
        case KV_GROUP_NORMAL_SCAN:
        case KV_GROUP_ABNORMAL_SCAN:
            if (!itemCommand(g, 1)) return false;
            // r(3) is the low byte: 0x20 and 0x01 give 0x0120.
            c.rec.set16(offsetof(KVScan, scanInfo), uint16_t(r(3) | r(4) << 8));
            return readItems(c, mask);
        case KV_GROUP_DRIVE_IC:
            if (!readItems(c, mask)) return false;
            if (c.rec.size() > 28) getDriveLines(c);
            return true;
        case KV_GROUP_DEBUG:
            if (!itemCommand(14, 0x50)) return false;
            c.rec.set8(offsetof(KVDebug, haltState), r(3));
            c.rec.set8(offsetof(KVDebug, haltState) + 1, r(4));
            return readItems(c, mask);
        default:
            return readItems(c, mask);
    }
}

bool set(GroupCall& c) {
    StatusBits status(c.rec);
    if (c.layout.group == KV_GROUP_COORDINATE) return setCoordinate(c, status);
    for (const auto& slot : c.layout.items) {
        const bool ok = writeItem(c.rec, c.group(), slot, status.bits);
        // Passing over debug item 3 lets the items after it still be written.
        if (!ok && !(c.layout.group == KV_GROUP_DEBUG && slot.item == kDebugTolerantItem))
            return false;
    }
    return true;
}

}  // namespace kv::params::current
