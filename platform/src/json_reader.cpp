#include "kvplatform/json_reader.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_set>

#include "kvplatform/json.h"

namespace kv {
namespace {

void appendUtf8(std::string& out, uint32_t v) {
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | v >> 6);
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += static_cast<char>(0xE0 | v >> 12);
        out += static_cast<char>(0x80 | (v >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | v >> 18);
        out += static_cast<char>(0x80 | (v >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (v >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

class Reader {
  public:
    explicit Reader(const std::string& text) : s_(text) {}

    std::optional<JsonValue> document(std::string& error) {
        JsonValue v;
        if (!value(v, 0)) {
            error = error_;
            return std::nullopt;
        }
        space();
        if (at_ != s_.size()) {
            error = v.kind == JsonValue::Kind::Object ? "text after the object"
                                                      : "text after the value";
            return std::nullopt;
        }
        return v;
    }

  private:
    static constexpr int kMaxDepth = 64;

    char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
    bool take(char c) {
        if (at_ >= s_.size() || s_[at_] != c) return false;
        ++at_;
        return true;
    }
    void space() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
            ++at_;
    }
    bool fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    bool word(const char* w) {
        const std::string text = w;
        if (s_.compare(at_, text.size(), text) != 0) return false;
        at_ += text.size();
        return true;
    }

    bool value(JsonValue& v, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        space();
        const char c = peek();
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return string(v.text) || fail("bad string");
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        if (word("true") || word("false")) {
            v.kind = JsonValue::Kind::Bool;
            v.flag = s_[at_ - 2] == 'u';  // tr"u"e
            return true;
        }
        if (word("null")) return true;
        return fail("not a JSON value");
    }

    bool object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Object;
        take('{');
        space();
        if (take('}')) return true;
        std::unordered_set<std::string> keys;  // a long line of keys stays quick to check
        for (;;) {
            std::string key;
            space();
            if (peek() != '"' || !string(key)) return fail("a key must be a string");
            space();
            if (!take(':')) return fail("':' missing after \"" + key + "\"");
            if (!keys.insert(key).second) return fail("\"" + key + "\" appears twice");
            JsonValue member;
            space();
            if (peek() == '"') {
                member.kind = JsonValue::Kind::String;
                if (!string(member.text)) return fail("bad string for \"" + key + "\"");
            } else if (!value(member, depth + 1)) {
                return false;
            }
            v.members.push_back({key, std::move(member)});
            space();
            if (take('}')) return true;
            if (!take(',')) return fail("',' or '}' missing");
        }
    }

    bool array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::Array;
        take('[');
        space();
        if (take(']')) return true;
        for (;;) {
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            space();
            if (take(']')) return true;
            if (!take(',')) return fail("',' or ']' missing");
        }
    }

    bool digits() {
        const size_t from = at_;
        while (peek() >= '0' && peek() <= '9') ++at_;
        return at_ > from;
    }

    bool number(JsonValue& v) {
        const size_t from = at_;
        take('-');
        if (take('0')) {
            if (peek() >= '0' && peek() <= '9') return fail("a number may not start with 0");
        } else if (!digits()) {
            return fail("bad number");
        }
        if (take('.') && !digits()) return fail("bad number");
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return fail("bad number");
        }
        v.kind = JsonValue::Kind::Number;
        v.text = s_.substr(from, at_ - from);
        return true;
    }

    bool hex4(uint32_t& v) {
        if (at_ + 4 > s_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(s_[at_++]);
            if (d < 0) return false;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        return true;
    }

    bool string(std::string& out) {
        if (!take('"')) return false;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (static_cast<unsigned char>(c) >= 0x80) {
                // JSON text is UTF-8: other bytes would not survive being written again.
                const size_t n = utf8Length(s_, at_ - 1);
                if (n == 0) return false;
                out.append(s_, at_ - 1, n);
                at_ += n - 1;
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            switch (const char e = s_[at_++]) {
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
                    uint32_t v = 0;
                    if (!hex4(v)) return false;
                    if (v >= 0xD800 && v <= 0xDBFF) {  // a surrogate pair
                        uint32_t low = 0;
                        if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    } else if (v >= 0xDC00 && v <= 0xDFFF) {
                        return false;
                    }
                    appendUtf8(out, v);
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
    std::string error_;
};

}  // namespace

const JsonValue* JsonValue::find(const std::string& key) const {
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

std::string JsonValue::string(const std::string& key, const std::string& fallback) const {
    const JsonValue* v = find(key);
    return v && v->kind == Kind::String ? v->text : fallback;
}

double JsonValue::number(const std::string& key, double fallback) const {
    const JsonValue* v = find(key);
    return v && v->kind == Kind::Number ? v->toNumber() : fallback;
}

std::vector<std::string> JsonValue::strings(const std::string& key) const {
    std::vector<std::string> out;
    if (const JsonValue* v = find(key); v && v->kind == Kind::Array)
        for (const auto& item : v->items)
            if (item.kind == Kind::String) out.push_back(item.text);
    return out;
}

double JsonValue::toNumber() const {
    return kind == Kind::Number ? std::strtod(text.c_str(), nullptr) : 0;
}

std::optional<JsonValue> parseJson(const std::string& text, std::string& error) {
    return Reader(text).document(error);
}

}  // namespace kv
