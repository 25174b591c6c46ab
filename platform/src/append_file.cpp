#include "kvplatform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::platform {

bool appendRecord(const std::string& path, const std::string& record, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    ssize_t written;
    do {
        written = ::write(fd, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (written < 0) {
        error = path + ": " + std::strerror(writeErrno);
        return false;
    }
    // A short write (a full disk) leaves a partial line; say so rather than retry and
    // split the record around another writer's.
    if (static_cast<size_t>(written) != record.size()) {
        error = path + ": only " + std::to_string(written) + " of " +
                std::to_string(record.size()) + " bytes written";
        return false;
    }
    if (!closed) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace kv::platform
