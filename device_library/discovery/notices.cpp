// Device-change notices: classification, and registration with the back end.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "discovery/discovery.h"
#include "kv_standard.h"
#include "kvplatform/ids.h"

namespace kv::discovery {
namespace {

constexpr size_t kNameOffset = 28;  // size, device type, reserved, 16-byte class id
constexpr uint32_t kDeviceInterface = 5;

bool matches(const std::string& lowered) {
    char vendor[16];
    std::snprintf(vendor, sizeof vendor, "vid_%04x", platform::kVendorId);
    if (lowered.find(vendor) == std::string::npos) return false;
    if (lowered.find("col0") != std::string::npos) return false;
    for (const char* product : {"pid_350", "pid_351", "pid_359", "pid_625", "pid_600"}) {
        if (lowered.find(product) != std::string::npos) return true;
    }
    return false;
}

char lower(unsigned c) {
    return static_cast<char>(c < 128 ? std::tolower(static_cast<int>(c)) : c);
}

}  // namespace

int classifyNotice(int event, const void* header) {
    if (!header) return -1;
    const auto* bytes = static_cast<const uint8_t*>(header);
    uint32_t size, type;
    std::memcpy(&size, bytes, 4);
    std::memcpy(&type, bytes + 4, 4);
    if (type != kDeviceInterface || size <= kNameOffset) return -1;
    // The name is read within the size the header declares, once as 8-bit text and once
    // as 16-bit text.
    const size_t room = size - kNameOffset;
    const uint8_t* name = bytes + kNameOffset;
    std::string narrow;
    for (size_t i = 0; i < room && name[i]; ++i) narrow += lower(name[i]);
    std::string wide;
    for (size_t i = 0; i + 1 < room; i += 2) {
        const unsigned unit = name[i] | (name[i + 1] << 8);
        if (!unit) break;
        wide += unit < 256 ? lower(unit) : '?';
    }
    const bool ours = (narrow.size() >= 3 && matches(narrow)) || (wide.size() > 2 && matches(wide));
    if (!ours) return -1;
    if (event == platform::kEventArrival) return 1;
    if (event == platform::kEventRemoval) return 0;
    return -1;
}

}  // namespace kv::discovery
