// Collects what the touch callbacks receive, from whichever thread they run on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kv_standard.h"

namespace kvtest {

struct TouchEvent {
    int event;
    uint16_t x, y;
    KVHandle device;
    bool operator==(const TouchEvent&) const = default;
};

// Callbacks are plain function pointers with no user argument, so the static functions reach the
// list through one shared instance. It outlives each test, which is why a test has to call clear()
// before it counts events.
class TouchCollector {
  public:
    static TouchCollector& instance() {
        static TouchCollector c;
        return c;
    }
    static int basic(int event, uint16_t x, uint16_t y) {
        // The basic callback receives no handle, so -2 fills the field. That keeps it apart from
        // the -1 that the extended callback gets for a screen that is no open device.
        instance().add({event, x, y, -2});
        return 1;
    }
    static int extended(int event, uint16_t x, uint16_t y, KVHandle device) {
        instance().add({event, x, y, device});
        return 1;
    }

    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
    }
    // Waits (in real time) until at least n events arrived; returns what arrived.
    std::vector<TouchEvent> waitFor(size_t n, int timeoutMs = 5000) {
        std::unique_lock guard(lock_);
        // On timeout this returns too, so the result can hold fewer than n events, or more if
        // several came at once.
        arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                          [&] { return events_.size() >= n; });
        return events_;
    }
    std::vector<TouchEvent> events() {
        std::lock_guard guard(lock_);
        return events_;
    }

  private:
    void add(const TouchEvent& e) {
        {
            std::lock_guard guard(lock_);
            events_.push_back(e);
        }
        // Notified after the inner block has released the lock, so a woken waiter can take it at
        // once.
        arrived_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<TouchEvent> events_;
};

}  // namespace kvtest
