// Touch records and the event codes the callbacks receive.
#pragma once

#include <cstdint>

#include "kv_notify.h"

namespace kv::notify {

// The event code of a status byte.
int eventCode(uint8_t status);

inline uint16_t touchX(const KVTouchRecord& t) {
    return static_cast<uint16_t>(t.xLow | (t.xHigh << 8));
}
inline uint16_t touchY(const KVTouchRecord& t) {
    return static_cast<uint16_t>(t.yLow | (t.yHigh << 8));
}
inline bool isEmpty(const KVTouchRecord& t) {
    return (t.status | t.xLow | t.xHigh | t.yLow | t.yHigh) == 0;
}
inline KVTouchRecord makeRecord(uint8_t status, uint16_t x, uint16_t y) {
    return {status, uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
}

}  // namespace kv::notify
