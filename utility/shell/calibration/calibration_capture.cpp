/*
 * Passes touches from the library's threads to the calibration window as messages. The window
 * attaches its sink and detaches it later; touches with no sink attached are dropped.
 */
#include "calibration_capture.h"

#include "calibration/calibration_math.h"

namespace kv::shell {

// The first call also registers the object in touchRouting(), so no touches arrive through there
// before it.
CalibrationCapture& CalibrationCapture::instance() {
    static CalibrationCapture* capture = [] {
        auto* c = new CalibrationCapture;  // never destroyed: library threads may outlive main
        touchRouting().calibration = c;
        return c;
    }();
    return *capture;
}

void CalibrationCapture::attach(std::shared_ptr<MessageSink> window) {
    std::lock_guard lock(mutex_);
    window_ = std::move(window);
}

void CalibrationCapture::detach() {
    std::lock_guard lock(mutex_);
    window_.reset();
}

void CalibrationCapture::touch(int event, int x, int y) {
    std::shared_ptr<MessageSink> window;
    {
        // The copy keeps the sink alive after the lock is released, and sending without the lock
        // means a handler may call detach() without a deadlock.
        std::lock_guard lock(mutex_);
        window = window_;
    }
    if (!window) return;
    // The low four bits are ignored: 0x12 counts as 0x10.
    switch (event & 0xF0) {
        case 0x10:
            window->sendMessage(kMsgCalibrationTouch, calibration::clampCoordinate(x),
                                calibration::clampCoordinate(y));
            break;
        case 0x20:
            window->sendMessage(kMsgCalibrationTouch, kCalibrationRelease, kCalibrationRelease);
            break;
        default:
            break;
    }
}

}  // namespace kv::shell
