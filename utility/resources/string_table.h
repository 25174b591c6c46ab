// The string table: texts by string id (600 to 1516). Each area of the program keeps its
// own section; string_table.cpp lists the sections.
#pragma once

#include <span>
#include <string>

namespace kv::res {

struct StringEntry {
    int id;
    const char* text;
};

// The text of a string id; empty when the table has no such id.
std::string loadString(int id);
bool hasString(int id);

// Sections, one per area.
std::span<const StringEntry> shellStrings();
std::span<const StringEntry> debugStrings();
std::span<const StringEntry> paramStrings();

}  // namespace kv::res
