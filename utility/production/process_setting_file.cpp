// Reading and writing process setting files.

#include "kvplatform/files.h"
#include "production/process_setting.h"

namespace kv::production {

// An empty result has its reason in why: the 2096-byte limit (8 * 262) goes to the reader, text
// that was read must still pass parseProcessSetting, and a status other than Read or TooLarge
// counts as CannotOpen.
std::optional<ProcessSetting> readProcessSetting(const std::string& path, SettingReadError* error) {
    std::string text, reason;
    SettingReadError why = SettingReadError::None;
    std::optional<ProcessSetting> setting;
    switch (platform::readWholeFile(path, kMaxSettingFileBytes, text, &reason)) {
        case platform::ReadStatus::Read:
            setting = parseProcessSetting(text);
            if (!setting) why = SettingReadError::NotASetting;
            break;
        case platform::ReadStatus::TooLarge:
            why = SettingReadError::TooLarge;
            break;
        default:
            why = SettingReadError::CannotOpen;
            break;
    }
    // Written on success too, as None, so a value left from an earlier call is not mistaken for a
    // failure.
    if (error) *error = why;
    return setting;
}

// Each refusal has its own text; None leaves the switch and gives an empty string.
std::string settingReadText(SettingReadError error) {
    switch (error) {
        case SettingReadError::CannotOpen:
            return "cannot open the process setting file (missing, or not a file)";
        case SettingReadError::TooLarge:
            return "larger than a process setting file can be (" +
                   std::to_string(kMaxSettingFileBytes) + " bytes): not read";
        case SettingReadError::NotASetting:
            return "not a process setting file (eight lines expected)";
        case SettingReadError::None:
            break;
    }
    return "";
}

bool writeProcessSetting(const std::string& path, const ProcessSetting& setting,
                         std::string* error) {
    const std::string text = formatProcessSetting(setting);
    return platform::replaceFile(
        path,
        [&](std::ostream& out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            // A stream that failed during the write gives false here, which tells replaceFile that
            // the new content is incomplete.
            return static_cast<bool>(out);
        },
        error);
}

}  // namespace kv::production
