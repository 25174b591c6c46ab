// Files the programs read and replace: only regular files are read (a FIFO, a device or a
// folder given as a file would block the reader or is no file at all), and a replaced file
// is never seen half written.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace kv::platform {

// Opens a regular file for binary reading without ever blocking in the open; nullptr when
// the path cannot be opened or names anything but a regular file.
std::unique_ptr<std::istream> openInputFile(const std::string& path);

// Replaces the file at `path` as a whole. What `write` puts into the stream goes into a new
// file with a unique name in the same folder (created exclusively, so never through a
// planted link), which is flushed to the disk and renamed over `path`; the folder is then
// flushed too. A file already at `path` keeps its permissions. When `write` returns false
// or anything fails, `path` is left as it was, the temporary file is removed and `error`
// (when given) says why.
bool replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                 std::string* error = nullptr);

}  // namespace kv::platform
