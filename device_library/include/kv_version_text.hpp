// Texts that name a firmware version: the letter of a sub type and the variant prefix.
// Shared by the library's version texts and by the programs' file names and checks.
#pragma once

#include <cstdio>
#include <string>

namespace kv::text {

// Empty for 0, else the letter with code 64 + letter (1 gives "A").
inline std::string letterText(int letter) {
    if (letter == 0) return {};
    return std::string(1, static_cast<char>(letter + 64));
}

// 0: empty; 1..199 "D%02d."; 200..249 "A%02d." (v - 199); 250 "T."; 251..255 "T%d." (v - 250).
inline std::string variantText(int v) {
    char text[12] = {};
    if (v >= 1 && v <= 199)
        std::snprintf(text, sizeof text, "D%02d.", v);
    else if (v >= 200 && v <= 249)
        std::snprintf(text, sizeof text, "A%02d.", v - 199);
    else if (v == 250)
        std::snprintf(text, sizeof text, "T.");
    else if (v >= 251 && v <= 255)
        std::snprintf(text, sizeof text, "T%d.", v - 250);
    return text;
}

}  // namespace kv::text
