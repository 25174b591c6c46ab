/*
 * Locks, stores and reloads the controller's parameters by sending commands to the current device.
 * Every operation depends on the device's protocol generation: item-protocol devices get
 * group-and-number commands, while the earlier generation gets fixed five-byte commands or, for
 * the item-only operations, a plain false. Reloads run between updateLock(true) and
 * updateLock(false). Replies arrive in the shared buffer, so r() has to be read before the next
 * exchange overwrites it.
 */
#include "parameters/storage.h"

#include <vector>

#include "parameters/controller_reads.h"
#include "parameters/item_protocol.h"
#include "transport/exchange.h"

namespace kv::params::storage {
namespace {

bool itemProtocol() {
    return state().current.itemProtocol != 0;
}
void waitMs(int ms) {
    state().clock().sleepMs(ms);
}

// Item-protocol storage command that is also refused by r4 = 0xFF.
bool checked(uint8_t group, uint8_t n, uint8_t b3 = 0, uint8_t b4 = 0) {
    return itemCommand(group, n, b3, b4) && r(4) != 0xFF;
}

bool locked(bool (*body)()) {
    if (!updateLock(true) || !body()) return false;
    return updateLock(false);
}

// Earlier generation: reload with value 0 (defaults) or 1 (stored), keeping the registers
// that a reload must not change (interface and pin choices).
bool earlierReload(uint8_t value) {
    static constexpr uint8_t kKept[] = {0x40, 0x41, 0x42, 0x4A, 0x4B};
    constexpr uint8_t kExtraBank = 0x90, kExtraRegister = 0x3D;
    const DeviceSlot* slot = state().currentSlot();
    // Both bits of 0x82 must be set: 0x83 qualifies, 0x80 alone does not.
    const bool extra = slot && (slot->featureFlags[0] & 0x82) == 0x82;

    if (!updateLock(true)) return false;
    uint8_t saved[5], savedExtra = 0, reply[4];
    for (size_t i = 0; i < 5; ++i) {
        if (!readRegister(0, kKept[i], reply)) return false;
        // readRegister returns reply bytes 1 to 4, so index 3 is the last byte, the same position
        // writeRegister sends its value in.
        saved[i] = reply[3];
    }
    if (extra) {
        if (!readRegister(kExtraBank, kExtraRegister, reply)) return false;
        savedExtra = reply[3];
    }
    if (!sendTwice({0xEC, 0, 0xAA, 0, value})) return false;
    waitMs(100);
    if (!sendTwice({0xEC, 0, 0, 0, value})) return false;
    waitMs(100);
    // Restoring waits until both reload commands and their pauses are over, and still happens
    // under the update lock.
    for (size_t i = 0; i < 5; ++i)
        if (!writeRegister(0, kKept[i], saved[i])) return false;
    if (extra && !writeRegister(kExtraBank, kExtraRegister, savedExtra)) return false;
    return updateLock(false);
}

}  // namespace

bool updateLock(bool on) {
    const uint8_t b = on ? 1 : 0;
    if (itemProtocol()) return checked(0, 0x9F, 0, b);
    sendShared({0xF3, 0, 0x07, 0, b});  // its answer does not matter
    return sendShared({0xF7, 0, 0, 0, b});
}

bool flush(uint8_t* status) {
    if (itemProtocol()) {
        if (!itemCommand(0, 0x90)) return false;
        if (status) *status = r(4);
        return true;
    }
    // This generation reports no status of its own, so the caller gets 15 even when a command
    // below fails.
    if (status) *status = 15;
    return sendTwice({0xEA, 0, 0, 0, 0}) && sendTwice({0xEA, 0, 0xAA, 0, 0});
}

bool reloadAllDefaults() {
    // The 0x55, 0xAA pair is what separates this command from the one reloadDefaults sends, which
    // has the same group and number.
    if (itemProtocol()) return locked([] { return checked(0, 0x91, 0x55, 0xAA); });
    return locked([] {
        if (!sendTwice({0xEC, 0, 0xAA, 0, 0})) return false;
        waitMs(100);
        if (!sendTwice({0xEC, 0, 0, 0, 0})) return false;
        waitMs(100);
        return true;
    });
}

bool reloadDefaults() {
    if (itemProtocol()) return locked([] { return itemCommand(0, 0x91); });
    return earlierReload(0);
}

bool reloadStored() {
    if (itemProtocol()) return locked([] { return itemCommand(0, 0x92); });
    return earlierReload(1);
}

bool calibrationPreSetup() {
    return itemProtocol() && itemCommand(8, 0x91);
}
bool activateCalibration() {
    return itemProtocol() && itemCommand(8, 0x90);
}

bool useAllSensorDriver(int value, int parameterVersion) {
    // Version 112 is the first one accepted, and only the low byte of value is sent, so 257 goes
    // out as 1.
    return itemProtocol() && parameterVersion > 111 && checked(2, 0x90, 0xAA, uint8_t(value));
}

bool switchEventHalt(bool on) {
    return itemProtocol() && checked(14, 0x90, 0, on ? 1 : 0);
}

bool getEventHalt(uint8_t* out) {
    if (!itemProtocol() || !itemCommand(14, 0x50)) return false;
    if (out) *out = r(3);
    return true;
}

bool clearEventHalt() {
    return itemProtocol() && itemCommand(14, 0x91);
}

}  // namespace kv::params::storage
