// The rate each serial port's controller last answered at, kept in the user's cache folder
// so that the next detection tries it first.
#pragma once

#include <optional>
#include <string>

namespace kv::platform {

class RateMemory {
  public:
    // file: where the rates are kept; serialDir: the system's stable port names
    // (by-id and by-path links).
    explicit RateMemory(std::string file = defaultFile(), std::string serialDir = "/dev/serial");

    std::optional<int> rate(const std::string& port) const;
    // Keeps the rate (the file is replaced as a whole); false when it cannot be written.
    bool remember(const std::string& port, int rate) const;

    // The name that stays with the device when its node number changes: a by-id link to the
    // port, else a by-path link, else the port's own path.
    std::string stableName(const std::string& port) const;

    // "$XDG_CACHE_HOME/Korvanta Utility/serial-rates", ~/.cache when the variable is unset.
    static std::string defaultFile();

  private:
    const std::string file_;
    const std::string serialDir_;
};

}  // namespace kv::platform
