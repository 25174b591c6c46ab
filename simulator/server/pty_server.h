// The controller on a pty: the host opens the pty's slave side as its serial port.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "kvsim/controller.h"
#include "kvsim/endpoints.h"
#include "kvsim/serial_peer.h"
#include "loop.h"

namespace kvsim::server {

// The simulated controller's serial side as a pty's peer.
class ControllerSerialPeer final : public SerialPeer {
  public:
    explicit ControllerSerialPeer(Controller& device) : device_(device), endpoint_(device) {}
    bool present() const override { return device_.present(); }
    void setLine(int baud, bool rts) override { endpoint_.setLine(baud, rts); }
    void hostWrite(const uint8_t* data, size_t length) override {
        endpoint_.hostWrite(data, length);
    }
    size_t hostRead(uint8_t* data, size_t length) override {
        return endpoint_.hostRead(data, length);
    }
    void absent() override {
        endpoint_.purge();
        while (device_.takeInput()) {
        }
    }

  private:
    Controller& device_;
    SerialEndpoint endpoint_;
};

// Only the host holds the pty's port side open, as only a host holds a real serial port:
// a port another process holds is never touched by the programs. While no host has it
// open the master side reads as hung up; the loop then stops watching it and each tick
// looks whether a host came.
class PtyServer {
  public:
    // With pacing the bytes of either side reach the other no faster than the line rate
    // the host set (ten bits a byte), as over a real line.
    PtyServer(SerialPeer& device, Loop& loop, bool pacing = true)
        : device_(device), loop_(loop), pacing_(pacing) {}
    ~PtyServer();
    // Creates the pty and watches it on the loop.
    bool open(std::string& error);
    const std::string& path() const { return path_; }
    int fd() const { return master_; }
    // Bytes from the host arrived.
    void readable();
    // Follows the line rate and sends what the controller has to send.
    void tick();

  private:
    void followLine();
    // Takes what the host wrote; false when no host has the port open.
    bool drain();
    // Gives the controller what the host wrote once its time on the line has passed.
    void receive();
    // Writes the controller's bytes whose time on the line has passed.
    void send();
    // Asks the loop back at due.
    void wakeAt(std::chrono::steady_clock::time_point due);
    std::chrono::nanoseconds byteTime(int baud) const;

    SerialPeer& device_;
    Loop& loop_;
    int master_ = -1;
    bool watched_ = false;  // a host has the port open (as far as the last read tells)
    int baud_ = -1;
    const bool pacing_;
    std::vector<uint8_t> line_;                    // taken from the controller, not yet sent
    std::chrono::steady_clock::time_point due_{};  // when line_'s first byte has arrived
    // Read from the host, still on the line: each read's bytes and when its last arrives.
    struct FromHost {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point arrived;
    };
    std::deque<FromHost> fromHost_;
    std::chrono::steady_clock::time_point fromHostLineFree_{};
    std::string path_;
};

}  // namespace kvsim::server
