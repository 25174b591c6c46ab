// Journal lines as outside input (journals imported from other stations): each line is
// read; whatever is accepted must be written and read back to the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "results/unit_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (const auto record = kv::results::parseRecordLine(text.substr(start, end - start))) {
            const std::string line = kv::results::recordLine(*record);
            const auto again = kv::results::parseRecordLine(line);
            if (!again || kv::results::recordLine(*again) != line) std::abort();
        }
        start = end + 1;
    }
    return 0;
}
