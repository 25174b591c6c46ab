// The 3D view's conversation with the controller: at open the hopping modes are read, mode 0
// is selected and a baseline taken in diagnostic mode; every tick reads the current frame;
// the digit keys select another hopping mode; close puts the mode found at open back and
// leaves diagnostic mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "binding/device_access.h"
#include "diagnostics/diagnostic_state.h"
#include "diagnostics/view_mesh.h"

namespace kv::diag {

class ViewSession {
  public:
    // The orientation flags come from the diagnostic state; its hopping mode is the one read
    // at open and written back at close. The raw-array record must have been built.
    ViewSession(const binding::DeviceAccess& access, DiagnosticState& state)
        : access_(access), state_(state) {}

    // threshold: T, the finger threshold (colours and heights).
    void open(int threshold);
    // Reads the current frame; a failed read keeps the last frame.
    bool refresh();
    void close();
    bool isOpen() const { return open_; }

    // Key "1" … "6": hopping mode digit − 1, only below the hopping-mode count.
    bool selectHoppingMode(int digit);
    // Key "B": base := current.
    void resetBase() { base_ = current_; }

    int hoppingModeCount() const { return hoppingModes_; }
    const std::string& caption() const { return caption_; }
    ViewInput input(bool flat) const;
    const std::vector<uint16_t>& base() const { return base_; }
    const std::vector<uint16_t>& current() const { return current_; }

  private:
    int send(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t (&reply)[5]);
    void writeHoppingMode(int mode);
    void setCaption(int mode);
    std::vector<uint16_t> mutual() const;

    const binding::DeviceAccess& access_;
    DiagnosticState& state_;
    Orientation orientation_;  // as at open
    int threshold_ = 0;
    bool open_ = false;
    int hoppingModes_ = 0;
    int rows_ = 0, columns_ = 0;
    std::vector<uint16_t> base_, current_;
    std::string caption_;
};

}  // namespace kv::diag
