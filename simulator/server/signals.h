// SIGTERM, SIGINT and SIGUSR1 as bytes on a pipe that the loop watches.
#pragma once

namespace kvsim::server {

class Signals {
  public:
    Signals();
    ~Signals();
    int fd() const { return pipe_[0]; }
    // The next signal that arrived, 0 when none.
    int take();

  private:
    int pipe_[2] = {-1, -1};
};

}  // namespace kvsim::server
