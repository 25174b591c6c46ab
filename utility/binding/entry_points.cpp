/*
 * Fills the table of library entries by name and reports which are null. The three macros run over
 * the one list in KV_ENTRY_POINTS, so a new export is added there alone and is then declared,
 * resolved and checked.
 */
#include "binding/entry_points.h"

namespace kv::binding {

bool BoundLibrary::load(const std::string& fileName) {
    unload();
    if (!library_.open(fileName)) return false;
#define KV_RESOLVE_ENTRY(name) \
    entries_.name = reinterpret_cast<decltype(entries_.name)>(library_.symbol(#name));
    KV_ENTRY_POINTS(KV_RESOLVE_ENTRY)
#undef KV_RESOLVE_ENTRY
    return true;
}

void BoundLibrary::unload() {
    // The entries are cleared before the library closes, so the table holds no pointer into an
    // unloaded library. load comes through here first, so a failed load leaves every entry null.
    entries_ = EntryPoints{};
    library_.close();
}

std::vector<std::string> missingEntries(const EntryPoints& api,
                                        std::initializer_list<const char*> names) {
    std::vector<std::string> missing;
    for (const std::string name : names) {
        bool present = false;
#define KV_FIND_ENTRY(entry) \
    if (name == #entry) present = api.entry != nullptr;
        KV_ENTRY_POINTS(KV_FIND_ENTRY)
#undef KV_FIND_ENTRY
        if (!present) missing.push_back(name);
    }
    return missing;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::vector<std::string> BoundLibrary::missingEntries() const {
    std::vector<std::string> missing;
#define KV_CHECK_ENTRY(name) \
    if (!entries_.name) missing.emplace_back(#name);
    KV_ENTRY_POINTS(KV_CHECK_ENTRY)
#undef KV_CHECK_ENTRY
    return missing;
}

}  // namespace kv::binding
