/*
 * Sorts touch events by class and passes them to the receivers or, as messages, to the main
 * window. Receivers are called under the same lock that detachTouchReceiver takes, and that lock
 * is not recursive, so a receiver must not detach itself from within touch.
 */
#include "touch_events.h"

namespace kv::shell {

TouchRouting& touchRouting() {
    static TouchRouting routing;
    return routing;
}

// Clears a slot only if it still holds this receiver, so another one registered there keeps
// running.
void detachTouchReceiver(TouchReceiver* receiver) {
    TouchRouting& r = touchRouting();
    std::lock_guard lock(r.receiverLock);
    if (r.drawWindow == receiver) {
        r.drawWindowRunning = false;
        r.drawWindow = nullptr;
    }
    if (r.calibration == receiver) {
        r.calibrationCapture = false;
        r.calibration = nullptr;
    }
}

int onTouchEvent(int event, int x, int y) {
    TouchRouting& r = touchRouting();
    // The low four bits do not affect the routing: 0x23 gives 0x20, while receivers still get
    // 0x23.
    const int cls = event & 0xF0;
    const LParam state = y & 0xFFFF;
    switch (cls) {
        case 0x10:
        case 0x20: {
            std::lock_guard lock(r.receiverLock);
            if (r.drawWindowRunning)
                if (TouchReceiver* d = r.drawWindow.load()) d->touch(event, x, y);
            if (r.calibrationCapture)
                if (TouchReceiver* c = r.calibration.load()) c->touch(event, x, y);
            break;
        }
        case kTouchEnabled:
        case kTouchDisabled:
            if (MessageSink* main = r.mainWindow.load())
                main->sendMessage(kMsgTouchState, static_cast<WParam>(cls), state);
            break;
        case kTouchStateReport:
            if (MessageSink* main = r.mainWindow.load())
                main->sendMessage(kMsgTouchEvent, kTouchDebugState4, state);
            break;
        default:
            break;
    }
    return 1;
}

}  // namespace kv::shell
