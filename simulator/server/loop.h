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

  private:
    std::map<int, std::function<void()>> watched_;
    bool stopped_ = false;
};

}  // namespace kvsim::server
