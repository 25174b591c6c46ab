#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "kvplatform/backend.h"

namespace qtx {

std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "qtx: %s\n", message.c_str());
    return code;
}

bool parseNumber(const std::string& text, long low, long high, long& out) {
    // A leading zero is no octal prefix ("010" is ten), and blanks or signs make no number.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const auto isDigit = [hex](unsigned char c) {
        return hex ? std::isxdigit(c) : std::isdigit(c);
    };
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    errno = 0;
    const long v = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || v < low || v > high) return false;
    out = v;
    return true;
}

bool Args::flag(const std::string& name) const {
    for (const auto& w : words)
        if (w == "--" + name) return true;
    return false;
}

std::optional<std::string> Args::option(const std::string& name) const {
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--" + name) return words[i + 1];
    return std::nullopt;
}

std::vector<std::string> Args::positional(std::initializer_list<const char*> valueOptions) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].rfind("--", 0) == 0) {
            for (const char* name : valueOptions)
                if (words[i] == std::string("--") + name) ++i;
            continue;
        }
        out.push_back(words[i]);
    }
    return out;
}

bool Context::loadLibrary() {
    if (library_.loaded()) return true;
    const char* override = std::getenv("KV_LIBRARY");
    if (!library_.load(override && *override ? override : kv::binding::kLibraryFileName)) {
        std::fprintf(stderr, "qtx: cannot load %s: %s\n", kv::binding::kLibraryFileName,
                     library_.error().c_str());
        return false;
    }
    // Every entry is called without a further check: a library lacking one is refused.
    const auto missing = library_.missingEntries();
    if (!missing.empty()) {
        std::fprintf(stderr, "qtx: %s lacks the export %s\n", kv::binding::kLibraryFileName,
                     missing.front().c_str());
        library_.unload();
        return false;
    }
    return true;
}

bool Context::connect(bool quiet) {
    if (session_.handle != KV_NO_DEVICE) return true;
    if (!loadLibrary()) return false;
    const auto sleep = [](int ms) { kv::platform::systemClock().sleepMs(ms); };
    if (!kv::binding::detectDevice(access_, sleep)) {
        kv::binding::closeDevice(access_);
        if (!quiet) {
            const std::string& why = session_.openFailure;
            std::fprintf(stderr, "qtx: %s\n", why.empty() ? "no controller found" : why.c_str());
        }
        return false;
    }
    return true;
}

Context::~Context() {
    if (library_.loaded()) kv::binding::closeDevice(access_);
}

}  // namespace qtx
