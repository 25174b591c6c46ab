#include "kvplatform/append_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::platform {
namespace {

bool fail(std::string& error, const std::string& path, int err) {
    error = path + ": " + std::strerror(err);
    return false;
}

// Writes it all, going on after an interrupted or partial write; the bytes written.
size_t writeAll(int fd, const std::string& data, int& err) {
    size_t done = 0;
    err = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace

int openAppendFile(const std::string& path, std::string& error) {
    // Never through a planted link, never waiting for a FIFO's reader. Read access lets an
    // append see how the file ends; a file that only grants writing is appended to as it is.
    const int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0644);
    if (fd < 0) {
        error = errno == ELOOP ? path + ": a link, not a file: not written"
                               : path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file: not written";
        return -1;
    }
    return fd;
}

bool appendText(const std::string& path, const std::string& text, std::string& error) {
    const int fd = openAppendFile(path, error);
    if (fd < 0) return false;
    int err = 0;
    bool ok = writeAll(fd, text, err) == text.size() || fail(error, path, err);
    if (::close(fd) != 0 && ok) ok = fail(error, path, errno);
    return ok;
}

bool appendRecord(const std::string& path, const std::string& record, std::string& error) {
    const int fd = openAppendFile(path, error);
    if (fd < 0) return false;
    // The writers of one journal take turns: a record is checked, written and, when it could
    // not be written whole, taken back before the next writer appends.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const off_t before = ::lseek(fd, 0, SEEK_END);
    std::string out;
    // A line cut short earlier (a crash, a disk that filled) is ended before this one starts.
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n') out = "\n";
    out += record;
    int err = 0;
    const size_t written = writeAll(fd, out, err);
    bool ok = written == out.size();
    if (!ok) {
        const bool undone = before >= 0 && ::ftruncate(fd, before) == 0;
        error = path + ": only " + std::to_string(written) + " of " + std::to_string(out.size()) +
                " bytes written (" + std::strerror(err) + ")" + (undone ? ", taken back" : "");
    }
    if (::close(fd) != 0 && ok) ok = fail(error, path, errno);
    return ok;
}

}  // namespace kv::platform
