// The one JSON writer: what qtx prints, the production results journal and the trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class Json {
  public:
    Json& beginObject();
    Json& endObject();
    Json& beginArray();
    Json& endArray();
    Json& key(const std::string& name);
    Json& value(const std::string& text);
    Json& value(const char* text) { return value(std::string(text)); }
    Json& value(int64_t number);
    Json& value(int number) { return value(static_cast<int64_t>(number)); }
    Json& value(unsigned number) { return value(static_cast<int64_t>(number)); }
    Json& value(bool flag);
    // A number with this many decimals.
    Json& value(double number, int decimals);
    template <typename T>
    Json& field(const std::string& name, const T& v) {
        key(name);
        return value(v);
    }
    const std::string& str() const { return out_; }

  private:
    void separate();
    std::string out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

std::string quoted(const std::string& text);
// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when the bytes there are none.
size_t utf8Length(const std::string& text, size_t i);
// Bytes as upper-case hexadecimal pairs separated by blanks ("0A 1F").
std::string hex(const uint8_t* bytes, size_t n);
// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigit(char c);

}  // namespace kv
