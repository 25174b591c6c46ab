// Why a device could not be opened, in the words a user acts on.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kv::platform {

// Empty for a device that is simply not there; otherwise the system's reason and the path.
inline std::string openErrorText(const std::string& path, int error) {
    switch (error) {
        case 0:
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return {};
        case EACCES:
        case EPERM:
            return "permission denied on " + path + " (see README: udev rule)";
        case EBUSY:
            return "device busy on " + path;
        default:
            return std::string(std::strerror(error)) + " on " + path;
    }
}

// A device another program holds, naming the first holder found.
inline std::string inUseText(const std::string& path, const std::vector<pid_t>& holders) {
    std::string text = path + " is in use by another program";
    if (!holders.empty()) text += " (pid " + std::to_string(holders.front()) + ")";
    return text;
}

}  // namespace kv::platform
