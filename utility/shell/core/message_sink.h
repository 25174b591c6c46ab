// The receiving end of a window: sendMessage runs the window's handler and returns its
// result. From the user-interface thread it is a direct call; from any other thread the
// caller blocks until the user-interface thread has handled the message, unless that thread
// is in a library call that may wait for the caller (DeferredSends).
#pragma once

#include <memory>

#include "messages.h"

namespace kv::shell {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual LResult sendMessage(unsigned msg, WParam wParam, LParam lParam) = 0;
    // The same for an lParam that points into `holder`: a sink that may let the sender go
    // before the message is handled keeps `holder` alive until then.
    virtual LResult sendMessageHolding(unsigned msg, WParam wParam, LParam lParam,
                                       std::shared_ptr<const void> holder) {
        (void)holder;
        return sendMessage(msg, wParam, lParam);
    }
};

}  // namespace kv::shell
