// Writing the diagnostic result files: folders created on demand, and result files that
// never replace another: each takes the first free name of its stem, and reaches its name
// only once it is complete.
#pragma once

#include <functional>
#include <string>

namespace kv::diag {

struct WriteResult {
    enum Status { Written, Existed, Failed };
    Status status = Failed;
    std::string path;
    std::string stemPath;  // path without ".csv", for the pictures beside it (when written)
    std::string error;     // why it failed, for the user
    bool ok() const { return status != Failed; }
};

// Creates the folder (and its parents) when missing; false with the reason otherwise.
bool ensureFolder(const std::string& folder, std::string& error);

// Creates path with this content unless something is at that name already (then nothing is
// written).
WriteResult createNewFile(const std::string& path, const std::string& content);

// Creates folder + base + suffix(k) + ".csv" for the first k = 0, 1, 2 ... whose name is
// free.
inline constexpr int kMaxFreeNumber = 9999;
WriteResult createFreeFile(const std::string& folder, const std::string& base,
                           const std::function<std::string(int)>& suffix,
                           const std::string& content);

// A text that goes into a file name (batch number, model text), with the path separators
// in it made harmless.
std::string nameComponent(const std::string& text);

// folder + "/" + name, keeping a folder given with its separator.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace kv::diag
