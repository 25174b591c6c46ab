// A fixed-size text field of a record as a string: up to its first terminator and never
// beyond the field; empty for no field.
#pragma once

#include <cstring>
#include <string>

namespace kv::text {

inline std::string fieldText(const char* field, size_t size) {
    return field ? std::string(field, strnlen(field, size)) : std::string();
}

}  // namespace kv::text
