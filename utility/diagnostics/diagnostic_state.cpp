/*
 * Pure functions that turn feature bits and coordinate settings into drawing flips and a build
 * permission.
 */
#include "diagnostic_state.h"

namespace kv::diag {

Orientation deriveOrientation(const std::array<uint8_t, 8>& f, const CoordinateBits& c,
                              bool exception) {
    Orientation o;
    o.transposed = f[2] & 0x10;
    o.invertedPolarity = f[1] & 0x01;
    o.hoppingCommandForm = f[0] & 0x02;
    o.effectiveSwap = (c.swapXY != 0) != o.transposed;
    static constexpr int kMounting[] = {0, 2, 3, 1};
    // Invert X alone gives 2 and mounting 1 toggles that to 0. Feature byte 5 bit 3 without a swap
    // toggles 2 again, so only flipB is set.
    int code = (2 * (c.invertX & 1) + (c.invertY & 1)) ^ kMounting[c.mounting & 3];
    if ((f[5] & 0x08) || exception) code ^= o.effectiveSwap ? 1 : 2;
    if (f[5] & 0x04) code ^= o.effectiveSwap ? 2 : 1;
    o.flipA = code & 1;
    o.flipB = code & 2;
    return o;
}

bool environmentReferencesAllowed(const std::array<uint8_t, 8>& f, uint16_t version,
                                  bool exception) {
    if (!(f[4] & 0x01)) return false;
    if (version > 1) return false;
    return !(version == 0 && exception);
}

}  // namespace kv::diag
