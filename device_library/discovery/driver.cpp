// Controllers behind the vendor's kernel driver.
#include <cstdio>
#include <cstring>

#include "discovery/discovery.h"
#include "kvplatform/driver_codes.h"
#include "transport/exchange.h"

namespace kv::discovery {
namespace {

// The position in this table carries meaning. driverEnumeration takes bit t of its mask to select
// entry t and the lowest bit of t as the series, so moving an entry changes both.
struct Template {
    const char* path;
    int deviceType;
};
// The driver's device nodes, in the order they are searched.
constexpr Template kTemplates[4] = {
    {"/dev/kvuqtxm_api%d", kDeviceDriverUsb},
    {"/dev/kvulyra_api%d", kDeviceDriverUsb},
    {"/dev/kvsqtxm_api%d", kDeviceDriverSerial},
    {"/dev/kvslyra_api%d", kDeviceDriverSerial},
};

// Clearing the value first means that bytes the driver does not fill read as zero.
bool request32(Handle h, uint32_t code, uint32_t* value) {
    size_t got = 0;
    *value = 0;
    return state().backend().driverRequest(h, code, nullptr, 0, value, 4, &got);
}

// Accepts the family the template stands for; n = 9 behind a Lyra template is a Vega.
bool familyMatches(Handle h, uint8_t& series) {
    // The upper 16 bits hold a number whose thousands decide the family: 2999 gives n = 2, which
    // only a standard template accepts, and 6000 gives n = 6, which only the others accept.
    uint32_t code;
    if (!request32(h, ioctl::kFamilyCode, &code)) return false;
    const uint32_t n = (code >> 16) / 1000;
    if (series == kSeriesStandard) return n == 1 || n == 2;
    if (n == 6) return true;
    if (n == 9) {
        // The caller sees this change through the reference and then probes with 0xF2 instead of
        // 0xEE.
        series = kSeriesVega;
        return true;
    }
    return false;
}

// Asks once and keeps the answer in the settings. The flag is set before the requests, so a failed
// request is not repeated for the next device. Version 2.03 gives 203 and does not count as newer;
// 2.04 gives 204 and does.
void learnDriverVersion(Handle h) {
    auto& settings = state().settings;
    if (settings.driverVersionKnown) return;
    settings.driverVersionKnown = true;
    uint32_t major = 0, minor = 0;
    if (request32(h, ioctl::kDriverMajor, &major) && request32(h, ioctl::kDriverMinor, &minor))
        settings.newerDriver = major * 100 + minor > 203 ? 1 : 0;
}

// "prefix#vendor-and-product#instance#class": port index after the last '&', location
// between the last two '#', product from the four digits after the last '_' before it.
bool parseInterfacePath(const std::string& value, int& portIndex, std::string& location,
                        int& product) {
    // For "p#v_1&q_3500#5&0&2#c" the last two '#' enclose the location "5&0&2", the digits after
    // the last '&' give port 2, and the last '_' before the location gives product 3500.
    const size_t lastHash = value.rfind('#');
    if (lastHash == std::string::npos || lastHash == 0) return false;
    const size_t prevHash = value.rfind('#', lastHash - 1);
    if (prevHash == std::string::npos) return false;
    location = value.substr(prevHash + 1, lastHash - prevHash - 1);

    const size_t amp = value.rfind('&');
    if (amp == std::string::npos) return false;
    int port = 0;
    size_t i = amp + 1;
    bool any = false;
    for (; i < value.size() && value[i] != '#' && value[i] >= '0' && value[i] <= '9'; ++i) {
        // The test runs before the multiplication: 99999999 may still take a ninth digit and
        // become at most 999999999, which fits an int, while a value that already has nine digits
        // is refused.
        if (port > 99999999) return false;  // no port number has ten digits
        port = port * 10 + (value[i] - '0');
        any = true;
    }
    if (!any) return false;
    portIndex = port;

    const size_t underscore = value.rfind('_', prevHash);
    if (underscore != std::string::npos) {
        int p = 0;
        int digits = 0;
        for (size_t k = underscore + 1; k < value.size() && digits < 4; ++k, ++digits) {
            if (value[k] < '0' || value[k] > '9') break;
            p = p * 10 + (value[k] - '0');
        }
        // Fewer than four digits leave the caller's product as it was, and the path still counts
        // as parsed. A fifth digit is not looked at.
        if (digits == 4) product = p;
    }
    return true;
}

}  // namespace

// templateIndex must be 0 to 3, as it indexes the table directly. Index 1 with unit 12 gives
// /dev/kvulyra_api12.
std::string driverPath(int templateIndex, int unit) {
    char path[64];
    std::snprintf(path, sizeof path, kTemplates[templateIndex].path, unit);
    return path;
}

// Works on the current device, whose handle and type must already be set, and fills in its
// location as well. Behind the serial driver the number it reports is the port index itself.
// Behind the USB driver that number only names a service value, and the port index is parsed out
// of that value's text. Returns -1 when a step fails.
int readDriverPortIndex() {
    auto& s = state();
    auto& cur = s.current;
    uint32_t p;
    if (!request32(cur.handle, ioctl::kPortNumber, &p)) return -1;
    if (cur.deviceType == kDeviceDriverSerial) {
        cur.locationText = std::to_string(p);
        return static_cast<int>(p);
    }
    if (p > 9999) return -1;
    const std::string name = std::to_string(p);
    const auto value = s.backend().driverServiceValue("Parameters", name);
    if (!value) return -1;
    int portIndex = -1;
    std::string location;
    // Seeded with the current product so that a path without a readable one leaves it unchanged.
    int product = cur.productId;
    if (!parseInterfacePath(*value, portIndex, location, product)) return -1;
    cur.locationText = location.substr(0, kLocationMax);
    cur.productId = product;
    // This value is optional: without it the port index is still good, but the instance id keeps
    // its earlier content, and lastTouchFrom relies on that id to match touches.
    if (const auto instance = s.backend().driverServiceValue("Enum", name))
        cur.instanceId = instance->substr(0, kPathMax);
    return portIndex;
}

// The return value depends on the mode: find mode stops at the first registered controller and
// returns 1, whichever template it came from, while otherwise the result has bit t set for each
// template with a find. Controllers found stay open, owned by their slots.
int driverEnumeration(uint8_t mask, bool findMode, char* model, Handle* foundHandle,
                      const Found& found) {
    auto& s = state();
    auto& cur = s.current;
    auto& io = s.backend();
    // The search rewrites the current device, so its old handle must be selected afresh.
    cur.handle = kNoHandle;
    int foundMask = 0;
    for (int t = 0; t < 4; ++t) {
        if (!(mask & (1 << t))) continue;
        bool any = false;
        for (int unit = 0; unit < 16; ++unit) {
            cur.deviceType = kTemplates[t].deviceType;
            // Set afresh for each unit because familyMatches may have turned the previous one into
            // Vega.
            uint8_t series = static_cast<uint8_t>(t & 1);
            const std::string path = driverPath(t, unit);
            const Handle h = io.openDriver(path);
            if (h == kNoHandle) {
                noteOpenFailure();
                continue;
            }
            if (!familyMatches(h, series)) {
                io.close(h);
                continue;
            }
            learnDriverVersion(h);
            // The exchange below takes no handle but works on the current device, so the handle
            // and series must be in place before the probe.
            cur.handle = h;
            cur.seriesFlags = series;
            cur.reportIdFlag = 0;
            // A starting value; readDriverPortIndex replaces it when the interface path names a
            // product.
            cur.productId = 3500;
            cur.devicePath = path;
            cur.instanceId.clear();
            cur.locationText.clear();
            uint8_t probe[5] = {static_cast<uint8_t>(series == kSeriesVega ? 0xF2 : 0xEE), 0, 0, 0,
                                0};
            if (exchange(probe, probe) != 1) {
                io.close(h);
                cur.handle = kNoHandle;
                continue;
            }
            // Must come before registerSlot, which copies port index, location and product into
            // the slot. A failure here does not reject the controller: it is registered with port
            // index -1.
            cur.portIndex = readDriverPortIndex();
            if (cur.portIndex == -1) cur.locationText = "Failed Port Index";
            if (!registerSlot()) {
                io.close(h);
                cur.handle = kNoHandle;
                continue;
            }
            any = true;
            Reply reply;
            std::memcpy(reply.data(), probe, 5);
            if (findMode) {
                identifyDevice(reply, model);
                if (foundHandle) *foundHandle = h;
                return 1;
            }
            char local[20];
            identifyDevice(reply, local);
            if (found) found(cur.devicePath, local, cur.portIndex, cur.locationText);
            // Only the selection is dropped; the handle stays open in the slot that registerSlot
            // filled.
            cur.handle = kNoHandle;
        }
        if (any) foundMask |= 1 << t;
    }
    return foundMask & mask;
}

}  // namespace kv::discovery
