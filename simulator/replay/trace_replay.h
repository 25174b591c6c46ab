// kvsim --replay: one device of a recorded exchange trace, served in the order it was
// recorded. Each request must be the next request the trace holds for the device; it is
// answered with the reply recorded after it. The first request that differs stops the
// replay with a message naming the trace line and both byte strings.
//
// A serial device is a byte stream: what the program writes must continue the recorded
// writes byte for byte (however it splits them), at the recorded line rate; once a run of
// recorded writes is complete, the bytes the program read after it are sent, those after a
// line setting once the line runs at that rate.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kvplatform/trace_record.h"
#include "kvsim/serial_peer.h"
#include "kvsim/socket_peer.h"

namespace kvsim {

class TraceReplay final : public SocketPeer, public SerialPeer {
  public:
    // The records of one device: `device` or, when empty, the first device opened in the
    // trace. nullopt with error set for an unreadable trace or one without that device.
    static std::optional<TraceReplay> load(const std::string& path, const std::string& device,
                                           std::string& error);

    const std::string& transport() const { return transport_; }
    const std::string& device() const { return device_; }
    // What the device said about itself when it was opened (hid).
    const std::string& location() const { return location_; }
    const std::string& manufacturer() const { return manufacturer_; }

    bool present() const override { return true; }
    uint64_t generation() const override { return 0; }
    uint16_t productId() const override { return productId_; }
    bool setFeature(const uint8_t* data, size_t length) override;
    bool getFeature(uint8_t* data, size_t length) override;
    bool setOutput(const uint8_t* data, size_t length) override;
    bool request(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override;
    std::optional<std::vector<uint8_t>> takeInput(bool listening) override;

    void setLine(int baud, bool) override { baud_ = baud; }
    void hostWrite(const uint8_t* data, size_t length) override;
    size_t hostRead(uint8_t* data, size_t length) override;

    // The first mismatch; empty while the program does what the trace recorded.
    const std::string& mismatch() const { return mismatch_; }
    // Empty when every recorded request was served; otherwise names the first one left.
    std::string unserved() const;

  private:
    struct Entry {
        int line = 0;
        kv::platform::TraceRecord record;
    };

    // The next recorded exchange, checked against what the program sent (`seen`, in the
    // trace's words); nullptr after a mismatch.
    const Entry* expect(const std::string& kind, const std::string& seen,
                        const std::vector<uint8_t>* bytes, std::optional<uint32_t> code = {});
    // The reply recorded right after the request at `request`.
    const Entry* reply(const Entry& request, const std::string& kind, const std::string& seen);
    bool stop(std::string text);
    // Serial: passes line settings the program has made (false: one it has not made yet).
    bool skipLines(bool waitForRate);

    std::string transport_, device_, location_, manufacturer_;
    uint16_t productId_ = 0;
    std::vector<Entry> exchanges_;  // requests and their replies, in order
    std::vector<Entry> inputs_;     // input reports, in order
    size_t next_ = 0;
    size_t nextInput_ = 0;
    int lastLine_ = 0;
    size_t offset_ = 0;              // serial: bytes of exchanges_[next_] done
    std::vector<uint8_t> received_;  // serial: what arrived for exchanges_[next_]
    int baud_ = 0;                   // serial: the host's line rate
    std::string mismatch_;
};

}  // namespace kvsim
