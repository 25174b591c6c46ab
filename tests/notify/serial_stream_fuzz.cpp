// Input: a serial byte stream from a controller. Byte 0 picks the series, byte 1 a split
// point; the rest is fed to the record assembler whole and in two pieces, which must give the
// same records, each starting with a byte that can start a frame, and to the plug-and-play
// matcher, whose result must stay one of its three values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/library_state.h"
#include "notify/pnp_matcher.h"
#include "notify/serial_assembler.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::vector<KVTouchRecord> assemble(uint8_t series, const uint8_t* data, size_t size, size_t cut) {
    kv::notify::SerialAssembler a(series);
    std::vector<KVTouchRecord> out;
    auto sink = [&](const KVTouchRecord& r) { out.push_back(r); };
    a.feed(data, cut, sink);
    a.feed(data + cut, size - cut, sink);
    return out;
}

bool same(const KVTouchRecord& a, const KVTouchRecord& b) {
    return a.status == b.status && a.xLow == b.xLow && a.xHigh == b.xHigh && a.yLow == b.yLow &&
           a.yHigh == b.yHigh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t series = data[0] % 3 == 2 ? kv::kSeriesVega : data[0] % 3;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;
    const size_t cut = length ? data[1] % (length + 1) : 0;
    const auto whole = assemble(series, stream, length, 0);
    const auto split = assemble(series, stream, length, cut);
    check(whole.size() == split.size());
    for (size_t i = 0; i < whole.size(); ++i) check(same(whole[i], split[i]));
    for (const auto& r : whole) {
        if (series == kv::kSeriesVega)
            check(r.status == 0x70 || r.status == 0x40);
        else
            check(kv::notify::SerialAssembler::startsFrame(series, r.status));
    }
    kv::notify::PnpMatcher matcher;
    std::atomic<int> result{0};
    matcher.feed(stream, length, series, result);
    check(result == 0 || result == kv::notify::kPnpMatch || result == kv::notify::kPnpMismatch);
    return 0;
}
