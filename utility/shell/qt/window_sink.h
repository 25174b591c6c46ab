// A window's message sink on Qt. sendMessage on the window's thread calls the handler
// directly; from another thread it posts the message and blocks until the window's thread
// has handled it. While the window's thread is inside a DeferredSends scope, a sender from
// another thread does not wait: its message is handled after the scope, in order, and the
// sender gets 0 (senders already waiting when the scope begins are let go the same way).
// close() drops all further messages and releases every blocked sender, so a library thread
// waiting here never holds up the library's own shutdown. Nothing is handled once the sink
// is closed or gone.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/deferred_sends.h"
#include "core/message_sink.h"

namespace kv::shell {

class WindowSink final : public QObject, public MessageSink, private DeferredSends::Window {
  public:
    using Handler = std::function<LResult(unsigned msg, WParam wParam, LParam lParam)>;

    explicit WindowSink(Handler handler, QObject* parent = nullptr);
    ~WindowSink() override;

    LResult sendMessage(unsigned msg, WParam wParam, LParam lParam) override;
    LResult sendMessageHolding(unsigned msg, WParam wParam, LParam lParam,
                               std::shared_ptr<const void> holder) override;
    void close();
    bool isClosed() const;
    // Senders of other threads waiting for this window now.
    int waitingSenders() const;

  protected:
    bool event(QEvent* e) override;

  private:
    struct Pending;
    class MessageEvent;

    void released() override;

    Handler handler_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

}  // namespace kv::shell
