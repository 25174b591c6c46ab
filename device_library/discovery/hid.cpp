// HID enumeration: find, enumerate, enumerate with locations, and re-open.
#include <cstdio>
#include <cstring>

#include "discovery/discovery.h"
#include "kvplatform/ids.h"
#include "transport/exchange.h"

namespace kv::discovery {
namespace {

// The product number is the product id's four hexadecimal digits read as a decimal number
// (product id 0x3500 is controller 3500).
int productNumber(uint16_t productId) {
    // Four digits and the terminator fill the buffer exactly, and a 16-bit id never needs more.
    // Reading stops at the first hexadecimal letter, so 0x350a becomes 350, whose thousands are 0,
    // and hidEnumeration passes it over.
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04x", productId);
    int value = 0;
    for (int i = 0; i < 4 && digits[i] >= '0' && digits[i] <= '9'; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
}

bool servedByDriver(const std::string& manufacturer) {
    return manufacturer.find("Korvanta") != std::string::npos;
}

}  // namespace

// Find and Enumerate probe each controller and register it before identifying it. Reopen does
// neither: it returns the first interface of a supported product that opens and refreshes the path
// in the current slot, leaving the slot's handle to findPreDevice. Enumerate leaves its finds open
// in their slots and returns no handle.
Handle hidEnumeration(HidMode mode, char* model, const Found& found) {
    auto& s = state();
    auto& cur = s.current;
    // The search rewrites the current device, so its old handle must be selected afresh.
    cur.handle = kNoHandle;
    cur.deviceType = kDeviceHid;
    cur.seriesFlags = kSeriesStandard;
    cur.reportIdFlag = 0;
    auto& io = s.backend();

    for (const platform::HidInterface& itf : io.listHid(platform::kVendorId)) {
        if (itf.vendorId != platform::kVendorId) continue;
        if (itf.parentId.empty() || servedByDriver(itf.manufacturer)) continue;
        const int product = productNumber(itf.productId);
        const int reportIdFlag = (product == 3501 || product == 3508) ? 1 : 0;
        uint8_t series;
        // The thousands pick the series before anything is opened: 3501 is standard, 6250 is Lyra,
        // and other products are skipped.
        if (product / 1000 == 3)
            series = kSeriesStandard;
        else if (product / 1000 == 6)
            series = kSeriesLyra;
        else
            continue;

        const Handle h = io.openHid(itf.path);
        if (h == kNoHandle) {
            noteOpenFailure();
            continue;
        }
        cur.handle = h;
        cur.seriesFlags = series;
        cur.reportIdFlag = reportIdFlag;
        cur.productId = product;
        cur.portIndex = itf.portIndex;
        cur.locationText = itf.parentId.substr(0, kLocationMax);
        cur.devicePath = itf.path.substr(0, kPathMax);
        cur.instanceId.clear();

        if (mode == HidMode::Reopen) {
            if (DeviceSlot* slot = s.currentSlot()) {
                slot->reportIdFlag = reportIdFlag;
                slot->devicePath = cur.devicePath;
            }
            return h;
        }
        uint8_t probe[5] = {0xEE, 0, 0, 0, 0};
        // The order matters: a slot is taken only once the controller has answered. If either step
        // fails, the handle has no owner and is closed here.
        if (exchange(probe, probe) != 1 || !registerSlot()) {
            io.close(h);
            cur.handle = kNoHandle;
            continue;
        }
        Reply reply;
        std::memcpy(reply.data(), probe, 5);
        if (mode == HidMode::Find) {
            identifyDevice(reply, model);
            return h;
        }
        char local[20];
        identifyDevice(reply, local);
        if (found) found(cur.devicePath, local, cur.portIndex, cur.locationText);
        // Deselects the controller without closing it, since its slot now holds the handle.
        cur.handle = kNoHandle;
    }
    return kNoHandle;
}

}  // namespace kv::discovery
