/*
 * Listens to udev for devices coming and going and turns each relevant event into a notice with
 * its path and, where they can be found, its USB ids. The caller waits on the descriptor and then
 * asks for one event at a time. Where the ids come from depends on the subsystem and on whether
 * the device is still present, because a removed device can no longer be looked up through its
 * parent.
 */
#include "udev_watch.h"

#include <libudev.h>

#include <cstring>
#include <string>

namespace kv::platform {

namespace {

// The tty subsystem also covers consoles and pseudo terminals. A search pinned to position 0 is a
// prefix test: ttyUSB0 passes, tty1 does not.
bool isSerialName(const std::string& name) {
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// Reads properties carried by the event itself, so it can work for a removal as well. Both ids
// must be present and readable, since half a pair is no use.
std::optional<UsbIds> idsFromProperties(udev_device* device) {
    const char* vid = udev_device_get_property_value(device, "ID_VENDOR_ID");
    const char* pid = udev_device_get_property_value(device, "ID_MODEL_ID");
    if (!vid || !pid) return std::nullopt;
    auto v = parseHexId(vid);
    auto p = parseHexId(pid);
    if (!v || !p) return std::nullopt;
    return UsbIds{*v, *p};
}

std::optional<UsbIds> idsFromUsbParent(udev_device* device) {
    auto parent = usbParentOf(device);
    return parent ? parent->ids : std::nullopt;
}

}  // namespace

// Either both handles end up in the object or both are released here, so an existing UdevWatch
// holds two valid ones.
std::unique_ptr<UdevWatch> UdevWatch::open() {
    udev* context = udev_new();
    if (!context) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    // The "udev" source delivers events after the rules have run, when properties such as
    // ID_VENDOR_ID are set. The filters are added before receiving is enabled so that they apply
    // from the first event.
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "kvdriver", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::unique_ptr<UdevWatch>(new UdevWatch(context, monitor));
}

UdevWatch::~UdevWatch() {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
}

int UdevWatch::fd() const {
    return udev_monitor_get_fd(monitor_);
}

// Takes one event off the monitor. An empty result can also mean that an event was dropped as
// uninteresting, so it does not prove that the queue is empty.
std::optional<PendingNotice> UdevWatch::receive() {
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) return std::nullopt;
    std::optional<PendingNotice> out;
    const char* action = udev_device_get_action(device);
    const char* subsystem = udev_device_get_subsystem(device);
    const char* node = udev_device_get_devnode(device);
    const char* sysname = udev_device_get_sysname(device);
    const bool add = action && std::strcmp(action, "add") == 0;
    const bool remove = action && std::strcmp(action, "remove") == 0;
    // Other actions, such as change or bind, and devices without a node produce no notice.
    if ((add || remove) && subsystem && node) {
        const std::string path = node;
        const std::string sub = subsystem;
        PendingNotice notice;
        notice.event = add ? kEventArrival : kEventRemoval;
        std::optional<UsbIds> ids;
        bool wanted = true;
        if (sub == "hidraw") {
            // The ids are part of the sysfs path, which a removal still carries.
            notice.cls = NoticeClass::Hid;
            const char* devpath = udev_device_get_devpath(device);
            if (devpath) ids = hidIdsFromDevpath(devpath);
        } else if (sub == "tty") {
            notice.cls = NoticeClass::DriverSerial;
            wanted = sysname && isSerialName(sysname);
            ids = idsFromProperties(device);
            // The parent is looked up for arrivals alone, since after a removal its sysfs entry
            // may be gone.
            if (!ids && add) ids = idsFromUsbParent(device);
        } else {
            notice.cls = driverNoticeClass(path);
            ids = idsFromProperties(device);
            if (!ids && add) ids = idsFromUsbParent(device);
            // The last resort is the node's path, which is at hand for a removal too.
            if (!ids) ids = driverNoticeIds(path);
        }
        if (wanted) {
            notice.notice = makeNotice(path, ids);
            out = notice;
        }
    }
    // The strings read above belong to the device, so it is released after the notice has been
    // built.
    udev_device_unref(device);
    return out;
}

}  // namespace kv::platform
