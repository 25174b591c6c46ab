// The controller as a HID or driver device on a Unix socket (simulator/README.md).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kvsim/controller.h"
#include "kvsim/endpoints.h"
#include "loop.h"

namespace kvsim::server {

struct SocketIdentity {
    bool hid = true;
    std::string devicePath;    // driver
    std::string location;      // hid
    std::string manufacturer;  // hid
    std::string refuseOpen;    // the hello's refuse key: "permission", "busy" or empty
};

class SocketServer {
  public:
    SocketServer(Controller& device, Loop& loop, std::string socketPath, SocketIdentity identity);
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

    Controller& device_;
    Loop& loop_;
    std::string path_;
    SocketIdentity identity_;
    HidEndpoint hid_;
    DriverEndpoint driver_;
    int listener_ = -1;
    uint64_t generation_ = 0;
    std::map<int, Connection> connections_;
};

}  // namespace kvsim::server
