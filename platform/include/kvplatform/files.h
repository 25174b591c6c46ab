// Files the programs read, create and replace: only regular files are read (a FIFO, a device
// or a folder given as a file would block the reader or is no file at all), never more than
// their format can hold, and a created or replaced file is never seen half written nor
// reached through a link planted at its name.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace kv::platform {

enum class ReadStatus {
    Read,
    CannotOpen,  // missing, unreadable, or not a regular file
    TooLarge,    // larger than the caller's limit: nothing was read
    Failed,      // a read error
};

// Reads a whole regular file of at most maxBytes into text, without blocking in the open.
// error (when given) says why it was not read.
ReadStatus readWholeFile(const std::string& path, size_t maxBytes, std::string& text,
                         std::string* error = nullptr);

enum class CreateStatus { Created, Exists, Failed };

// Creates the file at path with this content unless something is at that name already (then
// nothing is written and Exists is given). The content goes into a temporary file in the
// same folder first (created exclusively), reaches the disk, and only then takes the name,
// without replacing anything: a full disk leaves no file, a planted link is never followed.
CreateStatus createFile(const std::string& path, const std::string& content,
                        std::string* error = nullptr);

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

// The file `name` in the user's cache folder: "$XDG_CACHE_HOME/Korvanta Utility/name", under
// ~/.cache when the variable is unset or not an absolute path.
std::string userCacheFile(const std::string& name);

}  // namespace kv::platform
