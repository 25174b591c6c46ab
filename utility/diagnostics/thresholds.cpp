#include "thresholds.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "kvplatform/private_profile.h"

namespace kv::diag {
namespace {

struct Level {
    const char* name;
    int Thresholds::*field;
};
// Both passes walk this table, so a level without an entry here is never read from the file.
constexpr Level kLevels[] = {{"LevelB", &Thresholds::levelB},
                             {"LevelC", &Thresholds::levelC},
                             {"LevelE", &Thresholds::levelE},
                             {"LevelF", &Thresholds::levelF}};

}  // namespace

std::optional<int> profileNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digits = i;
    long long value = 0;
    // Clamping at every digit keeps the long long from overflowing: "99999999999" gives
    // 2147483647, and "-12abc" gives -12.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if ((value = value * 10 + (text[i] - '0')) > INT_MAX) value = INT_MAX;
    if (i == digits) return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

Thresholds readThresholds(const platform::PrivateProfile* file, std::optional<int> product) {
    Thresholds t;
    if (!file) return t;
    // Zero and negative numbers are accepted here, unlike in the product pass: with a default of
    // 80, a product value of 0 leaves 80.
    for (const Level& level : kLevels)
        if (auto v = file->value(kDefaultThresholdSection, level.name))
            if (auto n = profileNumber(*v)) t.*level.field = *n;
    if (!product) return t;
    const std::string section = "KV" + std::to_string(*product);
    for (const Level& level : kLevels)
        if (auto v = file->value(section, section + " " + level.name))
            if (auto n = profileNumber(*v); n && *n > 0) t.*level.field = *n;
    return t;
}

Thresholds loadThresholds(const std::string& programFolder, std::optional<int> product) {
    const std::string path = programFolder + "/" + kDiagnosticConfigFileName;
    std::string error;
    const auto file = platform::PrivateProfile::load(path, &error);
    // A missing file is the usual case; one that is there but refused is said once.
    static bool told = false;
    std::error_code ec;
    if (!file && !told &&
        std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
        told = true;
        std::fprintf(stderr, "%s; the default thresholds are used\n", error.c_str());
    }
    return readThresholds(file ? &*file : nullptr, product);
}

}  // namespace kv::diag
