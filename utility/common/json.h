// A small JSON writer: what qtx prints and the production results journal.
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
// Bytes as upper-case hexadecimal pairs separated by blanks ("0A 1F").
std::string hex(const uint8_t* bytes, size_t n);

}  // namespace kv
