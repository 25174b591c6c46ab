// Which other processes hold a file open, read from /proc (an injectable root for tests).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::platform {

// The processes other than this one with a descriptor open on the file at `path` (the
// same device number for device nodes, else the same inode). Processes whose descriptors
// cannot be read are skipped.
std::vector<pid_t> otherProcessesHolding(const std::string& path,
                                         const std::string& procRoot = "/proc");

}  // namespace kv::platform
