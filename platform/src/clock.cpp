/*
 * Waits and time readings from the standard library behind one shared Clock; the readings come
 * from a steady clock, so only differences between them mean anything.
 */
#include <chrono>
#include <thread>

#include "kvplatform/backend.h"

namespace kv::platform {
namespace {
class SystemClock final : public Clock {
public:
    void sleepMs(int ms) override {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    uint64_t nowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};
}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}
}  // namespace kv::platform
