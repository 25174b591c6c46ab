// While a thread is inside a library call that may wait for one of the library's own threads
// to end (a serial reader, the input watch, the notice thread), that library thread must not
// be left waiting on the calling thread's windows, or each waits for the other for ever. A
// DeferredSends scope on the calling thread makes its windows take messages from other
// threads without making the sender wait: the message is queued and handled on the window's
// thread after the call, in the order sent. Senders already waiting are let go when the
// scope begins. Scopes nest.
#pragma once

#include <thread>

namespace kv::shell {

class DeferredSends {
  public:
    DeferredSends();
    ~DeferredSends();
    DeferredSends(const DeferredSends&) = delete;
    DeferredSends& operator=(const DeferredSends&) = delete;

    // True while a scope lives on thread `owner`.
    static bool activeOn(std::thread::id owner);

    // A window that other threads may wait on: released() runs on its owner thread when a
    // scope begins there, to wake its waiting senders.
    class Window {
      public:
        explicit Window(std::thread::id owner);
        virtual ~Window();
        Window(const Window&) = delete;
        Window& operator=(const Window&) = delete;
        std::thread::id owner() const { return owner_; }
        virtual void released() = 0;

      private:
        const std::thread::id owner_;
    };

  private:
    const std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace kv::shell
