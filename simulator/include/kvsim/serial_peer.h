// What kvsim serves on a pty: the simulated controller's serial side, or a recorded trace
// played back (kvsim --replay).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvsim {

class SerialPeer {
  public:
    virtual ~SerialPeer() = default;
    virtual bool present() const = 0;
    // The host's line settings (a pty has no modem lines: rts reads as dropped).
    virtual void setLine(int baud, bool rts) = 0;
    virtual void hostWrite(const uint8_t* data, size_t length) = 0;
    // Up to length bytes for the host; 0 when nothing is due.
    virtual size_t hostRead(uint8_t* data, size_t length) = 0;
    // Called while not present: whatever was on its way is lost.
    virtual void absent() {}
};

}  // namespace kvsim
