// Writing the diagnostic result files: folders created on demand, the open/short result
// file that is never overwritten, and the numbered noise files.
#pragma once

#include <string>

namespace kv::diag {

struct WriteResult {
    enum Status { Written, Existed, Failed };
    Status status = Failed;
    std::string path;
    std::string error;  // why it failed, for the user
    bool ok() const { return status != Failed; }
};

// Creates the folder (and its parents) when missing; false with the reason otherwise.
bool ensureFolder(const std::string& folder, std::string& error);

// Creates path with this content unless it exists already (then nothing is written).
WriteResult createNewFile(const std::string& path, const std::string& content);

// Appends content to path, creating it when missing.
WriteResult appendToFile(const std::string& path, const std::string& content);

// A text that goes into a file name (batch number, model text), with the path separators
// in it made harmless.
std::string nameComponent(const std::string& text);

// folder + "/" + name, keeping a folder given with its separator.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace kv::diag
