// Trace lines as outside input (a trace from the field fed to kvsim --replay): each line is
// parsed; whatever is accepted must read back the same after being written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kvplatform/trace_record.h"

namespace {

bool same(const kv::platform::TraceRecord& a, const kv::platform::TraceRecord& b) {
    return a.time == b.time && a.transport == b.transport && a.device == b.device &&
           a.direction == b.direction && a.report == b.report && a.code == b.code &&
           a.length == b.length && a.bytes == b.bytes && a.ok == b.ok && a.rate == b.rate &&
           a.vid == b.vid && a.pid == b.pid && a.location == b.location &&
           a.manufacturer == b.manufacturer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string error;
        const auto record = kv::platform::parseTraceLine(text.substr(start, end - start), error);
        if (record) {
            const auto again =
                kv::platform::parseTraceLine(kv::platform::formatTraceLine(*record), error);
            if (!again || !same(*record, *again)) __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        start = end + 1;
    }
    return 0;
}
