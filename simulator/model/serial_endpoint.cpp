/*
 * Carries bytes between a serial host and the controller model. hostWrite gathers host bytes in
 * frame_ and submits each full command, provided setLine has announced the rate the controller
 * runs at. hostRead first calls collect, which moves a due reply and then any pushed input to
 * out_, and hands over as much as the caller has room for. awaiting_ links the two directions: it
 * is set by a submit and cleared once a reply has been fetched.
 */
#include "kvsim/endpoints.h"
#include "kvsim/states.h"

namespace kvsim {
namespace {
// A pause this long between two bytes ends a half-received frame.
constexpr uint64_t kFrameGapMs = 20;
}  // namespace

void SerialEndpoint::setLine(int baud, bool rts) {
    hostBaud_ = baud;
    frame_.clear();
    device_.lineChanged(baud, rts);
}

void SerialEndpoint::hostWrite(const uint8_t* data, size_t length) {
    // At another rate the controller receives only garbage and ignores it.
    if (hostBaud_ != device_.shared<SerialLine>().baud) {
        frame_.clear();
        return;
    }
    bool vega = device_.series() == Series::Vega;
    size_t frameLength = vega ? 5 : 6;
    uint64_t now = device_.clock().nowMs();
    if (!frame_.empty() && now - lastByteAt_ > kFrameGapMs) frame_.clear();
    lastByteAt_ = now;
    for (size_t i = 0; i < length; ++i) {
        frame_.push_back(data[i]);
        if (frame_.size() < frameLength) continue;
        // Vega commands are five bytes with no check byte. For the others the sixth byte must
        // match, and a frame that fails is dropped unanswered.
        bool valid = vega || checkByte(frame_.data()) == frame_[5];
        if (valid) {
            device_.submit(Bytes5{frame_[0], frame_[1], frame_[2], frame_[3], frame_[4]});
            awaiting_ = true;
        }
        frame_.clear();
    }
}

void SerialEndpoint::collect() {
    if (awaiting_) {
        if (auto reply = device_.readReply()) {
            awaiting_ = false;
            out_.insert(out_.end(), reply->begin(), reply->end());
            if (device_.series() != Series::Vega) {
                uint8_t check = checkByte(reply->data());
                // A requested corruption flips some bits of the check byte, so it is sure to
                // differ from the right one.
                if (device_.takeCorruptCheck()) check = static_cast<uint8_t>(check ^ 0x5A);
                out_.push_back(check);
            }
        }
    }
    while (auto bytes = device_.takeInput()) out_.insert(out_.end(), bytes->begin(), bytes->end());
}

size_t SerialEndpoint::hostRead(uint8_t* data, size_t length) {
    collect();
    size_t n = std::min(length, out_.size());
    for (size_t i = 0; i < n; ++i) {
        data[i] = out_.front();
        out_.pop_front();
    }
    return n;
}

void SerialEndpoint::purge() {
    out_.clear();
    frame_.clear();
}

}  // namespace kvsim
