// A serial port through POSIX termios.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device.h"
#include "kvplatform/backend.h"

namespace kv::platform {

class SerialPort final : public Device {
  public:
    // Opens the port exclusively (TIOCEXCL and an flock); nullptr when it is no terminal,
    // cannot be opened or is held elsewhere (then `error` says so).
    static std::shared_ptr<SerialPort> open(const std::string& path, std::string& error);
    ~SerialPort() override;

    int descriptor() const override { return fd_; }
    SerialPort* serial() override { return this; }

    bool getState(SerialState& state);
    bool setState(const SerialState& state);
    bool getTimeouts(SerialTimeouts& timeouts);
    bool setTimeouts(const SerialTimeouts& timeouts);
    bool purge();
    int write(const uint8_t* data, size_t length);
    int read(uint8_t* data, size_t length);

  private:
    explicit SerialPort(int fd) : fd_(fd) {}
    bool setModemLine(int line, bool on);

    const int fd_;
    std::mutex mutex_;  // guards the stored settings below
    SerialState state_;
    SerialTimeouts timeouts_;
};

// termios speed constant for a baud rate; nullopt for rates the system lacks.
std::optional<unsigned> baudConstant(int baudRate);
std::optional<int> baudFromConstant(unsigned speed);

}  // namespace kv::platform
