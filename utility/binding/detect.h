// Finding and reading the controller, shared by the program's main window, qtx and the
// engines that lose the controller on the way (firmware programming, production steps).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "binding/entry_points.h"

namespace kv::binding {

// What detection and reading learn about the connected controller, beside its handle and
// its firmware information (the program keeps those two with its binding).
struct DeviceFacts {
    int type = 0;       // 1 USB HID, 2 driver (USB), 4 driver (serial), 8 COM port
    std::string model;  // model text from the finder, at most 19 characters
    int portIndex = 0;
    KVVersionRecordA versions{};
    // Derived at each refresh (deriveFlags).
    bool lyra = false;
    bool usbAttached = false;
    bool serial = false;
    // Set by every arrival or removal notice.
    bool changed = false;
    // Why the last detection found a controller it could not open (permission, busy, in
    // use by another program); empty when it found none or opened one.
    std::string openFailure;
};

// The device type as qtx and the unit records name it: "hid", "driver-usb", "driver-serial",
// "serial" or "unknown".
const char* deviceTypeName(int type);

using SleepMs = std::function<void(int ms)>;

// Closes the open device, then looks for a controller: USB HID first, then the kernel
// driver, then the first serial controller reported (opened by its path; later reports
// are ignored, and detection then waits 10 ms). A missing finder finds nothing. True when
// a device is open and its type is known; otherwise the handle is -1 or the device that
// could not be typed.
bool detectDevice(const EntryPoints& api, KVHandle& handle, DeviceFacts& facts,
                  const SleepMs& sleepMs);

// The version record and the firmware information of the open device.
bool readDevice(const EntryPoints& api, KVHandle handle, KVVersionRecordA& versions,
                KVFirmwareInfo& info);

// The Lyra-series, USB-attached and serial flags from the type and the information read.
void deriveFlags(DeviceFacts& facts, const KVFirmwareInfo& info);
bool isLyraProduct(int product);
bool isUsbAttached(int deviceType, unsigned interfaceFlags);

// Why the library's last search or open could not open the controllers it found, one
// reason per controller in the order met (each naming its path); none when unknown.
std::vector<std::string> searchFailures(const EntryPoints& api);
// The first of them: the controller the search would have used ("" when unknown).
std::string searchFailure(const EntryPoints& api);

// Closes the device when one is open; the handle becomes -1.
void closeDevice(const EntryPoints& api, KVHandle& handle);

}  // namespace kv::binding
