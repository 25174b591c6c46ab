#include "result_files.h"

#include <filesystem>

#include "kvplatform/files.h"

namespace kv::diag {

bool ensureFolder(const std::string& folder, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        error = "cannot create the folder " + folder + (ec ? ": " + ec.message() : "");
        return false;
    }
    return true;
}

WriteResult createNewFile(const std::string& path, const std::string& content) {
    WriteResult r;
    r.path = path;
    switch (platform::createFile(path, content, &r.error)) {
        case platform::CreateStatus::Created:
            r.status = WriteResult::Written;
            break;
        case platform::CreateStatus::Exists:
            r.status = WriteResult::Existed;
            break;
        case platform::CreateStatus::Failed:
            r.status = WriteResult::Failed;
            break;
    }
    return r;
}

WriteResult createFreeFile(const std::string& folder, const std::string& base,
                           const std::function<std::string(int)>& suffix,
                           const std::string& content) {
    WriteResult w;
    for (int k = 0; k <= kMaxFreeNumber; ++k) {
        const std::string stem = base + suffix(k);
        w = createNewFile(joinPath(folder, stem + ".csv"), content);
        if (w.status == WriteResult::Existed) continue;
        if (w.status == WriteResult::Written) w.stemPath = joinPath(folder, stem);
        return w;
    }
    w.status = WriteResult::Failed;
    w.error = "no free file name left for " + joinPath(folder, base) + ".csv";
    return w;
}

std::string nameComponent(const std::string& text) {
    std::string out = text;
    // "A/12" becomes "A_12". A NUL would otherwise end the path early at c_str().
    for (char& ch : out)
        if (ch == '/' || ch == '\0') ch = '_';
    return out;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare name, a relative path, instead of one at the root.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace kv::diag
