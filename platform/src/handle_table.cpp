/*
 * Maps handle numbers to shared devices under one mutex. Callers choose numbers below
 * kFirstPlainHandle, while those from it upward are handed out in turn, so the two ranges never
 * collide.
 */
#include "handle_table.h"

#include <limits>

namespace kv::platform {

Handle HandleTable::addWithNumber(Handle number, std::shared_ptr<Device> device) {
    if (number < 0 || number >= kFirstPlainHandle || !device) return kNoHandle;
    std::lock_guard lock(mutex_);
    if (!devices_.emplace(number, std::move(device)).second) return kNoHandle;
    return number;
}

Handle HandleTable::addPlain(std::shared_ptr<Device> device) {
    if (!device) return kNoHandle;
    std::lock_guard lock(mutex_);
    constexpr Handle kLast = std::numeric_limits<Handle>::max();
    for (Handle tries = 0; tries < kLast - kFirstPlainHandle; ++tries) {
        const Handle h = nextPlain_;
        nextPlain_ = nextPlain_ == kLast ? kFirstPlainHandle : nextPlain_ + 1;
        // The device is copied here, not moved, so a number still in use leaves it intact for the
        // next try.
        if (devices_.emplace(h, device).second) return h;
    }
    return kNoHandle;
}

std::shared_ptr<Device> HandleTable::find(Handle h) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(h);
    // The caller gets its own reference, which keeps the device alive even if another thread
    // removes the handle meanwhile.
    return it == devices_.end() ? nullptr : it->second;
}

std::shared_ptr<Device> HandleTable::remove(Handle h) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(h);
    if (it == devices_.end()) return nullptr;
    auto device = std::move(it->second);
    devices_.erase(it);
    return device;
}

void HandleTable::clear() {
    std::map<Handle, std::shared_ptr<Device>> old;
    {
        std::lock_guard lock(mutex_);
        old.swap(devices_);
    }
    // Devices close outside the lock.
}

}  // namespace kv::platform
