// Client side of the virtual device socket protocol (simulator/PROTOCOL.md): framed
// messages over a Unix stream socket.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kvplatform/virtual_frames.h"

namespace kv::platform::vdev {

struct Frame {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
};

struct Hello {
    std::string kind;  // "hid" or "driver"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool hasIds = false;
    std::string manufacturer;
    std::string location;
    std::string path;  // driver: the device path it stands for
    // The device lists but does not open, as a node would: "permission" or "busy".
    std::string refuse;
};
Hello parseHello(const std::vector<uint8_t>& payload);

bool knownServerType(uint8_t type);

// One connection. Any framing fault or time-out in the middle of an answer leaves the
// stream out of step, so the connection is then marked broken and every later call fails.
class Connection {
  public:
    static std::unique_ptr<Connection> connect(const std::string& socketPath, int timeoutMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd() const { return fd_; }
    bool broken() const { return broken_; }
    void markBroken() { broken_ = true; }

    bool send(uint8_t type, const std::vector<uint8_t>& payload, int timeoutMs);
    enum class Result { Frame, Timeout, Failed };
    // Waits up to timeoutMs for one whole frame; a frame that has partly arrived is kept
    // for the next call.
    Result receive(Frame& frame, int timeoutMs);

  private:
    explicit Connection(int fd) : fd_(fd) {}
    bool takeFrame(Frame& frame);

    int fd_;
    bool broken_ = false;
    std::vector<uint8_t> pending_;
};

// Connects and reads the server's hello.
struct Session {
    std::unique_ptr<Connection> connection;
    Hello hello;
};
std::optional<Session> openSession(const std::string& socketPath, int timeoutMs);

}  // namespace kv::platform::vdev
