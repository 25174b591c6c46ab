// Run-time control: text commands that unplug the device or inject faults, read one per
// line from a FIFO.
#pragma once

#include <string>

#include "kvsim/controller.h"

namespace kvsim::server {

// Carries out one command; returns an error text, empty when it worked.
std::string applyControl(Controller& device, const std::string& line);

class ControlFifo {
  public:
    // Creates the FIFO at path, or uses the FIFO already there (which then stays when kvsim
    // ends); false with error set when something else is at path or it cannot be opened.
    bool open(const std::string& path, std::string& error);
    ~ControlFifo();
    int fd() const { return fd_; }
    // Reads what arrived and carries out every complete line.
    void readCommands(Controller& device);

  private:
    std::string path_;
    int fd_ = -1;
    std::string partial_;
};

}  // namespace kvsim::server
