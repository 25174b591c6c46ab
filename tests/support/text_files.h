// Whole files as text, for tests that write inputs and read what programs wrote.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

std::string readText(const std::string& path);  // "" when it cannot be read
void writeText(const std::string& path, const std::string& text);
std::vector<std::string> textLines(const std::string& text);

}  // namespace kvtest
