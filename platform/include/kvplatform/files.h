// Files the programs read and replace: only regular files are read (a FIFO, a device or a
// folder given as a file would block the reader or is no file at all), and a replaced file
// is never seen half written.
#pragma once

#include <istream>
#include <memory>
#include <string>

namespace kv::platform {

// Opens a regular file for binary reading without ever blocking in the open; nullptr when
// the path cannot be opened or names anything but a regular file.
std::unique_ptr<std::istream> openInputFile(const std::string& path);

}  // namespace kv::platform
