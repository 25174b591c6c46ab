// The controller on a pty: the host opens the pty's slave side as its serial port.
#pragma once

#include <string>

#include "kvsim/controller.h"
#include "kvsim/endpoints.h"
#include "kvsim/serial_peer.h"

namespace kvsim::server {

// The simulated controller's serial side as a pty's peer.
class ControllerSerialPeer final : public SerialPeer {
  public:
    explicit ControllerSerialPeer(Controller& device) : device_(device), endpoint_(device) {}
    bool present() const override { return device_.present(); }
    void setLine(int baud, bool rts) override { endpoint_.setLine(baud, rts); }
    void hostWrite(const uint8_t* data, size_t length) override {
        endpoint_.hostWrite(data, length);
    }
    size_t hostRead(uint8_t* data, size_t length) override {
        return endpoint_.hostRead(data, length);
    }
    void absent() override {
        endpoint_.purge();
        while (device_.takeInput()) {
        }
    }

  private:
    Controller& device_;
    SerialEndpoint endpoint_;
};

class PtyServer {
  public:
    explicit PtyServer(SerialPeer& device) : device_(device) {}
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

    SerialPeer& device_;
    int master_ = -1;
    int slave_ = -1;  // kept open so that the pty stays up between the host's opens
    int baud_ = -1;
    std::string path_;
};

}  // namespace kvsim::server
