/*
 * Builds the program settings in layers and writes them back to the user's store. load() starts
 * from defaults and lays the settings file, the machine store and the user store over them in that
 * order, so a later source overrides an earlier one. Only then does it repair folders, window
 * positions and the page index, because each layer may bring in unusable values. Two tables,
 * kNumbers and kPaths, drive both reading and saving, so an entry's name must stay the same for
 * stored values to be found again.
 */
#include "settings.h"

#include <atomic>
#include <cctype>
#include <cstdio>

namespace kv::shell {
namespace {

struct NumberField {
    const char* name;
    // An accessor function rather than a pointer to member, because a nested field such as
    // drawRect.left cannot be reached through a single member pointer.
    int& (*ref)(Settings&);
    bool flag;      // stored as 0 or 1
    // Limits the settings file only; the stores are read and written for entries with false here
    // too.
    bool inConfig;  // also read from the settings file
};

#define KV_FIELD(expr) [](Settings& s) -> int& { return s.expr; }
// In the order in which the store is written.
const NumberField kNumbers[] = {
    {"AbnMsg", KV_FIELD(abnMsg), true, true},
    {"DrawMode", KV_FIELD(drawMode), true, true},
    {"ShowSR", KV_FIELD(showSR), true, true},
    {"SysItgMode", KV_FIELD(sysItgMode), true, true},
    {"DrawRect.left", KV_FIELD(drawRect.left), false, false},
    {"DrawRect.top", KV_FIELD(drawRect.top), false, false},
    {"DrawRect.right", KV_FIELD(drawRect.right), false, false},
    {"DrawRect.bottom", KV_FIELD(drawRect.bottom), false, false},
    {"UtyPos.x", KV_FIELD(utyPos.x), false, false},
    {"UtyPos.y", KV_FIELD(utyPos.y), false, false},
    {"AbnPos.x", KV_FIELD(abnPos.x), false, false},
    {"AbnPos.y", KV_FIELD(abnPos.y), false, false},
    {"ChildIdx", KV_FIELD(childIdx), false, true},
    {"DiagIdx", KV_FIELD(diagIdx), false, false},
    {"ParaIdx", KV_FIELD(paraIdx), false, true},
    {"DebugIdx", KV_FIELD(debugIdx), false, true},
};
#undef KV_FIELD

struct PathField {
    const char* name;
    // Serves twice: as the initial value and as the fallback when a configured path is not a
    // folder.
    const char* folder;  // default folder name inside the data folder
    std::string Settings::*member;
};

const PathField kPaths[] = {
    {"CSVPath", "Diagnostic", &Settings::csvPath},
    {"LOGPath", "DeviceInfo", &Settings::logPath},
    {"PCSPath", "ProcessSetting", &Settings::pcsPath},
    {"KVFPath", "Firmware", &Settings::kvfPath},
    {"KVPPath", "Parameter", &Settings::kvpPath},
};

constexpr const char* kConfigSection = "Option";

// Integer value of a settings-file entry: leading blanks, an optional sign and decimal
// digits up to the first other character; no digits give 0, negative values 0.
int profileInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after every digit keeps the next multiplication far inside long long, however
        // long the text: "99999999999" ends as 2147483647.
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    }
    return negative ? 0 : static_cast<int>(value);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

void primaryQuarter(SettingsPoint& p, const ScreenMetrics& m) {
    p.x = m.primaryWidth / 4;
    p.y = m.primaryHeight / 4;
}

bool outside(const SettingsPoint& p, const ScreenMetrics& m) {
    // The far edges are exclusive: on a virtual screen 1920 wide, x = 1919 is inside and 1920 is
    // outside.
    return p.x < 0 || p.y < 0 || p.x >= m.virtualWidth || p.y >= m.virtualHeight;
}

}  // namespace

std::string dataFolder(Environment& env) {
    return join(env.localAppDataFolder(), kCompanyFolder);
}

SettingsLoader::SettingsLoader(Environment& env, Output output)
    : env_(env), output_(std::move(output)) {}

namespace {
std::atomic<bool> storeLinesShown{false};
}  // namespace

void showStoreLines(bool shown) {
    storeLinesShown = shown;
}

