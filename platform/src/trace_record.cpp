/*
 * Turns trace records into single-line JSON objects and reads such lines back. Writing appends
 * fields to one string in a fixed order and leaves out optional ones that are unset. Reading
 * happens in two stages: a small parser first reduces the line to a map from key to text, then the
 * values are checked and converted into a record. Numbers and strings look alike once they are in
 * the map, so a value may be written either way. The first problem ends the reading and leaves its
 * reason in the caller's error string.
 */
#include "kvplatform/trace_record.h"

#include <cstdio>
#include <map>

namespace kv::platform {
namespace {

// The loop variable is unsigned on purpose: with a signed char, bytes from 0x80 up would be
// negative, fall below 0x20 and be escaped. As it stands they pass through unchanged, so UTF-8
// text survives.
void appendString(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            out += e;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// The length decides the comma: a string holding just the opening brace has size 1, so the first
// field gets none and later ones do. The key is copied without escaping and must therefore be
// plain text.
void field(std::string& out, const char* key, const std::string& value) {
    out += out.size() > 1 ? ",\"" : "\"";
    out += key;
    out += "\":";
    appendString(out, value);
}

void number(std::string& out, const char* key, long long value) {
    out += out.size() > 1 ? ",\"" : "\"";
    out += key;
    out += "\":" + std::to_string(value);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes two digits at a time, high half first: "2c" gives 2 << 4 | 12 = 0x2c. An odd length or a
// foreign character rejects the whole text, while empty text gives an empty vector, which is not
// the same as nullopt.
std::optional<std::vector<uint8_t>> unhex(const std::string& s) {
    if (s.size() % 2) return std::nullopt;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int h = hexDigit(s[i]), l = hexDigit(s[i + 1]);
        if (h < 0 || l < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(h << 4 | l));
    }
    return out;
}

// A flat JSON object of string and unsigned number values.
class FlatObject {
  public:
    // Keeps a reference to the text, which must outlive the parser.
    explicit FlatObject(const std::string& text) : s_(text) {}

    // One pass from left to right, with at_ as the sole position. Entries read before an error
    // stay in values, so the map is of use only after a true result. A comma must be followed by
    // another key, so {"a":1,} fails.
    bool parse(std::map<std::string, std::string>& values, std::string& error) {
        space();
        if (!take('{')) return fail(error, "not a JSON object");
        space();
        if (take('}')) return end(error);
        for (;;) {
            std::string key, value;
            space();
            if (!string(key)) return fail(error, "a key must be a string");
            space();
            if (!take(':')) return fail(error, "':' missing after \"" + key + "\"");
            space();
            if (peek() == '"') {
                if (!string(value)) return fail(error, "bad string for \"" + key + "\"");
            } else if (!digits(value)) {
                return fail(error, "\"" + key + "\" is neither a string nor a number");
            }
            // emplace does not overwrite, and a repeated key is an error rather than a silent
            // choice between two values.
            if (!values.emplace(key, value).second)
                return fail(error, "\"" + key + "\" appears twice");
            space();
            if (take('}')) return end(error);
            if (!take(',')) return fail(error, "',' or '}' missing");
        }
    }

  private:
    // Gives a zero character at the end of the text, so callers can look ahead without a bounds
    // check of their own.
    char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
    bool take(char c) {
        // The bounds check tells the zero that peek gives at the end from a real zero character in
        // the text.
        if (peek() != c || at_ >= s_.size()) return false;
        ++at_;
        return true;
    }
    // A carriage return counts as space, so a line ending in CR LF still parses once the newline
    // is cut off. A newline itself is not skipped.
    void space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
    }
    bool end(std::string& error) {
        space();
        return at_ == s_.size() || fail(error, "text after the object");
    }
    // The result is false in every case, so a caller can set the reason and return in one
    // statement.
    static bool fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }
    // Stops after ten digits and then fails if another one follows, so an overlong number is
    // refused rather than cut. A minus sign leaves out empty and fails too. For 1.5 the 1 is
    // accepted here, and parse then stumbles over the dot.
    bool digits(std::string& out) {
        while (peek() >= '0' && peek() <= '9' && out.size() < 10) out += s_[at_++];
        return !out.empty() && !(peek() >= '0' && peek() <= '9');
    }
    // Appends the decoded text to out and leaves at_ behind the closing quote. Text that ends
    // before that quote fails, and out may then hold a partial string.
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character has nothing to escape.
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (at_ + 4 > s_.size()) return false;
                    unsigned v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int d = hexDigit(s_[at_++]);
                        if (d < 0) return false;
                        // Each digit shifts in four bits: 001f runs through 0, 0, 1 and 0x1f.
                        v = v << 4 | static_cast<unsigned>(d);
                    }
                    if (v >= 0x80) return false;  // the writer escapes control characters only
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    const std::string& s_;
    size_t at_ = 0;
};

