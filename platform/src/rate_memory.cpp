#include "rate_memory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kvplatform/files.h"

namespace kv::platform {

namespace fs = std::filesystem;

namespace {

// Lines "RATE NAME"; names hold no line ends.
std::map<std::string, int> readRates(const std::string& file) {
    // No file yet means no rates, not an error.
    std::map<std::string, int> rates;
    auto in = openInputFile(file);
    if (!in) return rates;
    std::string line;
    while (std::getline(*in, line)) {
        std::istringstream words(line);
        int rate = 0;
        std::string name;
        // The name is the rest of the line, so it may contain spaces. Lines without a positive
        // rate or a name are ignored, and the last line for a name wins.
        if (words >> rate && std::getline(words >> std::ws, name) && rate > 0 && !name.empty())
            rates[name] = rate;
    }
    return rates;
}

}  // namespace

RateMemory::RateMemory(std::string file, std::string serialDir)
    : file_(std::move(file)), serialDir_(std::move(serialDir)) {}

std::string RateMemory::defaultFile() {
    return kv::platform::userCacheFile("serial-rates");
}

// Resolves the port and looks for a link with the same target: if /dev/ttyUSB0 is the target of a
// by-id link, that link's path is the name. A port that cannot be resolved keeps its given name.
std::string RateMemory::stableName(const std::string& port) const {
    std::error_code ec;
    const fs::path target = fs::canonical(port, ec);
    if (ec) return port;
    for (const char* kind : {"by-id", "by-path"}) {
        fs::directory_iterator it(serialDir_ + "/" + kind, ec);
        if (ec) continue;
        for (const auto& link : it) {
            // Each link has its own error code, so a dangling one is passed over without ending
            // the search.
            std::error_code linkEc;
            if (fs::canonical(link.path(), linkEc) == target && !linkEc)
                return link.path().string();
        }
    }
    return target.string();
}

std::optional<int> RateMemory::rate(const std::string& port) const {
    const auto rates = readRates(file_);
    const auto it = rates.find(stableName(port));
    if (it == rates.end()) return std::nullopt;
    return it->second;
}

bool RateMemory::remember(const std::string& port, int rate) const {
    auto rates = readRates(file_);
    const std::string name = stableName(port);
    // A line end in the name would split its entry into two lines when read back.
    if (name.find('\n') != std::string::npos) return false;
    auto it = rates.find(name);
    // An unchanged rate needs no write.
    if (it != rates.end() && it->second == rate) return true;
    rates[name] = rate;
    std::error_code ec;
    fs::create_directories(fs::path(file_).parent_path(), ec);
    return replaceFile(file_, [&](std::ostream& out) {
        for (const auto& [port, r] : rates) out << r << ' ' << port << '\n';
        return static_cast<bool>(out);
    });
}

}  // namespace kv::platform
