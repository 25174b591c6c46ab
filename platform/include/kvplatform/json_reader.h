// The one JSON reader (RFC 8259): the trace's lines, and whatever else reads JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool flag = false;
    std::string text;                 // a string's text, or a number as it was written
    std::vector<JsonValue> items;     // an array's values
    std::vector<JsonMember> members;  // an object's, in order

    // The member named key of an object; nullptr when there is none.
    const JsonValue* find(const std::string& key) const;
    // A member's string, number or strings; the fallback (or none) when the member is
    // missing or of another kind.
    std::string string(const std::string& key, const std::string& fallback = "") const;
    double number(const std::string& key, double fallback = 0) const;
    std::vector<std::string> strings(const std::string& key) const;
    // A number's value (out of range: infinite, for the caller to clamp); 0 for any other kind.
    double toNumber() const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

// One JSON text; nullopt with the reason in error. An object naming a key twice is
// refused: which of the two counts would be a guess.
std::optional<JsonValue> parseJson(const std::string& text, std::string& error);

}  // namespace kv
