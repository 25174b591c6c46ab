/*
 * Records a found controller in the slot table and works out its model and features. registerSlot
 * copies the current device into a free slot and blanks the feature fields; identifyDevice later
 * fills them through the current slot, so registration has to come first or the features are lost.
 * Open failures are gathered here as well, and slots are closed by device type.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "discovery/discovery.h"
#include "transport/exchange.h"

namespace kv::discovery {

// A handle that already has a slot succeeds at once and leaves that slot as it is.
bool registerSlot() {
    auto& s = state();
    auto& cur = s.current;
    if (s.slotOf(cur.handle)) return true;
    for (int i = 0; i < kSlotCount; ++i) {
        DeviceSlot& slot = s.slots[i];
        if (slot.handle != kNoHandle) continue;
        slot.deviceType = cur.deviceType;
        slot.handle = cur.handle;
        slot.portIndex = cur.portIndex;
        slot.seriesFlags = cur.seriesFlags;
        slot.reportIdFlag = cur.reportIdFlag;
        slot.baudRate = cur.baudRate;
        slot.productId = cur.productId;
        slot.devicePath = cur.devicePath;
        slot.instanceId = cur.instanceId;
        slot.locationText = cur.locationText;
        // What an earlier device left in this slot must not pass for features of the new one.
        slot.itemProtocol = 0;
        slot.featureFlags = {};
        slot.parameterVersion = 0;
        slot.orientationIndex = 0;
        cur.slotIndex = i;
        if (s.hooks.slotOpened) s.hooks.slotOpened(i);
        return true;
    }
    return false;
}

std::string modelText(int product, uint8_t series, uint8_t letterByte) {
    char text[20];
    // The letter byte counts from 1 for A: product 3500 with byte 1 gives KV3500A, with byte 0
    // plain KV3500.
    if (series == kSeriesStandard && letterByte != 0)
        std::snprintf(text, sizeof text, "KV%d%c", product, letterByte + 64);
    else
        std::snprintf(text, sizeof text, "KV%d", product);
    return text;
}

bool returnToMaster(Reply& identify) {
    if (state().current.seriesFlags != kSeriesStandard) return true;
    // The product comes low byte first, so bytes AC 8D read as 0x8DAC: bit 15 set, product 3500.
    if (!((identify[1] + 256 * identify[2]) & 0x8000)) return true;
    if (!sendShared({0xF4, 0, 0, 0, 0})) return false;
    // The probe goes through a local buffer, so a failed exchange leaves the caller's reply
    // untouched.
    uint8_t probe[5] = {0xEE, 0, 0, 0, 0};
    if (exchange(probe, probe) != 1) return false;
    std::memcpy(identify.data(), probe, 5);
    return true;
}

void identifyDevice(const Reply& found, char* model) {
    auto& s = state();
    auto& cur = s.current;
    Reply probe = found;
    returnToMaster(probe);
    // Vega has a fixed number and is tested first. Lyra sends the high byte first, the standard
    // series the low byte: 3500 arrives as 0D AC or AC 0D.
    int product;
    if (cur.seriesFlags & kSeriesVega)
        product = 9000;
    else if (cur.seriesFlags & kSeriesLyra)
        product = 256 * probe[1] + probe[2];
    else
        product = probe[1] + 256 * probe[2];
    // Still the slave's answer when the way back failed: at least the model is right.
    product &= 0x7FFF;
    const std::string text = modelText(product, cur.seriesFlags, probe[4]);
    std::memset(model, 0, 20);
    // At most 19 characters are copied, so the zeroed buffer stays terminated.
    std::memcpy(model, text.data(), std::min<size_t>(text.size(), 19));

    // A failed register read leaves its four flags zero, the same as features not present.
    std::array<uint8_t, 8> flags{};
    if (cur.seriesFlags == kSeriesStandard) {
        uint8_t r[4];
        if (readRegister(0, 0xF4, r)) std::memcpy(flags.data(), r, 4);
        if (readRegister(0, 0xFC, r)) std::memcpy(flags.data() + 4, r, 4);
    }
    int itemProtocol = 0;
    // Both bits of 0x82 must be set before the query is sent; an 0xFF in either reply byte means
    // no item protocol.
    if ((flags[0] & 0x82) == 0x82 && sendShared({0xF6, 0, 0, 0, 0}))
        itemProtocol = (s.shared[1] != 0xFF && s.shared[2] != 0xFF) ? 1 : 0;
    cur.itemProtocol = itemProtocol;
    if (DeviceSlot* slot = s.currentSlot()) {
        slot->featureFlags = flags;
        slot->itemProtocol = itemProtocol;
    }
}

// Every controller a search could not open keeps its own reason: each names its path.
void noteOpenFailure() {
    auto& s = state();
    std::string reason = s.backend().errorText(kNoHandle);
    auto& known = s.openFailures;
    // Repeated searches meet the same failure again, so a reason already listed is not added
    // twice.
    if (!reason.empty() && std::find(known.begin(), known.end(), reason) == known.end())
        known.push_back(std::move(reason));
}

// Device types are single bits, so a mask of 6 closes the slots of both driver types.
void closeSlots(int typeMask) {
    auto& s = state();
    for (int i = 0; i < kSlotCount; ++i) {
        DeviceSlot& slot = s.slots[i];
        // An unused slot has the HID type by default, so the type alone cannot show that something
        // is open.
        if (slot.handle == kNoHandle || !(slot.deviceType & typeMask)) continue;
        closeDevice(slot.handle);
    }
}

}  // namespace kv::discovery