// Accepts decimal, or hexadecimal after a lower-case 0x. Ten characters are enough for both
// 4294967295 and 0xffffffff, and the limit keeps the sum well inside 64 bits, so the range test
// after the loop is reliable: 4294967296 is read correctly and then refused. A bare "0x" is taken
// as decimal and fails at the x.
std::optional<uint32_t> unsignedValue(const std::string& s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    uint64_t v = 0;
    size_t i = 0;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') {
        base = 16;
        i = 2;
    }
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i]);
        // hexDigit also knows letters, so the base test is what keeps them out of decimal numbers:
        // a gives 10, which is not below 10.
        if (d < 0 || d >= base) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
    }
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(v);
}

}  // namespace

std::string hexBytes(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

// An optional that holds a value is written even if that value is zero or empty, so empty bytes
// become "" and stay distinct from absent ones. Empty strings and a zero rate are left out, and
// parsing restores them as empty and zero.
std::string formatTraceLine(const TraceRecord& r) {
    std::string out = "{";
    field(out, "time", r.time);
    field(out, "transport", r.transport);
    field(out, "device", r.device);
    field(out, "direction", r.direction);
    if (!r.report.empty()) field(out, "report", r.report);
    if (r.code) {
        // The longest text, 0xffffffff, needs eleven characters with its terminator.
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", *r.code);
        field(out, "code", code);
    }
    if (r.length) number(out, "length", *r.length);
    if (r.bytes) field(out, "bytes", hexBytes(r.bytes->data(), r.bytes->size()));
    field(out, "result", r.ok ? "ok" : "failed");
    if (r.rate) number(out, "rate", r.rate);
    if (!r.vid.empty()) field(out, "vid", r.vid);
    if (!r.pid.empty()) field(out, "pid", r.pid);
    if (!r.location.empty()) field(out, "location", r.location);
    if (!r.manufacturer.empty()) field(out, "manufacturer", r.manufacturer);
    return out + "}";
}

// Keys it does not know are ignored, and a missing time becomes an empty string. The subscript
// operator adds an empty entry for an absent key, so presence has to be tested with count before
// that key is first read through it.
std::optional<TraceRecord> parseTraceLine(const std::string& line, std::string& error) {
    std::map<std::string, std::string> v;
    if (!FlatObject(line).parse(v, error)) return std::nullopt;
    TraceRecord r;
    for (const char* key : {"transport", "device", "direction", "result"}) {
        if (!v.count(key)) {
            error = std::string("\"") + key + "\" missing";
            return std::nullopt;
        }
    }
    r.time = v["time"];
    r.transport = v["transport"];
    r.device = v["device"];
    r.direction = v["direction"];
    r.report = v["report"];
    if (r.transport != "hid" && r.transport != "driver" && r.transport != "serial") {
        error = "unknown transport \"" + r.transport + "\"";
        return std::nullopt;
    }
    if (r.direction != "open" && r.direction != "close" && r.direction != "out" &&
        r.direction != "in" && r.direction != "line") {
        error = "unknown direction \"" + r.direction + "\"";
        return std::nullopt;
    }
    if (v["result"] != "ok" && v["result"] != "failed") {
        error = "result is neither \"ok\" nor \"failed\"";
        return std::nullopt;
    }
    r.ok = v["result"] == "ok";
    // The pairs hold pointers into r, so both fields share one check. An absent key leaves its
    // field unset, whereas a present but unreadable one rejects the line.
    for (auto [key, target] : {std::pair{"code", &r.code}, std::pair{"length", &r.length}}) {
        if (!v.count(key)) continue;
        *target = unsignedValue(v[key]);
        if (!*target) {
            error = std::string("bad \"") + key + "\"";
            return std::nullopt;
        }
    }
    if (v.count("bytes")) {
        r.bytes = unhex(v["bytes"]);
        if (!r.bytes) {
            error = "\"bytes\" is not hexadecimal";
            return std::nullopt;
        }
    }
    if (v.count("rate")) {
        const auto rate = unsignedValue(v["rate"]);
        // The rate is stored as an int, so values above its largest one are refused before the
        // cast.
        if (!rate || *rate > 0x7FFFFFFF) {
            error = "bad \"rate\"";
            return std::nullopt;
        }
        r.rate = static_cast<int>(*rate);
    }
    r.vid = v["vid"];
    r.pid = v["pid"];
    r.location = v["location"];
    r.manufacturer = v["manufacturer"];
    return r;
}

}  // namespace kv::platform
