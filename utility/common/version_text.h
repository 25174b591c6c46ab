// Texts that name a firmware version: the letter of a sub type and the variant prefix.
#pragma once

#include <string>

namespace kv::text {

// Empty for 0, else the letter with code 64 + letter (1 gives "A").
std::string letterText(int letter);

// 0: empty; 1..199 "D%02d."; 200..249 "A%02d." (v - 199); 250 "T."; 251..255 "T%d." (v - 250).
std::string variantText(int variant);

}  // namespace kv::text
