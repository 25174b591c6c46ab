// Where the store is, and how its location may be shown.
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "results/store.h"

namespace kv::results {
namespace {

// The mask is one fixed text whatever it replaces, so a shown location does not tell how long the
// password is.
constexpr const char* kMask = "***";

// The span of the password in a server URL's user part, or npos.
std::pair<size_t, size_t> userPassword(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {std::string::npos, 0};
    const size_t start = scheme + 3;
    // Cut at the path or the query, so that an @ or a colon further on is not taken for part of
    // the user.
    const size_t end = url.find_first_of("/?", start);
    const std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    // The last @ is used, so a password that contains one stays wholly inside the span.
    const auto at = authority.rfind('@');
    if (at == std::string::npos) return {std::string::npos, 0};
    // The first colon ends the user name; a colon behind the @ is the port's, so ann@host:5432 has
    // no password.
    const auto colon = authority.find(':');
    if (colon == std::string::npos || colon > at) return {std::string::npos, 0};
    return {start + colon + 1, at - colon - 1};
}

// The spans of password=VALUE in the URL's query.
std::vector<std::pair<size_t, size_t>> queryPasswords(const std::string& url) {
    std::vector<std::pair<size_t, size_t>> out;
    const auto query = url.find('?');
    if (query == std::string::npos) return out;
    for (size_t at = query + 1; at < url.size();) {
        size_t end = url.find('&', at);
        if (end == std::string::npos) end = url.size();
        if (url.compare(at, 9, "password=") == 0) out.emplace_back(at + 9, end - at - 9);
        // At the last parameter end is the URL's size, so this steps past it and ends the loop.
        at = end + 1;
    }
    return out;
}

// Store= in section [Results] of a settings file; nothing when absent or empty.
std::optional<std::string> storeSetting(const std::string& path) {
    // A file that cannot be opened yields no lines and so counts as having no setting.
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[Results]";
        } else if (inSection && line.rfind("Store=", 0) == 0) {
            std::string value = line.substr(6);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // The first Store= line in the section decides, even when it is empty; later ones are
            // not read.
            if (value.empty()) return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string defaultStoreLocation() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (data && *data) {
        folder = data;
    } else {
        // Without HOME the path is relative to the working directory.
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : ".") + "/.local/share";
    }
    return folder + "/Korvanta Utility/results.sqlite";
}

std::string configuredStoreLocation(std::string& problem) {
    problem.clear();
    // The user's settings first, then the machine's (an administrator's line store).
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string machine = dirs && *dirs ? std::string(dirs) : "/etc/xdg";
    // Only the first folder of XDG_CONFIG_DIRS is looked in: "/a:/b" gives /a.
    const std::vector<std::string> folders = {
        config && *config ? config : std::string(home ? home : ".") + "/.config",
        machine.substr(0, machine.find(':'))};
    for (const auto& folder : folders) {
        const auto value = storeSetting(folder + "/Korvanta Utility/QTXUtility.conf");
        if (!value) continue;
        if (holdsPassword(*value)) {
            problem =
                "the results store setting holds a password and is not used; keep passwords "
                "in ~/.pgpass";
            // Stops the search, so the embedded default is used and not the machine's store. The
            // caller gets a usable location together with a problem to show.
            break;
        }
        return *value;
    }
    return defaultStoreLocation();
}

// A SQLite path is never searched, so a file name containing "password=" is accepted.
bool holdsPassword(const std::string& location) {
    if (!isServerLocation(location)) return false;
    return userPassword(location).first != std::string::npos || !queryPasswords(location).empty();
}

std::string maskedLocation(const std::string& location) {
    if (!isServerLocation(location)) return location;
    auto spans = queryPasswords(location);
    // The user part lies before the query, so inserting it in front keeps the spans in ascending
    // order, which the replacement below relies on.
    if (const auto user = userPassword(location); user.first != std::string::npos)
        spans.insert(spans.begin(), user);
    std::string out = location;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)  // from the end: spans stay valid
        out.replace(it->first, it->second, kMask);
    return out;
}

}  // namespace kv::results
