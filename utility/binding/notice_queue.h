// Device-change notices for a program without windows: the library delivers them from its
// notice thread, the queue keeps them, and the program's loop takes them on its own thread,
// classified by KVDeviceChange.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "binding/entry_points.h"

namespace kv::binding {

enum class DeviceChange { Removal, Arrival };

// A copy of a notice header (a 32-bit size, then the rest) for use after the library's
// delivery returns; empty when its size is not one of ours.
std::vector<uint8_t> copyNoticeHeader(const void* header);

class NoticeQueue {
  public:
    explicit NoticeQueue(const EntryPoints& api) : api_(api) {}
    ~NoticeQueue() { unregister(); }
    NoticeQueue(const NoticeQueue&) = delete;
    NoticeQueue& operator=(const NoticeQueue&) = delete;

    // RegisterNotify with this queue as the target.
    bool registerNotices();
    void unregister();

    // The notices of our controllers that arrived since the last call, oldest first.
    std::vector<DeviceChange> take();

  private:
    struct Raw {
        int event;
        std::vector<uint8_t> header;
    };
    static void deliver(void* context, int event, const void* header);

    const EntryPoints& api_;
    std::mutex mutex_;
    std::vector<Raw> pending_;
    uintptr_t handles_[3] = {};
    bool registered_ = false;
};

}  // namespace kv::binding
