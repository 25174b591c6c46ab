// A small JSON reader for the records the journal holds: a tree of values, read strictly
// (nothing after the value, nesting at most 64 deep).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::results {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;   // an array's, or an object's values
    std::vector<std::string> keys;  // an object's, in order, one per value

    // The member of that name; nullptr when absent or not an object.
    const JsonValue* get(const std::string& name) const;
    std::string string(const std::string& name, const std::string& fallback = "") const;
    double num(const std::string& name, double fallback = 0) const;
    std::vector<std::string> strings(const std::string& name) const;
};

std::optional<JsonValue> parseJson(const std::string& text);

}  // namespace kv::results
