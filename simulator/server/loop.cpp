/*
 * Each round polls the watched descriptors, runs the handlers of those that are ready, then ticks;
 * a handler that stops the loop skips that round's tick.
 */
#include "loop.h"

#include <poll.h>

#include <cerrno>
#include <vector>

namespace kvsim::server {

void Loop::run(int tickMs, const std::function<void()>& tick) {
    while (!stopped_) {
        std::vector<pollfd> fds;
        for (const auto& [fd, handler] : watched_) fds.push_back({fd, POLLIN, 0});
        const int waitMs = nextWaitMs_ >= 0 && nextWaitMs_ < tickMs ? nextWaitMs_ : tickMs;
        nextWaitMs_ = -1;
        int n = ::poll(fds.data(), fds.size(), waitMs);
        if (n < 0 && errno != EINTR) break;
        for (const auto& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // A handler may have removed this descriptor (or another one) meanwhile.
            auto it = watched_.find(p.fd);
            if (it == watched_.end()) continue;
            // A copy, because a handler that unwatches its own descriptor would otherwise destroy
            // the function while it runs.
            auto handler = it->second;
            handler();
            if (stopped_) return;
        }
        tick();
    }
}

}  // namespace kvsim::server
