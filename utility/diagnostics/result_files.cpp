/*
 * Both writers share one stdio routine, and only the fopen mode they pass tells exclusive creation
 * from appending. Failures come back as text for the user in the result or the error string, built
 * from errno or the filesystem error code. The folder and the name parts have to be prepared
 * first, because the writers use the path exactly as given.
 */
#include "result_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kv::diag {
namespace {

WriteResult writeFile(const std::string& path, const std::string& content, const char* mode) {
    WriteResult r;
    r.path = path;
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
        // Mode "wbx" makes fopen refuse an existing file, which is an outcome of its own and
        // carries no error text.
        if (errno == EEXIST) {
            r.status = WriteResult::Existed;
            return r;
        }
        r.error = "cannot create " + path + ": " + std::strerror(errno);
        return r;
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // fclose can change errno, so the reason for a short write is kept first. Buffered bytes may
    // fail only at fclose, so its result counts too.
    const int err = errno;
    if (std::fclose(f) != 0 || !written) {
        r.error = "cannot write " + path + ": " + std::strerror(written ? errno : err);
        return r;
    }
    r.status = WriteResult::Written;
    return r;
}

}  // namespace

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
    // "x": an existing file is left alone, even one created a moment ago by another run.
    return writeFile(path, content, "wbx");
}

WriteResult appendToFile(const std::string& path, const std::string& content) {
    return writeFile(path, content, "ab");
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
