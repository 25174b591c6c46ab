/*
 * Looks up a text by walking the sections in order and each section's entries in turn, with
 * loadString and hasString sharing the one search.
 */
#include "string_table.h"

#include <array>

namespace kv::res {
namespace {

using Section = std::span<const StringEntry> (*)();
constexpr std::array kSections{&shellStrings, &debugStrings, &paramStrings};

const char* find(int id) {
    // The first match wins, so an id present in two sections gets the earlier section's text. A
    // new section has to be added to kSections to be found.
    for (Section section : kSections)
        for (const StringEntry& e : section())
            if (e.id == id) return e.text;
    return nullptr;
}

}  // namespace

std::string loadString(int id) {
    const char* text = find(id);
    return text ? text : "";
}

bool hasString(int id) {
    return find(id) != nullptr;
}

}  // namespace kv::res
