#include "kvplatform/private_profile.h"

#include <algorithm>
#include <cctype>

#include "kvplatform/files.h"

namespace kv::platform {
namespace {

// The result is a view into the caller's text. Trimming also removes the carriage return that a
// CRLF file leaves at the end of each line.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Removes one matching pair only: "a" in double quotes becomes a, while a lone quote or a mixed
// pair stays as it is.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

PrivateProfile PrivateProfile::parse(std::string_view text) {
    PrivateProfile profile;
    std::string section;
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            section = lower(trim(
                line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            inSection = true;
            if (std::find(profile.sections_.begin(), profile.sections_.end(), section) ==
                profile.sections_.end())
                profile.sections_.push_back(section);
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string_view::npos) continue;
        profile.entries_.push_back({section, lower(trim(line.substr(0, eq))),
                                    std::string(unquote(trim(line.substr(eq + 1))))});
    }
    return profile;
}

std::optional<PrivateProfile> PrivateProfile::load(const std::string& path, std::string* error) {
    std::string text;
    if (readWholeFile(path, kMaxProfileBytes, text, error) != ReadStatus::Read) return std::nullopt;
    return parse(text);
}

std::optional<std::string> PrivateProfile::value(std::string_view section,
                                                 std::string_view key) const {
    const std::string s = lower(trim(section)), k = lower(trim(key));
    // Entries stay in file order, so the first of duplicate keys wins.
    for (const Entry& e : entries_)
        if (e.section == s && e.key == k) return e.value;
    return std::nullopt;
}

// A header without any entries counts too, which value() could not tell.
bool PrivateProfile::hasSection(std::string_view section) const {
    const std::string s = lower(trim(section));
    return std::find(sections_.begin(), sections_.end(), s) != sections_.end();
}

}  // namespace kv::platform
