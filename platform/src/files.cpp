#include "kvplatform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write,
                 std::string* error) {
    const std::string folder = folderOf(path);
    const size_t slash = path.rfind('/');
    std::string temporary =
        folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    // mkstemp creates with O_EXCL: an existing name, a link included, is never opened.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failWith(error, "cannot create a file in " + folder);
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
            *error = "cannot write " + temporary;
        }
    }  // the buffer closes the descriptor
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failWith(error, "cannot replace " + path);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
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

}  // namespace kv::platform
