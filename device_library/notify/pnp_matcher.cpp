/*
 * Compares a controller's identification answer with the string of its series and publishes the
 * verdict through an atomic. The expected strings are built at compile time.
 */
#include "notify/pnp_matcher.h"

#include "core/library_state.h"

namespace kv::notify {
namespace {

// The parameter type admits exactly 11 characters plus the terminating null, which the loop leaves
// out; '(' (0x28) becomes 0xA8.
constexpr PnpString withHighBit(const char (&text)[12]) {
    PnpString out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(text[i] | 0x80);
    return out;
}

}  // namespace

const PnpString& lyraPnpString() {
    static constexpr PnpString s = withHighBit("(01KVL6000)");
    return s;
}

const PnpString& vegaPnpString() {
    static constexpr PnpString s = withHighBit("(01KVV9000)");
    return s;
}

void PnpMatcher::feed(const uint8_t* data, size_t length, uint8_t series,
                      std::atomic<int>& result) {
    if (!(series & (kSeriesLyra | kSeriesVega))) {
        result = kPnpMismatch;
        return;
    }
    const PnpString& expected = (series & kSeriesVega) ? vegaPnpString() : lyraPnpString();
    for (size_t i = 0; i < length; ++i) {
        // Either verdict restarts the comparison at the next byte, so later bytes of the same call
        // can replace the result.
        if (data[i] != expected[position_]) {
            result = kPnpMismatch;
            position_ = 0;
        } else if (position_ + 1 == expected.size()) {
            result = kPnpMatch;
            position_ = 0;
        } else {
            ++position_;
        }
    }
}

}  // namespace kv::notify
