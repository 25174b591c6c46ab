/*
 * Reads and writes whole files in binary mode, so bytes stay unchanged, and splits text into
 * lines.
 */
#include "text_files.h"

#include <fstream>
#include <sstream>

namespace kvtest {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": the final newline adds no line.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace kvtest
