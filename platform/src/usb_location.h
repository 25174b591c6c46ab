// Where a device sits on the USB: its parent usb_device, found through udev.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct udev;
struct udev_device;

namespace kv::platform {

struct UsbIds {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

struct UsbParent {
    std::string location;  // the port path, e.g. "1-1.4"
    int portIndex = -1;    // its last port number
    std::string manufacturer;
    std::optional<UsbIds> ids;
};

// The last port number of a USB port path ("1-1.4" gives 4, "2-3" gives 3); -1 when the
// text is no port path (a root hub such as "usb1", or empty).
int portIndexFromLocation(std::string_view location);

// The ids in a HID device's sysfs path (".../0003:2C9A:3500.0001/hidraw/hidraw3").
std::optional<UsbIds> hidIdsFromDevpath(std::string_view devpath);

// Reads a 16-bit id written in hexadecimal ("2c9a", "00002C9A"); nullopt for anything else.
std::optional<uint16_t> parseHexId(std::string_view text);

// The usb_device above a udev device; nullopt when there is none.
std::optional<UsbParent> usbParentOf(udev_device* device);
// The same for a device node such as /dev/hidraw3.
std::optional<UsbParent> usbParentOfNode(udev* context, const std::string& devnode);

// Where a HID device without a USB parent sits (a controller on the I2C bus, as laptops
// attach their touch screens): the name of the HID device's parent, e.g. "i2c-ABCD0001:00",
// with port index -1. nullopt when the node is no HID device.
std::optional<UsbParent> busParentOfNode(udev* context, const std::string& devnode);

}  // namespace kv::platform
