/*
 * Converts a process setting to its eight-line text and back. Both directions walk the fields
 * through lists of pointers to the members, and the lists must keep the same order, since a line
 * is known by its position alone. Parsing fills a local setting and returns it only when complete.
 */
#include "production/process_setting.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kv::production {
namespace {

// The next line of text without its line end; false at the end of the text.
bool nextLine(const std::string& text, size_t& at, std::string& line) {
    // A final line end adds no empty line: for an "a" and its line end, the first call moves the
    // offset to 2, the text's size, and the second returns false.
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line.assign(text, at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // written on another system
    return true;
}

std::optional<int> decimal(const std::string& line) {
    const char* begin = line.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (!*begin) return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    // Trailing text is refused: 8 with blanks around it gives 8, while 8s gives nothing.
    if (*end) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::string formatProcessSetting(const ProcessSetting& s) {
    std::ostringstream out;
    for (const std::string* v : {&s.firmwarePath, &s.firmwareFolder, &s.parameterPath,
                                 &s.parameterFolder, &s.resultFolder, &s.batchNumber})
        out << *v << '\n';
    out << s.switches << '\n' << s.period << '\n';
    return out.str();
}

std::optional<ProcessSetting> parseProcessSetting(const std::string& text) {
    ProcessSetting s;
    size_t at = 0;
    std::string line;
    for (std::string* v : {&s.firmwarePath, &s.firmwareFolder, &s.parameterPath, &s.parameterFolder,
                           &s.resultFolder, &s.batchNumber}) {
        // A longer line would run into the next value.
        if (!nextLine(text, at, line) || line.size() > kMaxValueLength) return std::nullopt;
        *v = line;
    }
    for (int* v : {&s.switches, &s.period}) {
        if (!nextLine(text, at, line)) return std::nullopt;
        const auto n = decimal(line);
        if (!n) return std::nullopt;
        *v = *n;
    }
    // Lines after the eighth are ignored.
    return s;
}

}  // namespace kv::production
