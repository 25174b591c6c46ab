// Exclusive use of an opened controller. Its command channel is one conversation (routing,
// the item protocol, locks), so two programs must never interleave exchanges on it: an
// opened device holds an advisory lock (flock), on the device node itself or, for devices
// without one (the simulator's sockets), on the lock file "PATH.lock" beside it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kv::platform {

class DeviceLock {
  public:
    explicit DeviceLock(int fd) : fd_(fd) {}
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    const int fd_;  // -1 when the lock could not be taken for want of a lock file
};

struct LockResult {
    std::shared_ptr<DeviceLock> lock;  // null when another program holds the device
    std::string error;                 // then why, naming the holder's pid where known
};

class DeviceLocks {
  public:
    // Every handle of one owner (a back end) on the same device shares one lock, so the
    // library's own re-opens (after a reset, re-detection, the boot loader) are never
    // locked out by the handle they replace.
    LockResult acquire(const std::string& path);

  private:
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<DeviceLock>> held_;
};

// The lock file that stands for a device without a node of its own when the device's
// folder takes no "PATH.lock" beside it.
std::string runtimeLockFile(const std::string& devicePath);

}  // namespace kv::platform
