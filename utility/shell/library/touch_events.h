// The program's touch-event callback. The library calls it on its notification threads;
// it touches no window itself: state changes go to the main window as synchronous
// messages, touch reports to the draw window or to calibration while they run.
#pragma once

#include <atomic>
#include <mutex>

#include "core/message_sink.h"

namespace kv::shell {

class TouchReceiver {
  public:
    virtual ~TouchReceiver() = default;
    virtual void touch(int event, int x, int y) = 0;
};

struct TouchRouting {
    std::atomic<MessageSink*> mainWindow{nullptr};
    std::atomic<bool> drawWindowRunning{false};
    std::atomic<bool> calibrationCapture{false};
    std::atomic<TouchReceiver*> drawWindow{nullptr};
    std::atomic<TouchReceiver*> calibration{nullptr};
    // Held while a receiver is called, so that detaching one waits for a call in flight.
    std::mutex receiverLock;
};

// Process-wide: the library's callback carries no context.
TouchRouting& touchRouting();

// Stops touch reports reaching this receiver; when it returns, no call to it is running.
void detachTouchReceiver(TouchReceiver* receiver);

// What the callback does with one event; always 1.
int onTouchEvent(int event, int x, int y);

}  // namespace kv::shell
