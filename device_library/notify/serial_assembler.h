// Assembles touch records from the byte stream of one serial controller. Standard and Lyra
// controllers send six-byte frames with a check byte; Vega controllers five bytes of 7-bit
// coordinates. A byte that cannot start a frame is skipped, and a frame whose check byte
// is wrong is shifted to the next byte that can start one, so the stream resynchronises
// after garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kv_notify.h"

namespace kv::notify {

class SerialAssembler {
  public:
    using Sink = std::function<void(const KVTouchRecord&)>;

    explicit SerialAssembler(uint8_t seriesFlags = 0) : series_(seriesFlags) {}
    void feed(const uint8_t* data, size_t length, const Sink& sink);
    void reset() { position_ = 0; }

    // Whether byte can start a frame of the series.
    static bool startsFrame(uint8_t seriesFlags, uint8_t byte);

  private:
    void takeVega(const Sink& sink);
    void takeChecked(const Sink& sink);

    uint8_t series_;
    uint8_t bytes_[6] = {};
    size_t position_ = 0;
};

}  // namespace kv::notify
