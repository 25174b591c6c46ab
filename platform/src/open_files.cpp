/*
 * Finds the processes that hold a file by comparing the stat result of the path with that of each
 * readable descriptor under the proc root.
 */
#include "open_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace kv::platform {

namespace {

struct DirCloser {
    void operator()(DIR* d) const {
        if (d) ::closedir(d);
    }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Device nodes are compared by the device they stand for, so two nodes with different inodes but
// the same type and device number count as one file.
bool sameFile(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode))
        return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A directory entry made of digits only: a process id.
pid_t pidOf(const char* name) {
    // "self" and "12a" leave text after the number and "0" is not positive, so all three give -1.
    if (!*name) return -1;
    char* end = nullptr;
    const long value = std::strtol(name, &end, 10);
    return (*end || value <= 0) ? -1 : static_cast<pid_t>(value);
}

}  // namespace

std::vector<pid_t> otherProcessesHolding(const std::string& path, const std::string& procRoot) {
    std::vector<pid_t> holders;
    struct stat target {};
    // A path that cannot be examined gives the same empty list as a file nobody holds.
    if (::stat(path.c_str(), &target) != 0) return holders;
    DirPtr proc(::opendir(procRoot.c_str()));
    if (!proc) return holders;
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(proc.get())) {
        const pid_t pid = pidOf(entry->d_name);
        if (pid < 0 || pid == self) continue;
        const std::string fdDir = procRoot + "/" + entry->d_name + "/fd";
        DirPtr fds(::opendir(fdDir.c_str()));
        // The process may have ended since it was listed, or its descriptors may be closed to this
        // user.
        if (!fds) continue;
        while (dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.') continue;
            struct stat open {};
            // stat follows the descriptor's link to the open file itself.
            if (::stat((fdDir + "/" + fd->d_name).c_str(), &open) == 0 && sameFile(open, target)) {
                holders.push_back(pid);
                // One match is enough; going on would list a process once per descriptor.
                break;
            }
        }
    }
    return holders;
}

}  // namespace kv::platform
