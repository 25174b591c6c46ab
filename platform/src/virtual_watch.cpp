/*
 * Turns the coming and going of socket files into arrival and removal notices. Folder events from
 * inotify report removals directly, while refresh compares each socket file with the announced
 * flag of its entry and finds the rest. An arrival is announced only after the server has sent its
 * hello, which the entry keeps for the later removal notice. Folders that cannot be watched wait
 * in unwatched_ and are tried again on each event or tick, which is why pollTimeoutMs then asks
 * for a short sleep.
 */
#include "virtual_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kv::platform {

namespace {

constexpr int kRetryMs = 100;
constexpr int kHelloMs = 200;
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Any stat failure counts as absent, and so does a file of another type under that name.
bool socketExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

VirtualWatch::VirtualWatch(const std::vector<std::string>& socketPaths) {
    for (const auto& path : socketPaths) {
        Entry entry;
        entry.path = path;
        const size_t slash = path.find_last_of('/');
        // "/run/a.sock" gives folder "/run" and name "a.sock"; "/a.sock" gives "/", and a bare
        // "a.sock" gives ".".
        entry.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
        unwatched_.insert(entry.folder);
        entries_.push_back(std::move(entry));
    }
    if (!entries_.empty()) inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Watching starts before the first look at the files, so a socket created in between is still
    // caught by an event.
    watchFolders();
    std::vector<PendingNotice> ignored;
    refresh(false, ignored);
}

VirtualWatch::~VirtualWatch() {
    if (inotify_ >= 0) ::close(inotify_);
}

void VirtualWatch::watchFolders() {
    if (inotify_ < 0) return;
    for (auto it = unwatched_.begin(); it != unwatched_.end();) {
        // A folder that fails, for instance because it does not exist yet, stays in unwatched_ for
        // the next attempt.
        const int wd = ::inotify_add_watch(inotify_, it->c_str(), kFolderEvents);
        if (wd < 0) {
            ++it;
            continue;
        }
        watches_[wd] = *it;
        it = unwatched_.erase(it);
    }
}

int VirtualWatch::pollTimeoutMs() const {
    // Without inotify at all, every socket is looked at by polling.
    if (!unwatched_.empty() || (inotify_ < 0 && !entries_.empty())) return kRetryMs;
    for (const auto& e : entries_)
        if (e.waiting) return kRetryMs;
    // -1 lets poll sleep without limit: all folders are watched and no server's answer is
    // outstanding.
    return -1;
}

PendingNotice VirtualWatch::noticeFor(const Entry& entry, int event) {
    PendingNotice out;
    out.event = event;
    std::optional<UsbIds> ids;
    if (entry.hello.kind == "driver") {
        out.cls = driverNoticeClass(entry.hello.path);
        // Ids from the hello take precedence; the device path is consulted only without them.
        ids = entry.hello.hasIds ? UsbIds{entry.hello.vendorId, entry.hello.productId}
                                 : driverNoticeIds(entry.hello.path);
    } else {
        out.cls = NoticeClass::Hid;
        if (entry.hello.hasIds) ids = UsbIds{entry.hello.vendorId, entry.hello.productId};
    }
    out.notice = makeNotice(entry.path, ids);
    return out;
}

void VirtualWatch::refresh(bool announce, std::vector<PendingNotice>& out) {
    for (auto& e : entries_) {
        const bool exists = socketExists(e.path);
        if (exists && !e.announced) {
            // The file appears at bind(), a moment before the server listens: a device is
            // there once it says hello.
            auto session = vdev::openSession(e.path, kHelloMs);
            // A silent server can hold this loop for about kHelloMs; its entry is then marked for
            // another try.
            e.waiting = !session;
            if (session) {
                e.hello = session->hello;
                e.announced = true;
                if (announce) out.push_back(noticeFor(e, kEventArrival));
            }
        } else if (!exists) {
            e.waiting = false;
            if (e.announced) {
                e.announced = false;
                // Uses the stored hello, since the server can no longer be asked.
                out.push_back(noticeFor(e, kEventRemoval));
            }
        }
    }
}

std::vector<PendingNotice> VirtualWatch::handleEvents() {
    std::vector<PendingNotice> out;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Records vary in length with the name, and the offset moves on before any continue
            // below can skip it.
            offset += sizeof(inotify_event) + event->len;
            auto watch = watches_.find(event->wd);
            // Also drops the IN_IGNORED that follows inotify_rm_watch, as the descriptor is
            // already gone from the map.
            if (watch == watches_.end()) continue;
            // A copy, because erasing the map entry would leave a reference dangling.
            const std::string folder = watch->second;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The folder itself went away: watch it again once it is back.
                if (!(event->mask & IN_IGNORED)) ::inotify_rm_watch(inotify_, event->wd);
                watches_.erase(watch);
                unwatched_.insert(folder);
                continue;
            }
            // Creations need no handling here; the refresh after the loop finds them.
            if (!(event->mask & (IN_DELETE | IN_MOVED_FROM)) || event->len == 0) continue;
            // A removal and a quick re-creation are two notices, even when the file is
            // back by the time this runs.
            for (auto& e : entries_) {
                if (e.folder == folder && e.name == event->name && e.announced) {
                    // Clearing the flag makes that refresh ask for a new hello, so the arrival
                    // follows the removal in out.
                    e.announced = false;
                    out.push_back(noticeFor(e, kEventRemoval));
                }
            }
        }
    }
    // Folders come before files here too: sockets already inside a folder that came back raise no
    // event, and only refresh sees them.
    watchFolders();
    refresh(true, out);
    return out;
}

std::vector<PendingNotice> VirtualWatch::tick() {
    std::vector<PendingNotice> out;
    watchFolders();
    refresh(true, out);
    return out;
}

}  // namespace kv::platform
