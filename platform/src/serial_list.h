// The serial ports worth probing.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::platform {

struct SerialScanSource {
    std::string ttyClassDir = "/sys/class/tty";
    std::string lockDir = "/var/lock";
    std::string devDir = "/dev";
    // Other processes' open files, and the kernel command line (its console= entries).
    std::string procDir = "/proc";
    // Opens the node to see that no other process holds it; with checkType it also asks
    // the driver whether a UART stands behind the port.
    std::function<bool(const std::string& devPath, bool checkType)> nodeUsable;
};

// KV_SERIAL_PORTS when set (even empty), otherwise the system's ports.
std::optional<std::vector<std::string>> listSerialPortPaths();

// The system's ttyUSB, ttyACM and ttyS ports that have a device behind them, without the
// console and without ports another process holds; nullopt when the tty class cannot be read.
std::optional<std::vector<std::string>> scanSerialPorts(const SerialScanSource& source);

// The terminal names the system console writes to ("console" and "tty0" resolved). When the
// tty class does not tell (no or an empty console/active), the kernel command line's
// console= entries under procDir; failing those too, ttyS0.
std::set<std::string> consoleNames(const std::string& ttyClassDir,
                                   const std::string& procDir = "/proc");

// True when a lock file names a live process (or cannot be read as a pid).
bool lockFileHeld(const std::string& lockDir, const std::string& name);

// Opens /dev/<name> non-blocking: fails when the port is held or, with checkType, unknown.
bool systemNodeUsable(const std::string& devPath, bool checkType);

}  // namespace kv::platform
