/*
 * Splits, trims and compares short texts such as environment lists and first lines of files.
 * environmentList rests on splitList and readFirstLine on trim.
 */
#include "text_util.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace kv::platform {

std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    // With ':' the text "a::b" gives "a" and "b". The last entry sets end to size(), so start
    // becomes size() + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<std::vector<std::string>> environmentList(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return splitList(value, ':');
}

// The result is a view into `text` and must not outlive it.
std::string_view trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters: tolower is undefined for negative char values other than EOF.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> readFirstLine(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    // An empty file gives an empty string, not nullopt, which is kept for a file that does not
    // open.
    if (!std::getline(in, line) && line.empty()) return std::string();
    return std::string(trim(line));
}

}  // namespace kv::platform
