/*
 * Keeps the command registry and gives subcommands their number parsing, option lookup and access
 * to the controller. connect() loads the library itself when needed, runs the detection and leaves
 * the handle in session_, which access_ shares; the destructor closes the device. Loading and
 * connecting return at once when already done, so repeated calls do no harm.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "kvplatform/backend.h"

namespace qtx {

// The list is built on first use because Registrar objects in other source files add to it during
// static initialisation, in no fixed order between files.
std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "qtx: %s\n", message.c_str());
    return code;
}

// On failure out keeps its value. "0x1F" gives 31; a bare "0x" is too short to count as a prefix,
// and its 'x' then fails as a decimal digit.
bool parseNumber(const std::string& text, long low, long high, long& out) {
    // A leading zero is no octal prefix ("010" is ten), and blanks or signs make no number.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const auto isDigit = [hex](unsigned char c) {
        return hex ? std::isxdigit(c) : std::isdigit(c);
    };
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
    // On overflow strtol returns LONG_MAX, which would pass if high were that large; only errno
    // tells the two apart, and strtol does not clear it.
    errno = 0;
    const long v = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || v < low || v > high) return false;
    out = v;
    return true;
}

bool Args::flag(const std::string& name) const {
    for (const auto& [n, value] : options)
        if (n == name) return true;
    return false;
}

std::optional<std::string> Args::option(const std::string& name) const {
    std::optional<std::string> last;
    for (const auto& [n, value] : options)
        if (n == name) last = value;
    return last;
}

std::vector<std::string> Args::positional(std::initializer_list<const char*>) const {
    return operands;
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

namespace {

struct VegaFound {
    std::string path, model;
};
// The enumeration callback has no user pointer, so the result travels through this one, which is
// set only while the search runs.
VegaFound* vegaFound = nullptr;

void onVega(const char* path, const char* model, int) {
    if (vegaFound && vegaFound->path.empty()) *vegaFound = {path ? path : "", model ? model : ""};
}

// The detection opens no Vega-series controller (HID, driver, then the first standard or
// Lyra controller on a serial port); one that qtx list shows is named, with what it lacks.
std::string vegaOnly(const kv::binding::EntryPoints& kv) {
    if (!kv.EnumerateVegaDevices) return {};
    VegaFound found;
    vegaFound = &found;
    kv.EnumerateVegaDevices(onVega);
    vegaFound = nullptr;
    if (found.path.empty()) return {};
    return "a Vega-series controller (" + found.model + ") was found on " + found.path +
           ", but qtx does not open Vega controllers: they offer no parameter groups, "
           "diagnostic frames or firmware update (qtx list shows it)";
}

}  // namespace

bool Context::connect(bool quiet) {
    if (session_.handle != KV_NO_DEVICE) return true;
    if (!loadLibrary()) return false;
    const auto sleep = [](int ms) { kv::platform::systemClock().sleepMs(ms); };
    if (!kv::binding::detectDevice(access_, sleep)) {
        kv::binding::closeDevice(access_);
        if (!quiet) {
            // A reason left by the detection comes first, then a Vega controller, then the general
            // message; the extra search runs only when there is no such reason.
            std::string why = session_.openFailure;
            if (why.empty()) why = vegaOnly(api());
            std::fprintf(stderr, "qtx: %s\n", why.empty() ? "no controller found" : why.c_str());
        }
        return false;
    }
    return true;
}

// closeDevice works through the library's entries, so it runs in the destructor's body, while
// library_ still exists.
Context::~Context() {
    if (library_.loaded()) kv::binding::closeDevice(access_);
}

}  // namespace qtx
