/*
 * Records each array handed out, with its capacity, in one map behind a mutex. Release and
 * capacity go by that map, so foreign pointers are neither freed nor read. Arrays still listed are
 * freed with the static pool.
 */
#include "diagnostics/array_pool.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace kv::diag {
namespace {

class Pool {
  public:
    ~Pool() {
        for (auto& [array, count] : live_) std::free(array);
    }
    int16_t* allocate(int count) {
        // A count of 0 or less still allocates one value, so null means failure alone; the
        // recorded capacity is then 0.
        const size_t n = count > 0 ? static_cast<size_t>(count) : 1;
        auto* array = static_cast<int16_t*>(std::calloc(n, sizeof(int16_t)));
        if (!array) return nullptr;
        std::lock_guard guard(lock_);
        live_[array] = count > 0 ? count : 0;
        return array;
    }
    void release(int16_t* array) {
        std::lock_guard guard(lock_);
        // erase returns 0 for an unknown or already released pointer, which skips the free.
        if (live_.erase(array)) std::free(array);
    }
    int capacity(const int16_t* array) {
        std::lock_guard guard(lock_);
        auto it = live_.find(const_cast<int16_t*>(array));
        return it == live_.end() ? -1 : it->second;
    }

  private:
    std::mutex lock_;
    std::map<int16_t*, int> live_;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

int16_t* allocateArray(int count) {
    return pool().allocate(count);
}

void releaseArray(int16_t* array) {
    if (array) pool().release(array);
}

int arrayCapacity(const int16_t* array) {
    return array ? pool().capacity(array) : -1;
}

}  // namespace kv::diag
