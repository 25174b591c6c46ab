/*
 * Feeds registered sinks from one background thread that polls udev, the virtual devices and a
 * wake-up descriptor. The first add() starts the thread, and removing the last sink from another
 * thread stops it. Locks are taken in the order lifecycleMutex_, then mutex_; sinks run under
 * deliveryMutex_ alone, so they can call add() and remove() themselves. Code on the notice thread
 * skips lifecycleMutex_, because a stopping thread holds it while joining.
 */
#include "notice_hub.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "udev_watch.h"
#include "virtual_device.h"
#include "virtual_watch.h"

namespace kv::platform {

NoticeHub::NoticeHub() = default;

NoticeHub::~NoticeHub() {
    std::lock_guard life(lifecycleMutex_);
    {
        // The sinks go first: stopThread() starts a new thread if it still finds one registered.
        std::lock_guard lock(mutex_);
        sinks_.clear();
    }
    stopThread();
}

bool NoticeHub::onNoticeThread() const {
    return threadId_.load() == std::this_thread::get_id();
}

uintptr_t NoticeHub::add(NoticeClass cls, NoticeSink sink) {
    if (!sink) return 0;
    std::unique_lock life(lifecycleMutex_, std::defer_lock);
    if (!onNoticeThread()) life.lock();
    std::lock_guard lock(mutex_);
    // While a stop is in progress running_ is still true, so a sink that registers another only
    // stores it here, and stopThread() restarts the thread afterwards.
    if (!running_ && !startLocked()) return 0;
    const uintptr_t token = nextToken_++;
    sinks_[token] = Registration{cls, std::make_shared<NoticeSink>(std::move(sink))};
    return token;
}

void NoticeHub::remove(uintptr_t token) {
    const bool fromSink = onNoticeThread();
    std::unique_lock life(lifecycleMutex_, std::defer_lock);
    if (!fromSink) life.lock();
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        if (!sinks_.erase(token)) return;
        empty = sinks_.empty();
    }
    if (fromSink) return;  // the thread cannot stop itself; it idles until the next change
    if (empty) {
        stopThread();
        return;
    }
    // Wait for a delivery that may have picked up the sink before it was removed.
    std::lock_guard wait(deliveryMutex_);
}

// Needs mutex_ held. A failed eventfd returns before anything else is set up, so a later add() can
// try again.
bool NoticeHub::startLocked() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return false;
    udev_ = UdevWatch::open();
    // The sockets' state is taken now, so that a change right after registering counts.
    virtual_ = std::make_unique<VirtualWatch>(virtualDevicePaths());
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    running_ = true;
    return true;
}

// Call with lifecycleMutex_ held but not mutex_: the thread may need mutex_ to finish its
// delivery, and the join would then wait forever.
void NoticeHub::stopThread() {
    if (!thread_.joinable() || onNoticeThread()) return;
    // The flag is set before the write, so that the thread finds it set when poll wakes.
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    // The watches and the descriptor are released only after the join, since run() uses them
    // without a lock.
    udev_.reset();
    virtual_.reset();
    ::close(wakeFd_);
    wakeFd_ = -1;
    std::lock_guard lock(mutex_);
    running_ = false;
    // A sink may have registered another sink while the thread was stopping.
    if (!sinks_.empty()) startLocked();
}

void NoticeHub::run() {
    threadId_ = std::this_thread::get_id();
    while (!stopping_) {
        // Entry 0 is the wake-up descriptor, which carries no notices; the loop over the results
        // therefore starts at 1.
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
        if (udev_) fds.push_back({udev_->fd(), POLLIN, 0});
        if (virtual_->fd() >= 0) fds.push_back({virtual_->fd(), POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), virtual_->pollTimeoutMs());
        if (stopping_) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        std::vector<PendingNotice> notices;
        if (ready == 0) notices = virtual_->tick();
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            if (udev_ && fds[i].fd == udev_->fd()) {
                // One event per wake-up; poll reports the rest at once.
                if (auto notice = udev_->receive()) notices.push_back(*notice);
            } else {
                auto more = virtual_->handleEvents();
                notices.insert(notices.end(), more.begin(), more.end());
            }
        }
        deliver(notices);
    }
    threadId_ = std::thread::id();
}

// Targets are collected under mutex_ but called without it. The copied shared_ptr keeps a sink's
// function alive even when it removes itself during its own call.
void NoticeHub::deliver(const std::vector<PendingNotice>& notices) {
    if (notices.empty()) return;
    std::lock_guard delivering(deliveryMutex_);
    for (const auto& notice : notices) {
        std::vector<std::pair<uintptr_t, std::shared_ptr<NoticeSink>>> targets;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [token, registration] : sinks_)
                if (registration.cls == notice.cls) targets.emplace_back(token, registration.sink);
        }
        for (const auto& [token, sink] : targets) {
            {
                // A sink called before may have removed this one.
                std::lock_guard lock(mutex_);
                if (!sinks_.count(token)) continue;
            }
            (*sink)(notice.event, notice.notice);
        }
    }
}

}  // namespace kv::platform
