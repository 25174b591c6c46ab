/*
 * Delivers messages from any thread to a handler on the thread that owns the sink, and normally
 * makes the sender wait for the result. A call from the owning thread goes straight to the
 * handler; others post an event and wait on changed_ until event marks it done. Closing the sink
 * or a deferral ends the wait early with 0. mutex_ guards closed_, waiting_ and the state of each
 * pending message.
 */
#include "window_sink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <memory>

namespace kv::shell {

// Shared by the sender and the queued event. A sender may leave early, and the event then still
// keeps this record, and with it holder, alive for the handler.
struct WindowSink::Pending {
    unsigned msg;
    WParam wParam;
    LParam lParam;
    std::shared_ptr<const void> holder;  // what lParam points into
    LResult result = 0;
    bool done = false;
};

class WindowSink::MessageEvent final : public QEvent {
  public:
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit MessageEvent(std::shared_ptr<Pending> p) : QEvent(kind()), pending(std::move(p)) {}
    std::shared_ptr<Pending> pending;
};

WindowSink::WindowSink(Handler handler, QObject* parent)
    : QObject(parent),
      DeferredSends::Window(std::this_thread::get_id()),
      handler_(std::move(handler)) {}

WindowSink::~WindowSink() {
    close();
    std::unique_lock lock(mutex_);
    // Woken senders still use mutex_ and changed_ on their way out, so the members must not go
    // before the last one has left.
    changed_.wait(lock, [this] { return waiting_ == 0; });
}

void WindowSink::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool WindowSink::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

int WindowSink::waitingSenders() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

// Makes waiting senders test their conditions again; a deferral that begins during the wait is
// noticed only after a notification.
void WindowSink::released() {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

LResult WindowSink::sendMessage(unsigned msg, WParam wParam, LParam lParam) {
    return sendMessageHolding(msg, wParam, lParam, nullptr);
}

LResult WindowSink::sendMessageHolding(unsigned msg, WParam wParam, LParam lParam,
                                       std::shared_ptr<const void> holder) {
    // Posting and waiting here would block the very thread that has to handle the event.
    if (QThread::currentThread() == thread()) {
        if (isClosed()) return 0;
        return handler_(msg, wParam, lParam);
    }
    auto pending = std::make_shared<Pending>(Pending{msg, wParam, lParam, std::move(holder)});
    std::unique_lock lock(mutex_);
    if (closed_) return 0;
    // Posted under the lock that also covered the closed_ test, so close cannot slip in between.
    // Qt takes ownership of the event.
    QCoreApplication::postEvent(this, new MessageEvent(pending));
    // The window's thread may be waiting for this very thread inside the library.
    const auto deferred = [this] { return DeferredSends::activeOn(owner()); };
    // The sender goes on with 0, but the event stays queued and is handled later.
    if (deferred()) return 0;
    ++waiting_;
    changed_.wait(lock, [&] { return pending->done || closed_ || deferred(); });
    --waiting_;
    changed_.notify_all();
    return pending->done ? pending->result : 0;
}

bool WindowSink::event(QEvent* e) {
    if (e->type() != MessageEvent::kind()) return QObject::event(e);
    auto pending = static_cast<MessageEvent*>(e)->pending;
    if (!isClosed()) {
        // Called without holding mutex_, so senders can still post and the handler may itself use
        // this sink.
        const LResult result = handler_(pending->msg, pending->wParam, pending->lParam);
        std::lock_guard lock(mutex_);
        pending->result = result;
    }
    std::lock_guard lock(mutex_);
    // Set even if the sink was closed and the handler skipped; result is then still 0.
    pending->done = true;
    changed_.notify_all();
    return true;
}

}  // namespace kv::shell
