// A clock whose sleeps take no real time: sleepMs advances the virtual time at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "kvplatform/backend.h"

namespace kvsim {

class VirtualClock final : public kv::platform::Clock {
  public:
    explicit VirtualClock(uint64_t startMs = 1000) : now_(startMs) {}
    void sleepMs(int ms) override {
        if (ms <= 0) return;
        now_ += static_cast<uint64_t>(ms);
        slept_ += static_cast<uint64_t>(ms);
    }
    uint64_t nowMs() override { return now_; }
    void advance(uint64_t ms) { now_ += ms; }
    // The sum of every sleepMs so far.
    uint64_t sleptMs() const { return slept_; }

  private:
    std::atomic<uint64_t> now_;
    std::atomic<uint64_t> slept_{0};
};

}  // namespace kvsim
