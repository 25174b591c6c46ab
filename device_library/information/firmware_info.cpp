// The firmware information record: versions, interface flags, panel and cover texts.
#include "information/firmware_info.h"

#include <cstring>

#include "information/texts.h"
#include "information/versions.h"
#include "transport/exchange.h"

namespace kv::info {
namespace {

// The field is 40 bytes wide: clearing it all and copying at most 39 bytes keeps a closing NUL and
// no old bytes. A 45-character text loses its last 6.
void copyText(char* dst, const std::string& text) {
    std::memset(dst, 0, 40);
    std::memcpy(dst, text.data(), std::min<size_t>(text.size(), 39));
}

// Tells readFirmwareInfo whether to go on to the texts, stop with success or give up.
enum class Flags { Continue, Done, Failed };

// Interface flags; Done means the record is complete without the texts.
Flags interfaceFlags(KVFirmwareInfo& info, bool boot, const Configuration& config) {
    const auto& cur = state().current;
    uint8_t value, max;
    // A failed item read is not an error here; control falls through to the series and register
    // checks below.
    if (cur.itemProtocol && readItem(1, 1, &max, &value)) {
        // Bits 3 and 2 each need both the item's limit and the configuration: value 1, max 3 and
        // r2 0xC0 give 1 | 8 | 4 = 13.
        if ((max & 1) && (config.r2 & 0x80)) value |= 8;
        if ((max & 2) && (config.r2 & 0x40)) value |= 4;
        info.interfaceFlags = value;
        return Flags::Continue;
    }
    // These series take the flag from the connection type, and the texts are cleared because Done
    // skips reading them.
    if (cur.seriesFlags != kSeriesStandard) {
        const bool usb = cur.deviceType == kDeviceHid || cur.deviceType == kDeviceDriverUsb;
        info.interfaceFlags = usb ? 0 : 1;
        std::memset(info.panelText, 0, sizeof info.panelText);
        std::memset(info.coverText, 0, sizeof info.coverText);
        return Flags::Done;
    }
    uint8_t reg[4];
    // Outside the boot loader, a failed read is accepted only when the product's hundreds digit is
    // 0: 2045 gives flags 1, 2145 fails.
    if (!readRegister(0, 0xF0, reg)) {
        if (!boot) {
            if ((info.product / 100) % 10 != 0) return Flags::Failed;
            info.interfaceFlags = 1;
            return Flags::Done;
        }
        if (!readRegister(0, 0x00, reg)) return Flags::Failed;
        info.interfaceFlags = (reg[3] >> 4) & 3;
        return Flags::Done;
    }
    // Bits 4 and 5 must be taken now, since the next read reuses reg.
    info.interfaceFlags = (reg[2] >> 4) & 3;
    if (!readRegister(0, boot ? 0x00 : 0x40, reg)) return Flags::Failed;
    if ((reg[3] & 0x80) && (config.r2 & 0x80)) info.interfaceFlags |= 8;
    if ((reg[3] & 0x40) && (config.r2 & 0x40)) info.interfaceFlags |= 4;
    return boot ? Flags::Done : Flags::Continue;
}

// The panel or cover code: an item with the item protocol, else a register's r4.
bool descriptorCode(uint8_t item, uint8_t reg, int& code) {
    if (state().current.itemProtocol) {
        uint8_t value;
        if (!readItem(2, item, nullptr, &value)) return false;
        code = value;
        return true;
    }
    uint8_t r[4];
    if (!readRegister(0, reg, r)) return false;
    code = r[3];
    return true;
}

}  // namespace

// The caller sets size first. Fields are filled as the reads succeed, so a false result can leave
// the record partly written.
bool readFirmwareInfo(KVFirmwareInfo& info) {
    if (info.size != sizeof(KVFirmwareInfo)) return false;
    Identity id;
    if (!identify(0, id)) return false;
    info.product = static_cast<uint16_t>(id.product);
    info.major = static_cast<uint16_t>(id.major);
    info.letter = static_cast<uint8_t>(id.letter);
    VersionInfo version;
    if (!readVersionInfo(0, version)) return false;
    info.minor = static_cast<uint16_t>(version.minor);
    info.build = static_cast<uint16_t>(version.build);
    info.variant = static_cast<uint8_t>(version.variant);
    // With this build number the version just read is the boot loader's own, so it is copied
    // instead of reading the detail.
    const bool boot = version.build == 0xAA55;
    if (boot) {
        info.bootMajor = info.major & 0xFF;
        info.bootMinor = info.minor & 0xFF;
        info.bootLetter = info.letter;
    } else {
        VersionDetail detail;
        if (!readVersionDetail(0, detail)) return false;
        info.bootMajor = static_cast<uint8_t>(detail.bootMajor);
        info.bootMinor = static_cast<uint8_t>(detail.bootMinor);
        info.bootLetter = static_cast<uint8_t>(detail.bootLetter);
    }
    Configuration config;
    if (!readConfiguration(config)) return false;
    // The code is the high nibble, with 15 stored as 0: 0x53 gives 5, 0xF3 gives 0.
    info.configCode = (config.r3 >> 4) == 15 ? 0 : config.r3 >> 4;

    switch (interfaceFlags(info, boot, config)) {
        case Flags::Failed:
            return false;
        case Flags::Done:
            return true;
        case Flags::Continue:
            break;
    }
    std::string text;
    int code = 0;
    if (!descriptorCode(0x10, 0x3A, code)) return false;
    // A code without a text leaves the field as it was and does not fail the call; a failed code
    // read does.
    if (panelSizeText(code, text)) copyText(info.panelText, text);
    if (!descriptorCode(0x11, 0x3B, code)) return false;
    text.clear();
    if (coverLensText(code, text)) copyText(info.coverText, text);
    return true;
}

}  // namespace kv::info