void SettingsLoader::print(const std::string& line) {
    if (output_) {
        output_(line);
    } else if (storeLinesShown) {
        // fputs adds no line end, so callers pass lines that already carry one.
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
}

Settings SettingsLoader::defaults() {
    Settings s;
    const std::string data = dataFolder(env_);
    for (const PathField& p : kPaths) s.*p.member = join(data, p.folder);
    const ScreenMetrics m = env_.screen();
    primaryQuarter(s.utyPos, m);
    primaryQuarter(s.abnPos, m);
    return s;
}

void SettingsLoader::applyConfigFile(Settings& s, const ProfileSource& file) {
    for (const NumberField& f : kNumbers) {
        if (!f.inConfig) continue;
        const auto v = file.value(kConfigSection, f.name);
        if (!v) continue;
        const int n = profileInt(*v);
        // A flag becomes 0 or 1, so "5" is held as 1. As profileInt turns negatives into 0, "-1"
        // switches a flag off here, while -1 in a store switches it on.
        f.ref(s) = f.flag ? (n != 0) : n;
    }
    for (const PathField& p : kPaths) {
        const auto v = file.value(kConfigSection, p.name);
        // The length must leave room for a terminator within kPathBufferBytes. A path failing any
        // test leaves the earlier value in place.
        if (v && !v->empty() && v->size() < kPathBufferBytes && env_.exists(*v)) s.*p.member = *v;
    }
}

void SettingsLoader::applyStore(Settings& s, const SettingsStore& store) {
    for (const NumberField& f : kNumbers) {
        const auto v = store.number(f.name);
        if (v) f.ref(s) = f.flag ? (*v != 0) : *v;
    }
    for (const PathField& p : kPaths) {
        const auto v = store.text(p.name, kPathBufferBytes);
        if (v) s.*p.member = *v;
    }
    // Both coordinates must come from the same store; half a position does not count as saved. The
    // flag is only ever raised here, so a user store without a position keeps what the machine
    // store set.
    if (store.number("AbnPos.x") && store.number("AbnPos.y")) s.abnPosSaved = true;
}

Settings SettingsLoader::load() {
    Settings s = defaults();
    if (auto file = env_.readProfile(join(env_.programFolder(), kConfigFileName)))
        applyConfigFile(s, *file);

    // The machine store holds an administrator's defaults; the user's own values win.
    const auto machine = env_.openStore(StoreRoot::LocalMachine, false);
    const auto user = env_.openStore(StoreRoot::CurrentUser, false);
    if (!machine)
        print("Failed to open registry in HKLM (" + env_.storeLocation(StoreRoot::LocalMachine) +
              ")!\n");
    // A missing machine store alone is followed by the OK line below; this message needs both
    // stores to be missing.
    if (!machine && !user)
        print("Failed to open registry HKCU (" + env_.storeLocation(StoreRoot::CurrentUser) +
              ")!\n");
    if (machine || user) print("OK to open registry !\n");
    if (machine) applyStore(s, *machine);
    if (user) applyStore(s, *user);
    ensureFolders(s);
    checkRectangles(s);
    // A remembered page outside the six pages would select no page at all.
    if (s.childIdx < 0 || s.childIdx >= kPageCount) s.childIdx = 0;
    return s;
}

void SettingsLoader::ensureFolders(Settings& s) {
    const std::string data = dataFolder(env_);
    // The data folder comes first because the default folders are created inside it.
    if (!env_.isFolder(data)) env_.createFolder(data);
    for (const PathField& p : kPaths) {
        std::string& value = s.*p.member;
        if (env_.isFolder(value)) continue;
        // A configured path that is not a folder is replaced by the default, not created.
        value = join(data, p.folder);
        if (!env_.isFolder(value)) env_.createFolder(value);
    }
}

void SettingsLoader::checkRectangles(Settings& s) {
    const ScreenMetrics m = env_.screen();
    SettingsRect& r = s.drawRect;
    // Only the top left corner must lie on the virtual screen. With a width of 1920, left 1900 and
    // right 2500 is kept, while left 1920 resets the whole rectangle.
    if (r.left >= r.right || r.top >= r.bottom || r.left < 0 || r.top < 0 ||
        r.left >= m.virtualWidth || r.top >= m.virtualHeight)
        r = SettingsRect{};
    if (outside(s.utyPos, m)) primaryQuarter(s.utyPos, m);
    if (outside(s.abnPos, m)) {
        primaryQuarter(s.abnPos, m);
        // The substitute position is not one the user chose, so save() must leave it out.
        s.abnPosSaved = false;
    }
}

// Only the user's store is written: a run as root must not turn this user's folders into
// every user's defaults.
bool SettingsLoader::save(const Settings& settings) {
    auto store = env_.openStore(StoreRoot::CurrentUser, true);
    if (!store) return false;
    // The accessors need a non-const Settings, and the address comparison below works only within
    // this one copy.
    Settings s = settings;
    for (const NumberField& f : kNumbers) {
        // A warning window never placed has no position of its own to keep.
        if (!s.abnPosSaved && (&f.ref(s) == &s.abnPos.x || &f.ref(s) == &s.abnPos.y)) continue;
        store->setNumber(f.name, f.flag ? f.ref(s) != 0 : f.ref(s));
    }
    for (const PathField& p : kPaths) store->setText(p.name, s.*p.member);
    // The setters report nothing, so this result is the only sign of a failed write.
    return store->commit();
}

}  // namespace kv::shell
