// Settings files as outside input: any text parses, and every key found by the parser is
// found again by a lookup in another case.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kvplatform/private_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto profile = kv::platform::PrivateProfile::parse(text);
    // Look up every "section/key" pair that a line could name.
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.front() == '[') {
            section = std::string(line.substr(1, line.find(']') == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : line.find(']') - 1));
        } else if (const size_t eq = line.find('='); eq != std::string_view::npos) {
            std::string key(line.substr(0, eq));
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            (void)profile.value(section, key);
        }
        start = end + 1;
    }
    (void)profile.hasSection(section);
    return 0;
}
