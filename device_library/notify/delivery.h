// Where touch records end: the status capture and the caller's callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "kv_notify.h"

namespace kv::notify {

class Delivery {
  public:
    static constexpr int kCaptureSize = 4096;

    void setCallbacks(KVTouchCallback basic, KVTouchCallbackEx extended) {
        basic_ = basic;
        extended_ = extended;
    }

    // Ignores an all-zero record; captures its status byte; calls the callback with the
    // event code, x, y and (extended callback) the reporting device.
    void deliver(const KVTouchRecord& record, KVHandle device);

    // Capture on or off; either way the buffer is emptied.
    void setCapture(bool on);
    int captureCount();
    bool captured(int index, uint8_t& status);

  private:
    std::atomic<KVTouchCallback> basic_{nullptr};
    std::atomic<KVTouchCallbackEx> extended_{nullptr};
    std::mutex captureLock_;
    bool capturing_ = false;
    int count_ = 0;
    std::array<uint8_t, kCaptureSize> capture_{};
};

}  // namespace kv::notify
