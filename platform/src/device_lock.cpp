#include "device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "open_error.h"
#include "open_files.h"

namespace kv::platform {

namespace {

std::string runtimeFolder() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (dir && *dir && ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    return "/tmp";
}

// FNV-1a: the same name in every process for the same device path.
uint64_t pathHash(const std::string& path) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : path) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool isDeviceNode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The holder of a lock file: the pid it wrote into it, checked against the processes that
// have the file open (a holder that has just taken the lock may not have written it yet).
std::vector<pid_t> lockHolder(int fd, const std::string& file) {
    const std::vector<pid_t> open = otherProcessesHolding(file);
    // Read after the scan: by then a holder has written its pid.
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const long written = n > 0 ? std::strtol(buffer, nullptr, 10) : 0;
    for (pid_t pid : open)
        if (pid == written) return {pid};
    if (!open.empty()) return open;
    if (written > 0) return {static_cast<pid_t>(written)};
    return {};
}

LockResult lockNode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A node that opened for the device but not for the lock still gets used.
    if (fd < 0) return {std::make_shared<DeviceLock>(-1), {}};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {std::make_shared<DeviceLock>(fd), {}};
    ::close(fd);
    return {nullptr, inUseText(path, otherProcessesHolding(path))};
}

// The lock file opened for writing where it can be, else for reading (a lock needs no more).
int openLockFile(const std::string& file, bool& writable) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    writable = fd >= 0;
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

LockResult lockFile(const std::string& devicePath) {
    // Beside the device, where every program that reaches it finds the same file whatever
    // its runtime folder; in the runtime folder when the device's folder is not writable.
    std::string file = devicePath + ".lock";
    bool writable = false;
    int fd = openLockFile(file, writable);
    if (fd < 0) {
        file = runtimeLockFile(devicePath);
        fd = openLockFile(file, writable);
    }
    // Without a usable runtime folder the device is used as before, unlocked.
    if (fd < 0) return {std::make_shared<DeviceLock>(-1), {}};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        auto pids = lockHolder(fd, file);
        ::close(fd);
        return {nullptr, inUseText(devicePath, pids)};
    }
    if (writable) {
        // Fixed width over the last holder's pid: the file is never seen empty.
        char pid[16];
        const int n = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
        (void)!::pwrite(fd, pid, static_cast<size_t>(n), 0);
    }
    return {std::make_shared<DeviceLock>(fd), {}};
}

}  // namespace

DeviceLock::~DeviceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

std::string runtimeLockFile(const std::string& devicePath) {
    std::string name;
    const size_t slash = devicePath.rfind('/');
    for (char c : devicePath.substr(slash == std::string::npos ? 0 : slash + 1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        name += plain ? c : '_';
        if (name.size() >= 64) break;
    }
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(pathHash(devicePath)));
    return runtimeFolder() + "/kv-device-" + name + "-" + hash + ".lock";
}

LockResult DeviceLocks::acquire(const std::string& path) {
    std::lock_guard guard(mutex_);
    auto it = held_.find(path);
    if (it != held_.end()) {
        if (auto shared = it->second.lock()) return {shared, {}};
        held_.erase(it);
    }
    LockResult result = isDeviceNode(path) ? lockNode(path) : lockFile(path);
    if (result.lock) held_[path] = result.lock;
    return result;
}

}  // namespace kv::platform
