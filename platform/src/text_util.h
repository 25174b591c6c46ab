// Small text helpers shared by the platform layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// The colon-separated entries of an environment variable, empty entries dropped;
// nullopt when the variable is not set at all.
std::optional<std::vector<std::string>> environmentList(const char* name);
std::vector<std::string> splitList(std::string_view text, char separator);

std::string_view trim(std::string_view text);
bool equalsNoCase(std::string_view a, std::string_view b);
std::string lowerCase(std::string_view text);

// The first line of a (sysfs) file without its line end; nullopt when unreadable.
std::optional<std::string> readFirstLine(const std::string& path);

}  // namespace kv::platform
