// A stop request that a thread can wait on, like a manual-reset event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kv::notify {

class StopSignal {
  public:
    void set() {
        {
            std::lock_guard guard(lock_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void reset() {
        std::lock_guard guard(lock_);
        set_ = false;
    }
    bool isSet() {
        std::lock_guard guard(lock_);
        return set_;
    }
    // True when the signal is (or becomes) set within ms.
    bool waitFor(int ms) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return set_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace kv::notify
