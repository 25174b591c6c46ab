#include "usb_location.h"

#include <libudev.h>
#include <sys/stat.h>

#include <cctype>
#include <charconv>

namespace kv::platform {

namespace {
// Empty text is refused, so a caller that passes this test has at least one digit to convert.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool allHex(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The digit check keeps out signs and a 0x prefix, and eight digits at most fit in 32 bits, so
// from_chars cannot fail here and its result is not looked at. 00002C9A gives 0x2C9A, while 12345
// is above 0xFFFF and refused.
std::optional<uint16_t> parseHex(std::string_view text) {
    if (!allHex(text) || text.size() > 8) return std::nullopt;
    unsigned long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}
}  // namespace

int portIndexFromLocation(std::string_view location) {
    // A port path is "<bus>-<port>[.<port>...]".
    const size_t dash = location.find('-');
    if (dash == std::string_view::npos || !allDigits(location.substr(0, dash))) return -1;
    // In "1-1.4" the last separator is the dot, leaving "4". In "2-3" it is the dash itself,
    // leaving "3".
    const size_t last = location.find_last_of("-.");
    const std::string_view tail = location.substr(last + 1);
    // Three digits at most keep the value within 999.
    if (!allDigits(tail) || tail.size() > 3) return -1;
    int value = 0;
    std::from_chars(tail.data(), tail.data() + tail.size(), value);
    return value;
}

std::optional<uint16_t> parseHexId(std::string_view text) {
    return parseHex(text);
}

std::optional<UsbIds> hidIdsFromDevpath(std::string_view devpath) {
    // Walk the components from the end: the HID device is named BBBB:VVVV:PPPP.NNNN.
    while (!devpath.empty()) {
        const size_t slash = devpath.find_last_of('/');
        const std::string_view part =
            slash == std::string_view::npos ? devpath : devpath.substr(slash + 1);
        // The length is 4 + 1 + 4 + 1 + 4 + 1 + 4 = 19. For 0003:2C9A:3500.0001 the vendor id
        // starts at 5 and the product id at 10. A component that does not fit is skipped and the
        // search goes on towards the root.
        if (part.size() == 19 && part[4] == ':' && part[9] == ':' && part[14] == '.' &&
            allHex(part.substr(0, 4)) && allHex(part.substr(15))) {
            auto vid = parseHex(part.substr(5, 4));
            auto pid = parseHex(part.substr(10, 4));
            if (vid && pid) return UsbIds{*vid, *pid};
        }
        if (slash == std::string_view::npos) break;
        devpath = devpath.substr(0, slash);
    }
    return std::nullopt;
}

// Missing attributes do not fail the lookup: their fields keep the defaults, and ids is set only
// when both halves can be read.
std::optional<UsbParent> usbParentOf(udev_device* device) {
    if (!device) return std::nullopt;
    // The parent belongs to the child; it is not unreferenced here.
    udev_device* parent =
        udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (!parent) return std::nullopt;
    UsbParent out;
    if (const char* name = udev_device_get_sysname(parent)) out.location = name;
    out.portIndex = portIndexFromLocation(out.location);
    if (const char* m = udev_device_get_sysattr_value(parent, "manufacturer")) out.manufacturer = m;
    const char* vid = udev_device_get_sysattr_value(parent, "idVendor");
    const char* pid = udev_device_get_sysattr_value(parent, "idProduct");
    if (vid && pid) {
        auto v = parseHexId(vid);
        auto p = parseHexId(pid);
        if (v && p) out.ids = UsbIds{*v, *p};
    }
    return out;
}

namespace {
udev_device* deviceOfNode(udev* context, const std::string& devnode) {
    struct stat st {};
    if (!context || ::stat(devnode.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return nullptr;
    return udev_device_new_from_devnum(context, 'c', st.st_rdev);
}
}  // namespace

std::optional<UsbParent> usbParentOfNode(udev* context, const std::string& devnode) {
    udev_device* device = deviceOfNode(context, devnode);
    if (!device) return std::nullopt;
    auto parent = usbParentOf(device);
    udev_device_unref(device);
    return parent;
}

std::optional<UsbParent> busParentOfNode(udev* context, const std::string& devnode) {
    udev_device* device = deviceOfNode(context, devnode);
    if (!device) return std::nullopt;
    std::optional<UsbParent> out;
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    udev_device* bus = hid ? udev_device_get_parent(hid) : nullptr;
    const char* name = bus ? udev_device_get_sysname(bus) : nullptr;
    if (name && *name) out = UsbParent{name, -1, {}, std::nullopt};
    udev_device_unref(device);
    return out;
}

}  // namespace kv::platform
