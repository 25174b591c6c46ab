// `key = value` text used for the controller configuration and for the saved state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvsim {

class Config {
  public:
    // Lines are `key = value`; blank lines and lines starting with '#' are ignored, and a '#'
    // after a blank ends the value. Keys are
    // lower-cased; values keep their text without surrounding blanks. A later line wins.
    static std::optional<Config> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Config> load(const std::string& path, std::string* error = nullptr);
    // Writes the text to a temporary file and renames it over path.
    bool save(const std::string& path) const;
    std::string text() const;

    bool has(const std::string& key) const { return values_.count(key) != 0; }
    std::optional<std::string> get(const std::string& key) const;
    std::string get(const std::string& key, const std::string& fallback) const;
    void set(const std::string& key, const std::string& value);
    void erase(const std::string& key) { values_.erase(key); }
    const std::map<std::string, std::string>& entries() const { return values_; }

    // Typed reads. A present but malformed value gives the fallback and is recorded in
    // problems(). Numbers are decimal or 0x-prefixed hexadecimal.
    int64_t number(const std::string& key, int64_t fallback) const;
    bool flag(const std::string& key, bool fallback) const;  // 1/0, on/off, yes/no, true/false
    // Blank-separated bytes, each decimal or 0x-prefixed ("0x82 0 0 16").
    std::vector<uint8_t> bytes(const std::string& key, std::vector<uint8_t> fallback) const;
    // Blank-separated numbers.
    std::vector<int64_t> numbers(const std::string& key, std::vector<int64_t> fallback) const;
    const std::vector<std::string>& problems() const { return problems_; }
    void clearProblems() const { problems_.clear(); }

  private:
    std::map<std::string, std::string> values_;
    mutable std::vector<std::string> problems_;
};

// Reads one number text: decimal or 0x-prefixed hexadecimal.
std::optional<int64_t> parseNumber(std::string_view text);
std::string hexByte(uint8_t value);                       // "0x1f"
std::string hexBytes(const uint8_t* data, size_t count);  // "0x01 0x02"

// "" for the master, "slave<i>." for slave i.
std::string unitPrefix(int unit);

// The keys of one controller: the master reads `key`, slave i reads `slave<i>.key` and falls
// back to the master's `key`.
class UnitKeys {
  public:
    UnitKeys(const Config& config, int unit) : config_(config), unit_(unit) {}
    std::string key(const std::string& name) const;  // the key that holds the value
    int64_t number(const std::string& name, int64_t fallback) const;
    bool flag(const std::string& name, bool fallback) const;
    std::vector<uint8_t> bytes(const std::string& name, std::vector<uint8_t> fallback) const;
    std::vector<int64_t> numbers(const std::string& name, std::vector<int64_t> fallback) const;
    std::optional<std::string> get(const std::string& name) const;

  private:
    const Config& config_;
    int unit_;
};

}  // namespace kvsim
