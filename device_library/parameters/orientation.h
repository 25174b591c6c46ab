// Orientation conversions of the coordinate group.
#pragma once

#include <cstdint>

namespace kv::params::orientation {

// Item protocol below parameter version 200: the controller stores the orientation
// relative to its mounting. T maps a mounting index to its orientation bits.
inline constexpr uint8_t kMounting[4] = {0, 6, 3, 5};

// The mounting index whose bits equal b (0 when none).
inline uint8_t mountingIndexOf(uint8_t b) {
    for (uint8_t j = 0; j < 4; ++j)
        if (kMounting[j] == b) return j;
    return 0;
}

// Earlier generation: register bits to orientation choice and back.
inline constexpr uint8_t kBitsToChoice[8] = {0, 7, 5, 2, 4, 3, 1, 6};
inline constexpr uint8_t kChoiceToBits[8] = {0, 6, 3, 5, 4, 2, 7, 1};

}  // namespace kv::params::orientation
