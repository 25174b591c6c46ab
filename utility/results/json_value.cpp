/*
 * Parses JSON text by recursive descent into a tree of JsonValue nodes, and reads members back out
 * of that tree. One cursor moves forward through the text: each parsing step starts where the last
 * one stopped, and the first step that fails ends the whole parse. Containers call back into the
 * general value step one level deeper for each element, which is where nesting is bounded. The
 * lookups work on the finished tree and answer a missing or wrongly typed member with a fallback
 * or an empty list, not an error.
 */
#include "results/json_value.h"

#include <cstdlib>

namespace kv::results {
namespace {

// The outermost value has depth 0 and each container adds one; a value at depth 65 is refused, so
// deeply nested text cannot exhaust the call stack.
constexpr int kMaxDepth = 64;

// Keeps a reference to the text, not a copy, so the text must outlive the reader. A reader is good
// for one document, as the cursor is not set back.
class Reader {
  public:
    explicit Reader(const std::string& t) : t_(t) {}

    // Blanks may follow the value, but anything else left over, as in "1 2", fails the document.
    bool document(JsonValue& v) {
        if (!value(v, 0)) return false;
        blanks();
        return at_ == t_.size();
    }

  private:
    void blanks() {
        while (at_ < t_.size() &&
               (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r'))
            ++at_;
    }
    // Moves the cursor only on a full match, so the caller can try one word after another at the
    // same place. Near the end of the text the comparison is with a shorter piece, which does not
    // match.
    bool word(const char* w) {
        const std::string s = w;
        if (t_.compare(at_, s.size(), s) != 0) return false;
        at_ += s.size();
        return true;
    }
    // Chooses by the first character. It expects a fresh v: null sets nothing and false leaves the
    // flag alone, both relying on the defaults.
    bool value(JsonValue& v, int depth) {
        if (depth > kMaxDepth) return false;
        blanks();
        if (at_ >= t_.size()) return false;
        const char c = t_[at_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.type = JsonValue::Type::String;
            return string(v.text);
        }
        if (word("true")) {
            v.type = JsonValue::Type::Bool;
            v.flag = true;
            return true;
        }
        if (word("false")) {
            v.type = JsonValue::Type::Bool;
            return true;
        }
        if (word("null")) return true;
        // Whatever fits nothing above is tried as a number, so a stray letter or a closing bracket
        // fails there for want of a digit.
        return number(v);
    }
    // Checks the form before converting, because strtod by itself would also take "inf",
    // hexadecimal or leading blanks. A point or an exponent needs digits after it: "-12e3" gives
    // -12000, while "1." and ".5" fail.
    bool number(JsonValue& v) {
        const size_t start = at_;
        if (at_ < t_.size() && t_[at_] == '-') ++at_;
        auto digits = [&] {
            const size_t from = at_;
            while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') ++at_;
            return at_ > from;
        };
        if (!digits()) return false;
        if (at_ < t_.size() && t_[at_] == '.') {
            ++at_;
            if (!digits()) return false;
        }
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            ++at_;
            if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-')) ++at_;
            if (!digits()) return false;
        }
        v.type = JsonValue::Type::Number;
        v.number = std::strtod(t_.substr(start, at_ - start).c_str(), nullptr);
        return true;
    }
    // Appends a code point as one to four bytes, six bits in each following byte: 0xE9 becomes
    // 0xC3 0xA9.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // The length is checked once for all four digits, so the loop can read without looking for the
    // end.
    bool hex4(unsigned& cp) {
        if (at_ + 4 > t_.size()) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = t_[at_++];
            cp <<= 4;
            if (h >= '0' && h <= '9')
                cp |= h - '0';
            else if (h >= 'a' && h <= 'f')
                cp |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                cp |= h - 'A' + 10;
            else
                return false;
        }
        return true;
    }
    bool string(std::string& out) {
        ++at_;  // the opening quote
        out.clear();
        while (at_ < t_.size()) {
            const char c = t_[at_++];
            if (c == '"') return true;
            // The cast matters where char is signed: the bytes of UTF-8 text would be negative
            // there and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= t_.size()) return false;
            const char e = t_[at_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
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
                    unsigned cp = 0;
                    if (!hex4(cp)) return false;
                    // Two escapes form one code point above 0xFFFF, each giving ten bits: D83D and
                    // DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    if (cp >= 0xD800 && cp < 0xDC00 && t_.compare(at_, 2, "\\u") == 0) {
                        at_ += 2;
                        unsigned low = 0;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    bool array(JsonValue& v, int depth) {
        ++at_;
        v.type = JsonValue::Type::Array;
        blanks();
        // An empty array has to be taken here: the loop expects a value first, which is also why
        // "[1,]" fails.
        if (at_ < t_.size() && t_[at_] == ']') return ++at_, true;
        for (;;) {
            v.items.emplace_back();
            if (!value(v.items.back(), depth + 1)) return false;
            blanks();
            if (at_ >= t_.size()) return false;
            if (t_[at_] == ']') return ++at_, true;
            if (t_[at_++] != ',') return false;
        }
    }
    bool object(JsonValue& v, int depth) {
        ++at_;
        v.type = JsonValue::Type::Object;
        blanks();
        if (at_ < t_.size() && t_[at_] == '}') return ++at_, true;
        for (;;) {
            blanks();
            if (at_ >= t_.size() || t_[at_] != '"') return false;
            std::string name;
            if (!string(name)) return false;
            blanks();
            if (at_ >= t_.size() || t_[at_++] != ':') return false;
            // Name and value are added together, so keys[i] stays the name of items[i]. A repeated
            // name is kept twice.
            v.keys.push_back(std::move(name));
            v.items.emplace_back();
            if (!value(v.items.back(), depth + 1)) return false;
            blanks();
            if (at_ >= t_.size()) return false;
            if (t_[at_] == '}') return ++at_, true;
            if (t_[at_++] != ',') return false;
        }
    }

    const std::string& t_;
    size_t at_ = 0;
};

}  // namespace

// The first member of a repeated name wins. The pointer leads into this value's own items and
// holds only while they are not changed or destroyed.
const JsonValue* JsonValue::get(const std::string& name) const {
    if (type != Type::Object) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == name) return &items[i];
    return nullptr;
}

// A member of another type gives the fallback too; a number is not turned into text.
std::string JsonValue::string(const std::string& name, const std::string& fallback) const {
    const JsonValue* v = get(name);
    return v && v->type == Type::String ? v->text : fallback;
}

double JsonValue::num(const std::string& name, double fallback) const {
    const JsonValue* v = get(name);
    return v && v->type == Type::Number ? v->number : fallback;
}

// Items that are not strings are left out: ["a", 1, "b"] gives a and b.
std::vector<std::string> JsonValue::strings(const std::string& name) const {
    std::vector<std::string> out;
    if (const JsonValue* v = get(name); v && v->type == Type::Array)
        for (const auto& item : v->items)
            if (item.type == Type::String) out.push_back(item.text);
    return out;
}

// A failed parse gives nullopt, not the part of the tree read so far.
std::optional<JsonValue> parseJson(const std::string& text) {
    JsonValue v;
    Reader reader(text);
    if (!reader.document(v)) return std::nullopt;
    return v;
}

}  // namespace kv::results
