// The panel-size and cover-lens tables a controller's firmware carries. They change only
// with the firmware, and reading them costs one (cover lens) or three (panel size)
// exchanges per code, most of them for codes the firmware rejects: so they are read once
// per firmware and kept in the user's cache folder, keyed by the firmware's identity.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kv_standard.h"

namespace kv::binding {

class FirmwareTables {
  public:
    enum Table { kPanelSize = 0, kCoverLens = 1 };
    static constexpr int kTables = 2;
    // Reads one code from the controller: its text, or nullopt when the firmware gives none.
    using Query = std::function<std::optional<std::string>(int code)>;

    // file: where the tables are kept ("" keeps them for this run only).
    explicit FirmwareTables(std::string file = defaultFile());

    // The identity of the firmware a controller runs: product, letter, variant, the full
    // version and the boot loader's version. The command vocabulary offers no checksum of
    // the firmware itself, so the version is the whole key.
    static std::string keyOf(const KVFirmwareInfo& info);

    // The texts of codes 0 .. last of a table of firmware key, read through query only
    // for the codes not kept yet (or all of them after readAgain()). What was read is
    // written to the file before this returns.
    std::vector<std::optional<std::string>> texts(const std::string& key, Table table, int last,
                                                  const Query& query);

    // The next look-up of each firmware reads its tables again (the user asked for a fresh
    // look at the controller).
    void readAgain();

    // "$XDG_CACHE_HOME/Korvanta Utility/firmware-tables", ~/.cache when the variable is unset.
    static std::string defaultFile();

    // The most firmwares the file keeps (the least recently used go first) and the size
    // above which a file is not read at all (16 full tables take about 0.7 MiB).
    static constexpr size_t kMaxFirmwares = 16;
    static constexpr size_t kMaxFileBytes = 1 << 20;

  private:
    struct Kept {
        std::map<int, std::optional<std::string>> codes[kTables];
        unsigned long long lastUse = 0;
    };
    void load();
    bool save();

    const std::string file_;
    bool loaded_ = false;
    unsigned long long uses_ = 0;
    std::map<std::string, Kept> kept_;
    // The tables readAgain() asked for that have not been read again yet.
    std::set<std::pair<std::string, int>> stale_;
};

}  // namespace kv::binding
