// The open/short thresholds of "QTXUtility.ini" beside the program: a default section and
// per-product overrides, read with private-profile semantics.
#pragma once

#include <optional>
#include <string>

namespace kv::platform {
class PrivateProfile;
}

namespace kv::diag {

inline constexpr const char* kDiagnosticConfigFileName = "QTXUtility.ini";
inline constexpr const char* kDefaultThresholdSection = "Default Threshold";

struct Thresholds {
    int levelB = 100;  // written into result files only
    int levelC = 100;  // debounce limit
    int levelE = 100;  // neighbour-difference limit
    int levelF = 100;  // absolute limit
    bool operator==(const Thresholds&) const = default;
};

// A decimal integer as an ini value holds it (blanks, a sign, digits up to the first other
// character); nullopt when it holds no digits.
std::optional<int> profileNumber(const std::string& text);

// The defaults of the file, then, with a product number, the product section "KV<product>"
// with keys "KV<product> LevelB" and so on: a value above 0 replaces the default. A missing
// file, key or a value that is no number keeps the built-in 100 (or no override).
Thresholds readThresholds(const platform::PrivateProfile* file, std::optional<int> product);
// The same from "QTXUtility.ini" in programFolder.
Thresholds loadThresholds(const std::string& programFolder, std::optional<int> product);

}  // namespace kv::diag
