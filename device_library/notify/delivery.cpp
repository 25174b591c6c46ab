/*
 * Passes each non-empty touch record to an optional status log and then to one callback, with the
 * extended callback taking precedence over the basic one.
 */
#include "notify/delivery.h"

#include "notify/touch_event.h"

namespace kv::notify {

void Delivery::deliver(const KVTouchRecord& record, KVHandle device) {
    if (isEmpty(record)) return;
    {
        std::lock_guard guard(captureLock_);
        // Once the buffer is full, later statuses are dropped and the earliest stay.
        if (capturing_ && count_ < kCaptureSize) capture_[count_++] = record.status;
    }
    const int event = eventCode(record.status);
    // Loading the pointer once ensures the one tested is the one called.
    if (KVTouchCallbackEx extended = extended_) {
        extended(event, touchX(record), touchY(record), device);
    } else if (KVTouchCallback basic = basic_) {
        basic(event, touchX(record), touchY(record));
    }
}

void Delivery::setCapture(bool on) {
    std::lock_guard guard(captureLock_);
    capturing_ = on;
    count_ = 0;
}

int Delivery::captureCount() {
    std::lock_guard guard(captureLock_);
    return count_;
}

bool Delivery::captured(int index, uint8_t& status) {
    std::lock_guard guard(captureLock_);
    if (index < 0 || index >= count_) return false;
    status = capture_[index];
    return true;
}

}  // namespace kv::notify
