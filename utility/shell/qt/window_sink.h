// A window's message sink on Qt. sendMessage on the window's thread calls the handler
// directly; from another thread it posts the message and blocks until the window's thread
// has handled it. close() drops all further messages and releases every blocked sender, so
// a library thread waiting here never holds up the library's own shutdown.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/message_sink.h"

namespace kv::shell {

class WindowSink final : public QObject, public MessageSink {
public:
    using Handler = std::function<LResult(unsigned msg, WParam wParam, LParam lParam)>;

    explicit WindowSink(Handler handler, QObject* parent = nullptr);
    ~WindowSink() override;

    LResult sendMessage(unsigned msg, WParam wParam, LParam lParam) override;
    void close();
    bool isClosed() const;

protected:
    bool event(QEvent* e) override;

private:
    struct Pending;
    class MessageEvent;

    Handler handler_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

}  // namespace kv::shell
