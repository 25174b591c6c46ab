// Hands the touch reports of the library's notification threads to the running
// calibration window as message 0x404 (x, y; 0xFFFF, 0xFFFF for a release), with a
// blocking send. It lives for the whole run of the program and holds the window's sink
// only while a calibration window exists, so a library thread never reaches a window
// that is gone.
#pragma once

#include <memory>
#include <mutex>

#include "core/message_sink.h"
#include "library/touch_events.h"

namespace kv::shell {

inline constexpr WParam kCalibrationRelease = 0xFFFF;

class CalibrationCapture final : public TouchReceiver {
  public:
    // The one capture, registered as the touch routing's calibration receiver.
    static CalibrationCapture& instance();

    void attach(std::shared_ptr<MessageSink> window);
    void detach();

    // Class 0x10: a touch report, its coordinates clamped to 0..2047 (a report never
    // passes for a release); class 0x20: a release.
    void touch(int event, int x, int y) override;

  private:
    CalibrationCapture() = default;
    std::mutex mutex_;
    std::shared_ptr<MessageSink> window_;
};

}  // namespace kv::shell
