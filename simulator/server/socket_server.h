// The controller as a HID or driver device on a Unix socket (simulator/README.md).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kvsim/controller.h"
#include "kvsim/endpoints.h"
#include "kvsim/socket_peer.h"
#include "loop.h"

namespace kvsim::server {

struct SocketIdentity {
    bool hid = true;
    std::string devicePath;    // driver
    std::string location;      // hid
    std::string manufacturer;  // hid
    std::string refuseOpen;    // the hello's refuse key: "permission", "busy" or empty
};

// The simulated controller as a socket peer: HID or driver endpoint.
class ControllerPeer final : public SocketPeer {
  public:
    ControllerPeer(Controller& device, bool hid)
        : device_(device), hid_(device), driver_(device), isHid_(hid) {}
    bool present() const override { return device_.present(); }
    uint64_t generation() const override { return device_.generation(); }
    uint16_t productId() const override { return hid_.productId(); }
    bool setFeature(const uint8_t* data, size_t length) override {
        return hid_.setFeature(data, length);
    }
    bool getFeature(uint8_t* data, size_t length) override { return hid_.getFeature(data, length); }
    bool setOutput(const uint8_t* data, size_t length) override {
        return hid_.setOutput(data, length);
    }
    bool request(uint32_t code, const std::vector<uint8_t>& in,
                 std::vector<uint8_t>& out) override {
        return driver_.request(code, in, out);
    }
    // Reports go out whether anybody listens or not, as from a real device.
    std::optional<std::vector<uint8_t>> takeInput(bool) override {
        return isHid_ ? hid_.takeInput() : device_.takeInput();
    }

  private:
    Controller& device_;
    HidEndpoint hid_;
    DriverEndpoint driver_;
    bool isHid_;
};

class SocketServer {
  public:
    SocketServer(SocketPeer& device, Loop& loop, std::string socketPath, SocketIdentity identity);
    ~SocketServer();
    // Refuses a path that is in use or is not a socket.
    bool start(std::string& error);
    // Follows the device's presence and sends its input reports.
    void tick();

  private:
    struct Connection {
        std::vector<uint8_t> received;
        bool input = false;
    };

    bool listen(std::string& error);
    void stopListening();
    void accept();
    void readable(int fd);
    // false: the peer broke the protocol.
    bool handle(int fd, Connection& c, uint8_t type, const std::vector<uint8_t>& payload);
    bool send(int fd, uint8_t type, const std::vector<uint8_t>& payload);
    void drop(int fd);
    std::string hello() const;

    SocketPeer& device_;
    Loop& loop_;
    std::string path_;
    SocketIdentity identity_;
    int listener_ = -1;
    uint64_t generation_ = 0;
    std::map<int, Connection> connections_;
};

}  // namespace kvsim::server
