/*
 * Reads identity, version, boot and configuration data from the current device's controllers and
 * builds display texts from them. The small readers hide the differences between series: each
 * picks the command and byte order, or fills in fixed values where a series is not asked.
 * readVersionTexts combines them, master first and then up to four slaves. Slaves that do not
 * answer directly must be routed to one by one, with scanning stopped meanwhile and resumed at the
 * end. Every exchange shares one reply buffer, so results are copied out before the next command.
 */
#include "information/versions.h"

#include <cstdio>

#include "kv_version_text.hpp"
#include "transport/exchange.h"

namespace kv::info {
namespace {

uint8_t series() {
    return state().current.seriesFlags;
}
bool lyra() {
    return series() & kSeriesLyra;
}
bool vega() {
    return series() & kSeriesVega;
}

// Cuts the text to 49 characters plus the terminator. The arguments go through C varargs, so
// strings must be passed as c_str().
std::string format(const char* fmt, auto... args) {
    char text[kTextLength];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

}  // namespace

// Vega ignores n, must answer 0xD9 and gets the fixed product number 9000. Lyra sends the product
// high byte first, the others low byte first: 3000 arrives as 0x0B, 0xB8 from Lyra and as 0xB8,
// 0x0B otherwise.
bool identify(uint8_t n, Identity& out) {
    if (vega()) {
        if (!sendShared({0xF2, 0, 0, 0, 0}) || r(1) != 0xD9) return false;
        out = {9000, r(2), 0};
        return true;
    }
    if (!sendShared({0xEE, 0, n, 0, 0})) return false;
    if (lyra())
        out = {256 * r(1) + r(2), r(4), 0};
    else
        out = {r(1) + 256 * r(2), r(3), r(4)};
    return true;
}

// Vega takes these values from the same 0xF2 reply that identify uses. Only the standard layout
// has a variant; it is 0 for the other two.
bool readVersionInfo(uint8_t n, VersionInfo& out) {
    if (vega()) {
        if (!sendShared({0xF2, 0, 0, 0, 0})) return false;
        out = {r(3), 0, r(4)};
        return true;
    }
    if (!sendShared({0xED, 0, n, 0, 0})) return false;
    if (lyra())
        out = {r(2), 0, 256 * r(3) + r(4)};
    else
        out = {r(1), r(2), r(3) + 256 * r(4)};
    return true;
}

bool readVersionDetail(uint8_t n, VersionDetail& out) {
    if (vega()) {
        out = {};
        return true;
    }
    if (!sendShared({static_cast<uint8_t>(lyra() ? 0xE7 : 0xEB), 0, n, 0, 0})) return false;
    out = {r(1), r(2), r(3), r(4)};
    return true;
}

// count includes the master, so the fixed 1 for Vega and Lyra means no slaves. For Lyra, r2 tells
// USB connections (0) from the rest (1).
bool readConfiguration(Configuration& out) {
    const auto& cur = state().current;
    if (vega()) {
        out = {1, 1, 0, 0};
        return true;
    }
    if (lyra()) {
        const bool usb = cur.deviceType == kDeviceHid || cur.deviceType == kDeviceDriverUsb;
        out = {1, static_cast<uint8_t>(usb ? 0 : 1), 0, 0};
        return true;
    }
    if (!sendShared({0xEF, 0, 0, 0, 0})) return false;
    out = {r(1), r(2), r(3), r(4)};
    return true;
}

// Both markers are the same reply bytes, 0x55 then 0xAA; they differ here only because
// readVersionInfo joins Lyra's build bytes in the opposite order.
bool isBootMarker(int build) {
    if (vega()) return false;
    return build == (lyra() ? 0x55AA : 0xAA55);
}

bool readVersionTexts(VersionTexts& out) {
    VersionInfo master;
    if (!readVersionInfo(0, master)) return false;
    out.masterBoot = isBootMarker(master.build) ? 1 : 0;
    Configuration config;
    if (!readConfiguration(config)) return false;
    out.slaveCount = config.count - 1;
    // The record has room for four slaves; a larger count is read as four.
    const int slaves = std::max(0, std::min(out.slaveCount, kMaxSlaves));
    if (out.slaveCount > kMaxSlaves) out.slaveCount = kMaxSlaves;

    bool direct = false;
    bool scanningWasOn = false;
    if (!out.masterBoot && slaves > 0) {
        Identity first;
        if (!identify(0xF0, first)) return false;
        // This product value from the first slave suggests that slaves answer without routing. It
        // counts only if master and slave also report the same boot letter.
        if (first.product == 0xAA55) {
            VersionDetail m, s;
            if (!readVersionDetail(0, m) || !readVersionDetail(0xF0, s)) return false;
            direct = m.bootLetter == s.bootLetter;
        }
        if (!direct) {
            uint8_t reg[4];
            if (!readRegister(0, 0xF0, reg)) return false;
            // Bit 0 tells whether scanning is on. It is remembered so that a device which was not
            // scanning is not started at the end.
            if (reg[3] & 1) {
                scanningWasOn = true;
                if (!sendShared({0xF0, 0, 0, 0, 0})) return false;
                state().clock().sleepMs(50);
            }
        }
    }

    Identity id;
    if (!identify(0, id)) return false;
    const std::string letter1 = text::letterText(id.letter);
    const std::string prefix = text::variantText(master.variant);
    // A master in its boot loader gets a short text without the build number, which holds only the
    // marker here, and its slaves are not read.
    if (out.masterBoot) {
        out.texts[0] = format("KV%d%s.%s%d.%d (Boot)", id.product, letter1.c_str(), prefix.c_str(),
                              id.major, master.minor);
        return true;
    }
    if (vega()) {
        // Vega's numbers are printed in hex: major 0x12, minor 0x03 and build 0x40 give
        // "KV9000.123.4".
        out.texts[0] =
            format("KV%d.%X%X.%X", id.product, id.major, master.minor, master.build >> 4);
    } else {
        VersionDetail detail;
        if (!readVersionDetail(0, detail)) return false;
        std::string boot;
        if (detail.bootMajor || detail.bootMinor)
            boot = format("Boot : %d.%d %s", detail.bootMajor, detail.bootMinor,
                          text::letterText(detail.bootLetter).c_str());
        out.texts[0] = format("KV%d%s.%s%d.%d.%d   %s", id.product, letter1.c_str(), prefix.c_str(),
                              id.major, master.minor, master.build, boot.c_str());
    }

    for (int i = 0; i < slaves; ++i) {
        if (!direct && !routeToSlave(static_cast<uint8_t>(i), 1)) return false;
        const uint8_t n = static_cast<uint8_t>(0xF0 + i);
        VersionInfo version;
        if (!readVersionInfo(n, version)) return false;
        // The fixed marker is enough, since Vega and Lyra report no slaves and never reach this
        // loop.
        out.slaveBoot[i] = version.build == 0xAA55 ? 1 : 0;
        Identity slave;
        if (!identify(n, slave)) return false;
        // In direct mode a slave's product field can hold the marker, so the master's number is
        // used. Otherwise the top bit is dropped: 0x8BB8 becomes 0x0BB8, which is 3000.
        const int product = direct ? id.product : (slave.product & 0x7FFF);
        const std::string slaveLetter = text::letterText(slave.letter);
        const std::string slavePrefix = text::variantText(version.variant);
        if (out.slaveBoot[i]) {
            out.texts[i + 1] = format("KV%d%sS.%s%d.%d", product, slaveLetter.c_str(),
                                      slavePrefix.c_str(), slave.major, version.minor);
            continue;
        }
        VersionDetail detail;
        if (!readVersionDetail(n, detail)) return false;
        const std::string boot = format("Boot : %d.%d %s", detail.bootMajor, detail.bootMinor,
                                        text::letterText(detail.bootLetter).c_str());
        out.texts[i + 1] =
            format("KV%d%sS.%s%d.%d.%d   %s", product, slaveLetter.c_str(), slavePrefix.c_str(),
                   slave.major, version.minor, version.build, boot.c_str());
    }
    // Leaves slave routing before scanning is switched on again. In direct mode neither was
    // changed, so there is nothing to restore.
    if (!direct && slaves > 0) {
        if (!sendShared({0xF4, 0, 0, 0, 0})) return false;
        if (scanningWasOn && !sendShared({0xF1, 0, 0, 0, 0})) return false;
    }
    return true;
}

}  // namespace kv::info
