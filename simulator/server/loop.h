// A poll loop over file descriptors with a tick after every wake.
#pragma once

#include <functional>
#include <map>

namespace kvsim::server {

class Loop {
  public:
    void watch(int fd, std::function<void()> onReadable) { watched_[fd] = std::move(onReadable); }
    void unwatch(int fd) { watched_.erase(fd); }
    // Runs until stop() is called; tick runs after every wake, at least every tickMs.
    void run(int tickMs, const std::function<void()>& tick);
    void stop() { stopped_ = true; }
    // The next wait ends after at most ms (for work due before the next tick).
    void wakeWithin(int ms) {
        if (ms < nextWaitMs_ || nextWaitMs_ < 0) nextWaitMs_ = ms < 0 ? 0 : ms;
    }

  private:
    std::map<int, std::function<void()>> watched_;
    bool stopped_ = false;
    int nextWaitMs_ = -1;  // -1: the tick
};

}  // namespace kvsim::server
