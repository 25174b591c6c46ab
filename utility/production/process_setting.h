// The process setting of the production station: which steps run, the files they use, where
// the results go, and how the sequence starts. A setting file holds the eight values as
// eight lines.
#pragma once

#include <optional>
#include <string>

namespace kv::production {

// Switch bits of a setting (value 7 of the file).
enum SwitchBit : int {
    kAutoStartBit = 0x01,      // start whenever a controller is plugged in
    kPeriodicBit = 0x02,       // look for a controller every period
    kFirmwareBit = 0x04,       // firmware update
    kParametersBit = 0x08,     // parameter update (from the file, or reload default)
    kOpenShortBit = 0x10,      // open/short test
    kAutoSaveBit = 0x20,       // save the test result after the test
    kParameterFileBit = 0x40,  // the parameter step uses the file; clear: reload default
};

inline constexpr int kDefaultPeriod = 8;
// Longest path or text a setting value holds.
inline constexpr size_t kMaxValueLength = 259;

struct ProcessSetting {
    std::string firmwarePath;
    std::string firmwareFolder;
    std::string parameterPath;
    std::string parameterFolder;
    std::string resultFolder;
    std::string batchNumber;
    int switches = 0;
    int period = kDefaultPeriod;  // seconds

    bool has(int bit) const { return (switches & bit) != 0; }
    // Parameter update on with the file option off.
    bool reloadDefault() const { return has(kParametersBit) && !has(kParameterFileBit); }
    friend bool operator==(const ProcessSetting&, const ProcessSetting&) = default;
};

// The file's text: six text lines, then the switch bits and the period as decimals.
std::string formatProcessSetting(const ProcessSetting& setting);
// Accepted only when all eight lines are there: six texts of at most 259 characters (the
// line end dropped) and two decimal numbers.
std::optional<ProcessSetting> parseProcessSetting(const std::string& text);

// The most a setting file holds: eight lines of 260 characters with their line ends. A larger
// file is refused unread.
inline constexpr size_t kMaxSettingFileBytes = 8 * 262;
enum class SettingReadError { None, CannotOpen, TooLarge, NotASetting };
std::optional<ProcessSetting> readProcessSetting(const std::string& path,
                                                 SettingReadError* error = nullptr);
// What a user reads about a refused setting file.
std::string settingReadText(SettingReadError error);
// False with the reason in error when the file could not be written.
bool writeProcessSetting(const std::string& path, const ProcessSetting& setting,
                         std::string* error = nullptr);

// The detection period as the station uses it: below 1 counts as 1 second.
inline int usablePeriod(int seconds) {
    return seconds < 1 ? 1 : seconds;
}

}  // namespace kv::production
