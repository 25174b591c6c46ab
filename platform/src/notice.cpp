/*
 * Builds the notice for a device path and derives a driver node's class and fallback ids from the
 * last part of its path, compared in lower case.
 */
#include "notice.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kvplatform/ids.h"
#include "text_util.h"

namespace kv::platform {

namespace {
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return lowerCase(slash == std::string::npos ? path : path.substr(slash + 1));
}
}  // namespace

DeviceNotice makeNotice(const std::string& path, std::optional<UsbIds> ids) {
    DeviceNotice notice;
    char marker[32] = "";
    if (ids)
        std::snprintf(marker, sizeof marker, "#vid_%04x&pid_%04x", unsigned(ids->vendorId),
                      unsigned(ids->productId));
    // A long path is shortened, never the ids.
    const size_t room = sizeof notice.name - 1 - std::strlen(marker);
    // "/dev/hidraw3" (12 characters) and an 18-character marker give 30. The path was cut to leave
    // room for the marker and the final zero, so the copy below fits the name field.
    const std::string text = path.substr(0, room) + marker;
    std::memcpy(notice.name, text.c_str(), text.size() + 1);
    // The size covers the header, the text in use and its final zero, not the whole name array.
    notice.size = static_cast<uint32_t>(offsetof(DeviceNotice, name) + text.size() + 1);
    notice.deviceType = 5;
    return notice;
}

NoticeClass driverNoticeClass(const std::string& devicePath) {
    return baseName(devicePath).rfind("kvs", 0) == 0 ? NoticeClass::DriverSerial
                                                     : NoticeClass::DriverUsb;
}

UsbIds driverNoticeIds(const std::string& devicePath) {
    const bool lyra = baseName(devicePath).find("lyra") != std::string::npos;
    return UsbIds{kVendorId, static_cast<uint16_t>(lyra ? 0x6000 : 0x3500)};
}

}  // namespace kv::platform
