#include "kvplatform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ext/stdio_filebuf.h>

namespace kv::platform {

namespace {

// An input stream over a descriptor it owns.
class DescriptorStream final : public std::istream {
  public:
    explicit DescriptorStream(int fd)
        : std::istream(nullptr), buffer_(fd, std::ios::in | std::ios::binary) {
        rdbuf(&buffer_);
    }

  private:
    __gnu_cxx::stdio_filebuf<char> buffer_;  // closes the descriptor
};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text + ": " + std::strerror(errno);
    return false;
}

// The mode a new file gets: the one of the file it replaces, else what the umask leaves.
mode_t modeFor(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes a new file with a unique name beside path and flushes it to the disk; its name, or
// "" when it could not be written (then it is gone again).
std::string writeTemporary(const std::string& path, const std::function<bool(std::ostream&)>& write,
                           std::string* error) {
    const std::string folder = folderOf(path);
    const size_t slash = path.rfind('/');
    std::string temporary =
        folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    // mkstemp creates with O_EXCL: an existing name, a link included, is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        failWith(error, "cannot create a file in " + folder);
        return "";
    }
    bool ok = ::fchmod(fd, modeFor(path)) == 0;
    {
        __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::out | std::ios::binary);
        std::ostream out(&buffer);
        ok = ok && write(out);
        out.flush();
        ok = ok && out.good();
        if (ok && ::fsync(fd) != 0) {
            failWith(error, "cannot write " + temporary);
            ok = false;
        } else if (!ok && error && error->empty()) {
            *error = "cannot write " + temporary + " (the disk may be full)";
        }
    }  // the buffer closes the descriptor
    if (!ok) {
        ::unlink(temporary.c_str());
        return "";
    }
    return temporary;
}

// The rename itself reaches the disk with the folder.
void syncFolder(const std::string& path) {
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// Gives the temporary file the name unless the name is taken. File systems without an
// exchange-free rename get a hard link, which fails on a taken name too.
CreateStatus takeName(const std::string& temporary, const std::string& path, std::string* error) {
    int result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        result = ::link(temporary.c_str(), path.c_str());
        const int linkErrno = errno;
        ::unlink(temporary.c_str());
        errno = linkErrno;
    }
    if (result == 0) return CreateStatus::Created;
    const bool exists = errno == EEXIST;
    if (!exists) failWith(error, "cannot create " + path);
    ::unlink(temporary.c_str());
    return exists ? CreateStatus::Exists : CreateStatus::Failed;
}

}  // namespace

bool replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                 std::string* error) {
    const std::string temporary = writeTemporary(path, write, error);
    if (temporary.empty()) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        failWith(error, "cannot replace " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(path);
    return true;
}

CreateStatus createFile(const std::string& path, const std::string& content, std::string* error) {
    // A taken name is known before anything is written.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return CreateStatus::Exists;
    const std::string temporary = writeTemporary(
        path,
        [&](std::ostream& out) {
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            return static_cast<bool>(out);
        },
        error);
    if (temporary.empty()) return CreateStatus::Failed;
    const CreateStatus status = takeName(temporary, path, error);
    if (status == CreateStatus::Created) syncFolder(path);
    return status;
}

ReadStatus readWholeFile(const std::string& path, size_t maxBytes, std::string& text,
                         std::string* error) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        failWith(error, "cannot open " + path);
        return ReadStatus::CannotOpen;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a regular file";
        ::close(fd);
        return ReadStatus::CannotOpen;
    }
    const auto tooLarge = [&] {
        if (error)
            *error = path + " is larger than " + std::to_string(maxBytes) + " bytes: not read";
        ::close(fd);
        text.clear();
        return ReadStatus::TooLarge;
    };
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();
    // The size may grow while it is read: never more than the limit and one byte.
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failWith(error, "cannot read " + path);
            ::close(fd);
            text.clear();
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > maxBytes) return tooLarge();
    }
    ::close(fd);
    return ReadStatus::Read;
}

std::unique_ptr<std::istream> openInputFile(const std::string& path) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<DescriptorStream>(fd);
}

std::string userCacheFile(const std::string& name) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string folder;
    if (cache && *cache == '/') {
        folder = cache;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/.cache";
    }
    return folder + "/Korvanta Utility/" + name;
}

}  // namespace kv::platform
