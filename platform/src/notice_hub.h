// The registered notice sinks and the thread that feeds them.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kvplatform/backend.h"
#include "notice.h"

namespace kv::platform {

class UdevWatch;
class VirtualWatch;

// The thread runs while at least one sink is registered. Once remove() returns, the sink is
// not running and is never called again. Sinks may add and remove registrations; they must
// not destroy the hub.
class NoticeHub {
  public:
    NoticeHub();
    ~NoticeHub();
    NoticeHub(const NoticeHub&) = delete;
    NoticeHub& operator=(const NoticeHub&) = delete;

    uintptr_t add(NoticeClass cls, NoticeSink sink);
    void remove(uintptr_t token);

  private:
    struct Registration {
        NoticeClass cls;
        std::shared_ptr<NoticeSink> sink;
    };

    bool startLocked();
    void stopThread();
    void run();
    void deliver(const std::vector<PendingNotice>& notices);
    bool onNoticeThread() const;

    // Serialises starting and stopping the thread; sinks (on the thread) never take it.
    std::mutex lifecycleMutex_;
    std::mutex mutex_;  // sinks_ and running_
    std::map<uintptr_t, Registration> sinks_;
    uintptr_t nextToken_ = 1;
    bool running_ = false;
    std::mutex deliveryMutex_;  // held while sinks are called
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> stopping_{false};
    // Used by the thread only while it runs.
    int wakeFd_ = -1;
    std::unique_ptr<UdevWatch> udev_;
    std::unique_ptr<VirtualWatch> virtual_;
};

}  // namespace kv::platform
