// Device-change notices as the back end hands them to the registered sinks.
#pragma once

#include <optional>
#include <string>

#include "kvplatform/backend.h"
#include "usb_location.h"

namespace kv::platform {

struct PendingNotice {
    NoticeClass cls = NoticeClass::Hid;
    int event = kEventArrival;
    DeviceNotice notice;
};

// A notice whose name holds the device path and, when known, "vid_%04x&pid_%04x":
// "/dev/hidraw3#vid_2c9a&pid_3500".
DeviceNotice makeNotice(const std::string& path, std::optional<UsbIds> ids);

// Driver nodes: /dev/kvu* are USB-attached controllers, /dev/kvs* serially attached ones.
NoticeClass driverNoticeClass(const std::string& devicePath);
// The ids a driver node's notice carries when its USB parent gives none: the vendor id
// and the series' first product id (0x3500 standard, 0x6000 Lyra; the hexadecimal digits
// of a USB product id read as the decimal product number).
UsbIds driverNoticeIds(const std::string& devicePath);

}  // namespace kv::platform
