/*
 * Builds JSON text by appending to one string, with no tree in between. Values, keys and opening
 * brackets first pass through separate(), which decides on the comma from a stack with one flag
 * per open container. Calls must come in document order: a key before its value, and an end for
 * each begin.
 */
#include "common/json.h"

#include <cstdio>

namespace kv {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string hex(const uint8_t* bytes, size_t n) {
    std::string out;
    // Room for a space, two digits and the terminator.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
        out += b;
    }
    return out;
}

// A key has already placed its comma, so the value after it adds none. The first member only
// clears its container's flag: in {"a":1,"b":2} just the key b gets a comma.
void Json::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

Json& Json::beginObject() {
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}
// Needs an open container: popping an empty stack is undefined.
Json& Json::endObject() {
    first_.pop_back();
    out_ += '}';
    return *this;
}
Json& Json::beginArray() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}
Json& Json::endArray() {
    first_.pop_back();
    out_ += ']';
    return *this;
}
Json& Json::key(const std::string& name) {
    separate();
    out_ += quoted(name) + ':';
    afterKey_ = true;
    return *this;
}
Json& Json::value(const std::string& text) {
    separate();
    out_ += quoted(text);
    return *this;
}
Json& Json::value(int64_t number) {
    separate();
    out_ += std::to_string(number);
    return *this;
}
Json& Json::value(double number, int decimals) {
    separate();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    out_ += text;
    return *this;
}
Json& Json::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

}  // namespace kv
