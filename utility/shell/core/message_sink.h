// The receiving end of a window: sendMessage runs the window's handler and returns its
// result. From the user-interface thread it is a direct call; from any other thread the
// caller blocks until the user-interface thread has handled the message.
#pragma once

#include "messages.h"

namespace kv::shell {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual LResult sendMessage(unsigned msg, WParam wParam, LParam lParam) = 0;
};

}  // namespace kv::shell
