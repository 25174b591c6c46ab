// What kvsim serves on a virtual device socket: the simulated controller, or a recorded
// trace played back (kvsim --replay).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvsim {

class SocketPeer {
  public:
    virtual ~SocketPeer() = default;
    // The socket exists only while the device is present; a new generation (a reset that
    // re-enumerates) drops every connection.
    virtual bool present() const = 0;
    virtual uint64_t generation() const = 0;
    virtual uint16_t productId() const = 0;  // the hello's pid
    virtual bool setFeature(const uint8_t* data, size_t length) = 0;
    // data[0] holds the report id on entry; the report is written over data.
    virtual bool getFeature(uint8_t* data, size_t length) = 0;
    virtual bool setOutput(const uint8_t* data, size_t length) = 0;
    // out arrives sized to the caller's output length and leaves sized to the returned count.
    virtual bool request(uint32_t code, const std::vector<uint8_t>& in,
                         std::vector<uint8_t>& out) = 0;
    // The next input report for the input connections; listening: whether there are any.
    virtual std::optional<std::vector<uint8_t>> takeInput(bool listening) = 0;
};

}  // namespace kvsim
