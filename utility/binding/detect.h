// Finding and reading the controller, shared by the program's main window, qtx and the
// engines that lose the controller on the way (firmware programming, production steps).
#pragma once

#include <functional>
#include <string>

#include "binding/entry_points.h"

namespace kv::binding {

// What a program knows about the connected controller.
struct DeviceSession {
    KVHandle handle = KV_NO_DEVICE;
    int type = 0;       // 1 USB HID, 2 driver (USB), 4 driver (serial), 8 COM port
    std::string model;  // model text from the finder, at most 19 characters
    int portIndex = 0;
    KVVersionRecordA versions{};
    KVFirmwareInfo info{};
    // Derived at each refresh (deriveFlags).
    bool lyra = false;
    bool usbAttached = false;
    bool serial = false;
    // Set by every arrival or removal notice.
    bool changed = false;
};

using SleepMs = std::function<void(int ms)>;

// Closes the open device, then looks for a controller: USB HID first, then the kernel
// driver, then the first serial controller (opened by its path, after which detection
// waits 10 ms). True when a device is open and its type is known; otherwise the handle
// is -1 or the device that could not be typed.
bool detectDevice(const EntryPoints& api, DeviceSession& session, const SleepMs& sleepMs);

// The version record and the firmware information of the open device.
bool readDevice(const EntryPoints& api, DeviceSession& session);

// The Lyra-series, USB-attached and serial flags from the type and the information read.
void deriveFlags(DeviceSession& session);

// Closes the device when one is open; the handle becomes -1.
void closeDevice(const EntryPoints& api, DeviceSession& session);

}  // namespace kv::binding
