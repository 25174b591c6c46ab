/*
 * Translates a status byte into the event code for the callbacks.
 */
#include "notify/touch_event.h"

namespace kv::notify {

int eventCode(uint8_t status) {
    switch (status) {
        case 0x0A:
            return KV_EVENT_TOUCH_ENABLED;
        case 0x8A:
            return KV_EVENT_TOUCH_DISABLED;
        case 0x8F:
            return KV_EVENT_STATE;
        default:
            break;
    }
    const int point = status & 0x0F;
    // 0x72 gives KV_EVENT_TOUCH + 2; a high nibble other than 7 counts as a release.
    return ((status & 0xF0) == 0x70 ? KV_EVENT_TOUCH : KV_EVENT_RELEASE) + point;
}

}  // namespace kv::notify
