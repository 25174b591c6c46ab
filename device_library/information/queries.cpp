// State flags, report and scan switches, monitor id, checksum, reset, boot-loader queries.
#include "information/queries.h"

#include <cstring>

#include "information/versions.h"
#include "kvplatform/driver_codes.h"
#include "transport/exchange.h"

namespace kv::info {
namespace {

const CurrentDevice& cur() {
    return state().current;
}
// Compares the whole flag byte, unlike the single-bit tests for Lyra and Vega below, so a device
// with any further series bit set does not count as standard.
bool standard() {
    return cur().seriesFlags == kSeriesStandard;
}
bool driverType() {
    return cur().deviceType == kDeviceDriverUsb || cur().deviceType == kDeviceDriverSerial;
}

// A getter passes only an output buffer and a setter only an input. The request goes to the handle
// of whichever device is current at that moment.
bool request(uint32_t code, const void* in, size_t inLength, void* out, size_t outLength) {
    size_t got = 0;
    return state().backend().driverRequest(cur().handle, code, in, inLength, out, outLength, &got);
}

// The driver's data-report switch is usable only in report mode 2.
bool reportModeAllowsSwitch() {
    // A failed request and any mode other than 2 both give false, so callers cannot tell them
    // apart.
    uint32_t mode = 0;
    return request(ioctl::kReportMode, nullptr, 0, &mode, 4) && mode == 2;
}

}  // namespace

// The register reply is taken from its end: bytes 3 and 2 of 0xF0 fill out[0] and out[1], those of
// 0xF1 fill out[2] and out[3]. If the second read fails, the first two entries have already been
// written.
bool stateFlags(uint8_t out[4]) {
    if (!standard()) return false;
    uint8_t r[4];
    if (!readRegister(0, 0xF0, r)) return false;
    out[0] = r[3];
    out[1] = r[2];
    if (!readRegister(0, 0xF1, r)) return false;
    out[2] = r[3];
    out[3] = r[2];
    return true;
}

// Reads four 16-bit words in two pages, high byte first: reply bytes 0x12, 0x34 give 0x1234. Page
// 1 must succeed. Page 0 may fail, and then the one-byte flags from stateFlags replace all four
// words, including the two just read from page 1.
bool stateFlagsEx(KVStateFlags& flags) {
    if (!standard()) return false;
    const bool page0 = sendShared({0xE0, 0, 0xFF, 0, 0});
    if (page0) {
        flags.w1 = static_cast<uint16_t>(256 * r(1) + r(2));
        flags.w0 = static_cast<uint16_t>(256 * r(3) + r(4));
    }
    if (!sendShared({0xE0, 0, 0xFF, 0, 1})) return false;
    flags.w3 = static_cast<uint16_t>(256 * r(1) + r(2));
    flags.w2 = static_cast<uint16_t>(256 * r(3) + r(4));
    if (page0) return true;
    uint8_t old[4];
    if (!stateFlags(old)) return false;
    flags.w0 = old[0];
    flags.w1 = old[1];
    flags.w2 = old[2];
    flags.w3 = old[3];
    return true;
}

// On a standard device the answer is bit 1 of register 0xF0's byte 3, so 0x03 gives 1 and 0x01
// gives 0. Other devices are asked through the driver, if the report mode allows it.
bool dataReportState(int& enabled) {
    if (standard()) {
        uint8_t r[4];
        if (!readRegister(0, 0xF0, r)) return false;
        enabled = (r[3] >> 1) & 1;
        return true;
    }
    if (!driverType() || !reportModeAllowsSwitch()) return false;
    uint32_t value = 0;
    if (!request(ioctl::kDataReportSwitch, nullptr, 0, &value, 4)) return false;
    enabled = value != 0;
    return true;
}

// On a driver device the driver's switch is set first; if the driver refuses, the controller gets
// no command. Standard devices need only the controller command.
bool enableDataReport(bool enable) {
    if (!standard()) {
        if (!driverType() || !reportModeAllowsSwitch()) return false;
        const uint32_t value = enable ? 1 : 0;
        if (!request(ioctl::kDataReportSwitch, &value, 4, nullptr, 0)) return false;
    }
    return setTouchEnable(enable);
}

// Shares its command bytes with enableScan: 0xF1 switches on and 0xF0 off, while the last byte
// selects touch reporting (1) or scanning (0).
bool setTouchEnable(bool enable) {
    return sendShared({static_cast<uint8_t>(enable ? 0xF1 : 0xF0), 0, 0, 0, 1});
}

bool enableScan(bool enable) {
    return sendShared({static_cast<uint8_t>(enable ? 0xF1 : 0xF0), 0, 0, 0, 0});
}

// The route depends on how the device is attached and on its series: the USB driver answers
// directly, a standard HID device puts the id in reply byte 4, and a Lyra one in byte 3. For
// anything else the call fails and id stays untouched.
bool monitorId(int& id) {
    if (cur().deviceType == kDeviceDriverUsb) {
        int32_t value = 0;
        if (!request(ioctl::kMonitorId, nullptr, 0, &value, 4)) return false;
        id = value;
        return true;
    }
    if (cur().deviceType != kDeviceHid) return false;
    if (standard()) {
        if (!sendShared({0xE0, 0, 0x49, 0, 0})) return false;
        id = r(4);
        return true;
    }
    if (cur().seriesFlags & kSeriesLyra) {
        if (!sendShared({0xF3, 0, 0x7C, 0, 0})) return false;
        id = r(3);
        return true;
    }
    return false;
}

// The driver takes all four bytes; the two HID routes use id[0] alone.
bool setMonitorId(const uint8_t id[4]) {
    const Handle h = cur().handle;
    if (cur().deviceType == kDeviceDriverUsb) return request(ioctl::kMonitorId, id, 4, nullptr, 0);
    if (cur().deviceType != kDeviceHid) return false;
    if (standard()) {
        uint8_t status = 0;
        // The order matters: the register write and the flush must lie between the two
        // ParameterUpdateLock calls, and && stops at the first step that fails.
        return ParameterUpdateLock(h, 1) == 1 && writeRegister(0, 0x49, id[0]) && selectDevice(h) &&
               FlushParameter(h, &status) == 1 && ParameterUpdateLock(h, 0) == 1;
    }
    if (cur().seriesFlags & kSeriesLyra) {
        // The write command also carries a second byte, so the current one is read first and sent
        // back as it was. It is copied to x because the next exchange overwrites the shared reply.
        if (!sendShared({0xF3, 0, 0x7C, 0, 0})) return false;
        const uint8_t x = r(4);
        if (!sendShared({0xF2, 0, 0x7C, id[0], x})) return false;
        return sendShared({0xEF, 0, 0, 0, 0});
    }
    return false;
}

// Needs bit 4 of the slot's featureFlags[4], and fails if there is no current slot. The low byte
// comes first: r[0] = 0x34 and r[1] = 0x12 give 0x1234.
bool parameterCrc(uint16_t& crc) {
    if (!standard()) return false;
    const DeviceSlot* slot = state().currentSlot();
    if (!slot || !(slot->featureFlags[4] & 0x10)) return false;
    uint8_t r[4];
    if (!readRegister(0, 0xFA, r)) return false;
    crc = static_cast<uint16_t>(r[0] + 256 * r[1]);
    return true;
}

// This is more than a query: when the configuration's last byte is 0xAA, the controller is also
// switched over. newBoot is set before that, so a false return with newBoot at 1 means that the
// switch failed.
bool checkNewBoot(int& newBoot) {
    if (cur().seriesFlags & kSeriesVega) return false;
    if (cur().seriesFlags & kSeriesLyra) {
        newBoot = 0;
        return true;
    }
    Configuration config;
    if (!readConfiguration(config)) return false;
    newBoot = config.r4 == 0xAA ? 1 : 0;
    if (!newBoot) return true;
    // Switch to the new boot loader: the first reply, with byte 2 set to 0xAA, is sent back.
    if (!sendShared({0xD4, 0, 0, 0, 0})) return false;
    // Must be read before the exchange below, which puts its own reply into the same buffer.
    const uint8_t waitMs = r(4);
    auto& buffer = state().shared;
    buffer[2] = 0xAA;
    if (exchange(buffer.data(), buffer.data()) != 1) return false;
    state().clock().sleepMs(waitMs);
    return true;
}

// A positive slave number counts from one and is sent as slave - 1. Size 8 with flag 0 is the
// fallback, also for devices that are not plain HID. Only Vega and a failed slave query return
// false; a failed 0xD3 query still returns true with the fallback.
bool bufferSize(int slave, int& flag, uint16_t& size) {
    if (cur().seriesFlags & kSeriesVega) return false;
    size = 8;
    flag = 0;
    if (cur().deviceType != kDeviceHid) return true;
    if (slave > 0) {
        if (!sendShared({0xF4, 0, static_cast<uint8_t>(slave - 1), 0, 1})) return false;
        size = r(1);
        flag = size != 0 ? 1 : 0;
    }
    if (slave == 0 || flag == 1) {
        // For slave 0 this reply supplies the size, low byte first: 0 and 2 give 512. For a slave
        // the size is already known, and the query only has to succeed for it to be kept.
        if (sendShared({0xD3, 0, 0, 0, 1})) {
            if (slave == 0) {
                flag = 1;
                size = static_cast<uint16_t>(r(1) + 256 * r(2));
            }
            return true;
        }
    }
    size = 8;
    flag = 0;
    return true;
}

bool driverVersion(uint32_t out[3]) {
    const uint32_t codes[3] = {ioctl::kDriverMajor, ioctl::kDriverMinor, ioctl::kDriverThird};
    for (int i = 0; i < 3; ++i) request(codes[i], nullptr, 0, &out[i], 4);
    return true;
}

}  // namespace kv::info
