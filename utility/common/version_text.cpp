/*
 * Picks a text by the range the number falls in; variantText starts from a zeroed buffer, so a
 * number outside its ranges, such as 0 or 256, gives an empty text.
 */
#include "common/version_text.h"

#include <cstdio>

namespace kv::text {

std::string letterText(int letter) {
    if (letter == 0) return {};
    return std::string(1, static_cast<char>(letter + 64));
}

std::string variantText(int v) {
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
