// The controller on a pty: the host opens the pty's slave side as its serial port.
#pragma once

#include <string>

#include "kvsim/controller.h"
#include "kvsim/endpoints.h"

namespace kvsim::server {

class PtyServer {
  public:
    explicit PtyServer(Controller& device) : device_(device), endpoint_(device) {}
    ~PtyServer();
    bool open(std::string& error);
    const std::string& path() const { return path_; }
    int fd() const { return master_; }
    // Bytes from the host arrived.
    void readable();
    // Follows the line rate and sends what the controller has to send.
    void tick();

  private:
    void followLine();

    Controller& device_;
    SerialEndpoint endpoint_;
    int master_ = -1;
    int slave_ = -1;  // kept open so that the pty stays up between the host's opens
    int baud_ = -1;
    std::string path_;
};

}  // namespace kvsim::server
