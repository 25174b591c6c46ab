// The program against kvsim: a simulated controller served on a socket (HID) or a pty
// (serial), shown to the library through KV_VIRTUAL_DEVICES or KV_SERIAL_PORTS.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kvsim_process.h"
#include "shell_fixture.h"

namespace kv::shell::testing {

// Pumps events until pred holds or the time is up (real time: notices come from the
// library's threads and the simulator's process).
bool waitFor(const std::function<bool()>& pred, int ms = 5000);

// A controller with a coordinate range to calibrate: the range (word items 0..3) and the
// active area (items 4..7: 0..2047 on both axes), little-endian words.
extern const std::vector<std::string> kCalibrationController;
// An 8 × 10 panel with a smooth baseline and little noise, with environment references and
// no reference built yet.
extern const std::vector<std::string> kQuietReferenceController;

class SimulatedController {
  public:
    ~SimulatedController();
    // A HID controller; settings as kvsim --set values ("slaves=3").
    bool startHid(const std::vector<std::string>& settings = {});
    // The HID controller ends and another starts on the same socket (settings as above):
    // the program sees it leave and come back.
    bool restartHid(const std::vector<std::string>& settings = {});
    // A serial controller on a pty.
    bool startSerial(const std::vector<std::string>& settings = {});
    // Sends a line to the simulator's control FIFO ("unplug", "plug").
    void control(const std::string& command);
    bool socketPresent() const;
    const std::string& socket() const { return socket_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    std::vector<std::string> arguments(const std::vector<std::string>& settings) const;
    kvtest::TempDir dir_;
    kvtest::KvsimProcess process_;
    std::string socket_, fifo_;
};

}  // namespace kv::shell::testing
