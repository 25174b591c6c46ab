// One opened device behind a handle. Each kind (hidapi, virtual socket, serial port,
// driver node) overrides the operations it supports; the others fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kv::platform {

class SerialPort;
class DeviceLock;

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
    // What names the device for its lock between programs; empty for devices that are
    // exclusive by themselves (serial ports).
    virtual std::string lockPath() const { return {}; }

    // The system's text for the last failed operation (empty when none failed).
    std::string lastError() const {
        std::lock_guard guard(errorMutex_);
        return error_;
    }
    void holdLock(std::shared_ptr<DeviceLock> lock) { lock_ = std::move(lock); }

  protected:
    void setError(std::string text) {
        std::lock_guard guard(errorMutex_);
        error_ = std::move(text);
    }

  private:
    mutable std::mutex errorMutex_;
    std::string error_;
    std::shared_ptr<DeviceLock> lock_;  // released when the device closes
};

}  // namespace kv::platform
