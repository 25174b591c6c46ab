// One opened device behind a handle. Each kind (hidapi, virtual socket, serial port,
// driver node) overrides the operations it supports; the others fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::platform {

class SerialPort;

class Device {
  public:
    virtual ~Device() = default;

    // The file descriptor that names the handle; -1 for objects without one.
    virtual int descriptor() const { return -1; }

    virtual bool setFeature(const uint8_t*, size_t) { return false; }
    virtual bool getFeature(uint8_t*, size_t) { return false; }
    virtual bool setOutput(const uint8_t*, size_t) { return false; }
    virtual int readInput(uint8_t*, size_t, int) { return -1; }
    virtual std::string hidPath() const { return {}; }
    virtual bool request(uint32_t, const void*, size_t, void*, size_t, size_t*) { return false; }
    virtual SerialPort* serial() { return nullptr; }
};

}  // namespace kv::platform
