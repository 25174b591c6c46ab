// A group record, zeroed, with its size stamped as a caller does.
#pragma once

namespace kvtest {

template <typename R>
R stamped() {
    R r{};
    r.header.size = sizeof(R);
    return r;
}

}  // namespace kvtest
