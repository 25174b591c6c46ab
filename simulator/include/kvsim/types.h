// Basic types of the simulated controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvsim {

// One command or reply record: opcode (or echo / 0xAA) and four parameter bytes.
using Bytes5 = std::array<uint8_t, 5>;

// Reply byte 0 of a rejected command.
inline constexpr uint8_t kReject = 0xAA;

enum class Series { Standard, Lyra, Vega };

// The product number a Lyra (6000) or Vega (9000) controller reports by default; a standard
// controller's depends on its model: standardProduct.
inline int seriesProduct(Series series, int standardProduct) {
    switch (series) {
        case Series::Lyra:
            return 6000;
        case Series::Vega:
            return 9000;
        case Series::Standard:
            break;
    }
    return standardProduct;
}

// How the controller is attached to the host; decides report ids, reset behaviour and
// the interface code the controller reports.
enum class Link { Hid, DriverUsb, DriverSerial, Serial };

inline bool isUsb(Link link) {
    return link == Link::Hid || link == Link::DriverUsb;
}

// Check byte of a serial frame: the complement of the 8-bit sum.
inline uint8_t checkByte(const uint8_t* bytes, size_t count = 5) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(~sum);
}

}  // namespace kvsim
