// Private-profile (ini) files as the program's settings files use them: sections and keys
// are matched without regard to case, keys may contain blanks, the first of several equal
// keys wins, lines starting with ';' are comments, and a value wrapped in a pair of quotes
// loses them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

inline constexpr size_t kMaxProfileBytes = 1 << 20;

class PrivateProfile {
  public:
    static PrivateProfile parse(std::string_view text);
    // nullopt when the file cannot be read: missing, not a regular file, or larger than a
    // settings file ever is (error, when given, says which).
    static std::optional<PrivateProfile> load(const std::string& path,
                                              std::string* error = nullptr);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;

  private:
    struct Entry {
        std::string section, key, value;
    };
    std::vector<Entry> entries_;
    std::vector<std::string> sections_;
};

}  // namespace kv::platform
