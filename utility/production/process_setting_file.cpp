// Reading and writing process setting files.
#include <sstream>

#include "kvplatform/files.h"
#include "production/process_setting.h"

namespace kv::production {

std::optional<ProcessSetting> readProcessSetting(const std::string& path) {
    const auto in = platform::openInputFile(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file leaves the text empty, and parseProcessSetting then refuses it for want of a
    // first line.
    text << in->rdbuf();
    return parseProcessSetting(text.str());
}

bool writeProcessSetting(const std::string& path, const ProcessSetting& setting,
                         std::string* error) {
    const std::string text = formatProcessSetting(setting);
    return platform::replaceFile(
        path,
        [&](std::ostream& out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            // The stream state after the write is the callback's result, so a failed write is not
            // passed off as a good one.
            return static_cast<bool>(out);
        },
        error);
}

}  // namespace kv::production
