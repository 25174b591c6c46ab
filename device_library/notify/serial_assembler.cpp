/*
 * Turns a serial byte stream into touch records for a sink. feed collects bytes until a candidate
 * is full, then the take function of the series decodes it. The position survives between calls,
 * so a frame may be split over several reads.
 */
#include "notify/serial_assembler.h"

#include <cstring>

#include "core/library_state.h"
#include "notify/touch_event.h"

namespace kv::notify {

bool SerialAssembler::startsFrame(uint8_t series, uint8_t byte) {
    const uint8_t high = byte & 0xF0;
    if (series & kSeriesVega) return high == 0xF0 || high == 0xB0;
    if (series & kSeriesLyra) return high == 0x70 || high == 0x30;
    return high == 0x70 || high == 0x40 || byte == 0x0A || byte == 0x8A || byte == 0x8F;
}

void SerialAssembler::feed(const uint8_t* data, size_t length, const Sink& sink) {
    const bool vega = series_ & kSeriesVega;
    for (size_t i = 0; i < length; ++i) {
        if (position_ == 0 && !startsFrame(series_, data[i])) continue;
        bytes_[position_++] = data[i];
        if (vega && position_ == 5) takeVega(sink);
        if (!vega && position_ == 6) takeChecked(sink);
    }
}

void SerialAssembler::takeVega(const Sink& sink) {
    position_ = 0;
    const uint8_t status = (bytes_[0] & 0xF0) == 0xF0 ? 0x70 : 0x40;
    // Seven bits per byte, high part first: 0x10 and 0x05 give 128 * 16 + 5 = 2053.
    const auto x = static_cast<uint16_t>(128 * bytes_[1] + bytes_[2]);
    const auto y = static_cast<uint16_t>(128 * bytes_[3] + bytes_[4]);
    sink(makeRecord(status, x, y));
}

void SerialAssembler::takeChecked(const Sink& sink) {
    uint8_t sum = 0;
    for (int k = 0; k < 5; ++k) sum = static_cast<uint8_t>(sum + bytes_[k]);
    // The check byte is the complement of the 8-bit sum: 70 10 20 30 40 adds up to 0x110, kept as
    // 0x10, so EF is expected.
    if (static_cast<uint8_t>(~sum) == bytes_[5]) {
        position_ = 0;
        sink({bytes_[0], bytes_[1], bytes_[2], bytes_[3], bytes_[4]});
        return;
    }
    // Not a frame: drop its first byte, so the next byte completes a new candidate. A
    // candidate must start like a frame too, or garbage would come out as touches.
    do {
        // position_ drops before the copy, so the first pass moves the five bytes that remain.
        std::memmove(bytes_, bytes_ + 1, --position_);
    } while (position_ > 0 && !startsFrame(series_, bytes_[0]));
}

}  // namespace kv::notify
