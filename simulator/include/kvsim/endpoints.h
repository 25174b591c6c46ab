// The controller as each transport presents it: HID feature / output / input reports, the
// vendor driver's requests, and a serial byte stream. The in-process back end and the
// kvsim program both serve the controller through these.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "kvsim/controller.h"

namespace kvsim {

// Feature reports of six bytes (report id + command / reply), bulk data on feature reads
// of any length after a bulk start, output reports, input reports.
class HidEndpoint {
  public:
    explicit HidEndpoint(Controller& device) : device_(device) {}
    // 1 for the products 3501 and 3508, else 0; reports with another id are refused.
    uint8_t reportId() const;
    // The USB product id: the product number's decimal digits read as hexadecimal
    // (3500 -> 0x3500).
    uint16_t productId() const;
    bool setFeature(const uint8_t* data, size_t length);
    // data[0] holds the report id on entry; the report is written over data.
    bool getFeature(uint8_t* data, size_t length);
    bool setOutput(const uint8_t* data, size_t length);
    // The next input report, report id first.
    std::optional<std::vector<uint8_t>> takeInput();

  private:
    Controller& device_;
};

// The driver's requests: command write / reply read (both code pairs), bulk reads, and the
// driver's own requests of the Dispatch.
class DriverEndpoint {
  public:
    explicit DriverEndpoint(Controller& device) : device_(device) {}
    // out arrives sized to the caller's output length and leaves sized to the returned count.
    bool request(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

  private:
    Controller& device_;
};

// A serial port: the controller takes frames of five command bytes and a check byte (Vega:
// five bytes) at its own rate only and sends six-byte (Vega five-byte) replies, then any
// unsolicited bytes.
class SerialEndpoint {
  public:
    explicit SerialEndpoint(Controller& device) : device_(device) {}
    // The host's line settings.
    void setLine(int baud, bool rts);
    int hostBaud() const { return hostBaud_; }
    void hostWrite(const uint8_t* data, size_t length);
    // One read by the host: up to length bytes the controller has sent.
    size_t hostRead(uint8_t* data, size_t length);
    // Bytes waiting for the host (without counting as a read).
    size_t waiting() const { return out_.size(); }
    bool awaitingReply() const { return awaiting_; }
    // The host discards its buffers; the controller drops a half-received frame.
    void purge();

  private:
    void collect();

    Controller& device_;
    int hostBaud_ = 9600;
    std::vector<uint8_t> frame_;
    uint64_t lastByteAt_ = 0;
    bool awaiting_ = false;
    std::deque<uint8_t> out_;
};

}  // namespace kvsim
