/*
 * Turns key = value text into a Config and hands its values out as numbers, flags, lists or bytes.
 * Parsing is strict about the form of a line but keeps values as plain text; they are converted
 * when a typed getter asks for them. A getter that cannot convert a value returns the caller's
 * fallback and appends a message to problems_, which collects such messages even through const
 * access. UnitKeys sits on top and picks a slave's own key before the shared one. The same text
 * form serves for saving state and loading it again.
 */
#include "kvsim/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvplatform/files.h"

namespace kvsim {
namespace {

std::string trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Accepts a whole decimal or 0x number with an optional minus in front, so "-0x10" gives -16. A
// plus sign, inner blanks or trailing letters make the result empty rather than a partial number.
std::optional<int64_t> parseNumber(std::string_view text) {
    std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    size_t i = 0;
    if (t[0] == '-') {
        negative = true;
        i = 1;
    }
    int base = 10;
    // Needs at least one character after the prefix. A bare "0x" therefore stays decimal and is
    // turned down at the 'x'.
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Reached by a lone "-", which would otherwise count as zero.
    if (i >= t.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        int digit;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        // Tests before multiplying, because signed overflow is undefined. In base 10 with digit 8,
        // the largest value let through is (INT64_MAX - 8) / 10, which still leaves room for that
        // digit.
        if (value > (INT64_MAX - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return negative ? -value : value;
}

std::string hexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

std::string hexBytes(const uint8_t* data, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += hexByte(data[i]);
    }
    return out;
}

// The first malformed line fails the whole text, and error, if given, names its number counted
// from 1 with blank and comment lines included. Keys are lowered, values keep their case.
std::optional<Config> Config::parse(std::string_view text, std::string* error) {
    Config config;
    std::istringstream in{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        auto eq = t.find('=');
        // A missing '=' and a blank key both end up as an empty key, so one test covers them and
        // eq is a real position afterwards.
        std::string key = eq == std::string::npos ? std::string() : lower(trim(t.substr(0, eq)));
        if (key.empty()) {
            if (error) *error = "line " + std::to_string(number) + ": expected key = value";
            return std::nullopt;
        }
        std::string value = t.substr(eq + 1);
        // A '#' after a blank starts a comment.
        for (size_t i = 1; i < value.size(); ++i) {
            // The value still has the blank that followed '=', so "a = #x" yields an empty value.
            // The search starts at index 1, so "a=#x" keeps "#x", and "a=1#2" keeps "1#2" because
            // no blank precedes the '#'.
            if (value[i] == '#' && std::isspace(static_cast<unsigned char>(value[i - 1]))) {
                value.resize(i);
                break;
            }
        }
        // A key given twice keeps its last value.
        config.values_[key] = trim(value);
    }
    return config;
}

std::optional<Config> Config::load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    // A folder opens as a stream that reads nothing: it is no configuration.
    std::error_code ec;
    // The error_code overload keeps a failing check from throwing.
    if (!in || std::filesystem::is_directory(path, ec)) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string lineError;
    auto config = parse(text.str(), &lineError);
    if (!config && error) *error = path + ": " + lineError;
    return config;
}

std::string Config::text() const {
    std::string out;
    for (const auto& [key, value] : values_) out += key + " = " + value + "\n";
    return out;
}

bool Config::save(const std::string& path) const {
    return kv::platform::replaceFile(path, [&](std::ostream& out) {
        out << "# kvsim state: what was written to the controller\n" << text();
        // Hands the stream's state back, so a failed write is reported to replaceFile.
        return static_cast<bool>(out);
    });
}

// Looks the key up exactly as given, whereas parse and set store it in lower case; callers must
// pass lower-case names.
std::optional<std::string> Config::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string Config::get(const std::string& key, const std::string& fallback) const {
    return get(key).value_or(fallback);
}

void Config::set(const std::string& key, const std::string& value) {
    values_[lower(key)] = value;
}

// A missing key quietly gives the fallback, while an unreadable value also records a problem.
// Reading the same bad value twice records it twice, which Controller::configProblems evens out.
int64_t Config::number(const std::string& key, int64_t fallback) const {
    auto text = get(key);
    if (!text) return fallback;
    auto value = parseNumber(*text);
    if (!value) {
        problems_.push_back(key + ": not a number: " + *text);
        return fallback;
    }
    return *value;
}

bool Config::flag(const std::string& key, bool fallback) const {
    auto text = get(key);
    if (!text) return fallback;
    std::string t = lower(*text);
    if (t == "1" || t == "on" || t == "yes" || t == "true") return true;
    if (t == "0" || t == "off" || t == "no" || t == "false") return false;
    problems_.push_back(key + ": not on/off: " + *text);
    return fallback;
}

// A key that is present but blank gives an empty list, not the fallback. One bad word discards the
// numbers read before it.
std::vector<int64_t> Config::numbers(const std::string& key, std::vector<int64_t> fallback) const {
    auto text = get(key);
    if (!text) return fallback;
    std::vector<int64_t> out;
    std::istringstream in(*text);
    std::string word;
    while (in >> word) {
        auto value = parseNumber(word);
        if (!value) {
            problems_.push_back(key + ": not a list of numbers: " + *text);
            return fallback;
        }
        out.push_back(*value);
    }
    return out;
}

std::vector<uint8_t> Config::bytes(const std::string& key, std::vector<uint8_t> fallback) const {
    auto text = get(key);
    if (!text) return fallback;
    std::vector<uint8_t> out;
    // The key exists here, so numbers() returns {-1} when a word is unreadable. That fails the
    // range test below and leads to the caller's fallback; a plain empty list would pass as valid
    // input.
    for (int64_t n : numbers(key, {-1})) {
        if (n < 0 || n > 255) {
            problems_.push_back(key + ": not a list of bytes: " + *text);
            return fallback;
        }
        out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

std::string unitPrefix(int unit) {
    return unit > 0 ? "slave" + std::to_string(unit) + "." : "";
}

// For unit 2, "x" becomes "slave2.x" if that key is configured and stays "x" otherwise. Unit 0 has
// no prefix and uses the plain key. The chosen name also appears in problem messages, so they
// point at the key that was really read.
std::string UnitKeys::key(const std::string& name) const {
    if (unit_ > 0) {
        std::string own = unitPrefix(unit_) + name;
        if (config_.has(own)) return own;
    }
    return name;
}

int64_t UnitKeys::number(const std::string& name, int64_t fallback) const {
    return config_.number(key(name), fallback);
}

bool UnitKeys::flag(const std::string& name, bool fallback) const {
    return config_.flag(key(name), fallback);
}

std::vector<uint8_t> UnitKeys::bytes(const std::string& name, std::vector<uint8_t> fallback) const {
    return config_.bytes(key(name), std::move(fallback));
}

std::vector<int64_t> UnitKeys::numbers(const std::string& name,
                                       std::vector<int64_t> fallback) const {
    return config_.numbers(key(name), std::move(fallback));
}

std::optional<std::string> UnitKeys::get(const std::string& name) const {
    return config_.get(key(name));
}

}  // namespace kvsim
