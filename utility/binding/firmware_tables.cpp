/*
 * Keeps the texts of each firmware's tables in memory and in one text file, so that the controller
 * is asked only for codes not yet known. texts() loads the file on first use, answers from the
 * kept codes, queries the rest and saves the whole file when something new was learnt. readAgain()
 * only marks tables as stale; each is emptied when texts() next looks it up. The limits texts()
 * applies to keys, codes and texts match those load() checks, because one line outside them makes
 * load() refuse the whole file.
 */
#include "binding/firmware_tables.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "kvplatform/files.h"
#include "kvplatform/trace_record.h"

namespace kv::binding {
namespace {

// The file: a first line naming it, then per firmware a line "firmware USE KEY" followed
// by its codes, "TABLE CODE HEX" (the text's bytes), "TABLE CODE +" (an empty text) or
// "TABLE CODE -" (the firmware gives no text).
constexpr const char* kMagic = "Korvanta Utility firmware tables 1";
// Inclusive, so a table holds up to 256 codes.
constexpr int kMaxCode = 255;
constexpr size_t kMaxText = 40;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Turns pairs of lower-case digits into bytes: "4b56" gives 4*16+11 = 75 and 5*16+6 = 86, the text
// "KV". Upper-case digits and zero bytes are refused; texts() cuts at the first zero byte, so none
// is ever saved.
std::optional<std::string> unhex(const std::string& hex) {
    if (hex.size() % 2 || hex.size() > 2 * kMaxText) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        text.push_back(static_cast<char>(hi * 16 + lo));
    }
    return text;
}

// The key is one blank-separated word on its "firmware" line, so a space or control character in
// it would break the reading back.
bool validKey(const std::string& key) {
    if (key.empty() || key.size() > 200) return false;
    for (char c : key)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

}  // namespace

FirmwareTables::FirmwareTables(std::string file) : file_(std::move(file)) {}

std::string FirmwareTables::defaultFile() {
    return kv::platform::userCacheFile("firmware-tables");
}

// The unsigned() casts make the stream write numbers: a character-sized field holding 65 gives
// "65", not "A", which keeps the key printable.
std::string FirmwareTables::keyOf(const KVFirmwareInfo& info) {
    std::ostringstream key;
    key << "product=" << info.product << ";letter=" << unsigned(info.letter)
        << ";variant=" << unsigned(info.variant) << ";version=" << info.major << '.' << info.minor
        << '.' << info.build << ";boot=" << unsigned(info.bootLetter) << '.'
        << unsigned(info.bootMajor) << '.' << unsigned(info.bootMinor);
    return key.str();
}

// Everything in the file or nothing: a file that is too big, or has one line that does not
// read, is not trusted at all (the next save replaces it).
void FirmwareTables::load() {
    // Set before any check, so a missing or refused file is not tried again at each look-up.
    loaded_ = true;
    if (file_.empty()) return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_, ec);
    if (ec || size > kMaxFileBytes) return;
    auto in = platform::openInputFile(file_);
    if (!in) return;
    // Filled apart from kept_, which is replaced only once the last line has been accepted.
    std::map<std::string, Kept> kept;
    std::string line;
    if (!std::getline(*in, line) || line != kMagic) return;
    Kept* current = nullptr;
    while (std::getline(*in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) return;
        if (first == "firmware") {
            unsigned long long use = 0;
            std::string key, rest;
            if (!(words >> use >> key) || (words >> rest) || !validKey(key) || kept.count(key))
                return;
            if (kept.size() >= kMaxFirmwares) return;
            // Later insertions do not move a std::map's elements, so this pointer stays valid
            // while the code lines that follow are read.
            current = &kept[key];
            current->lastUse = use;
            // The counter resumes from the highest use in the file, so the next look-up ranks as
            // newer than every firmware loaded.
            uses_ = std::max(uses_, use);
            continue;
        }
        int table = -1, code = -1;
        std::string value, rest;
        // A code line needs a firmware line before it, and its table must be a single digit below
        // kTables: 0 or 1.
        if (!current || first.size() != 1 || first[0] < '0' || first[0] >= '0' + kTables) return;
        table = first[0] - '0';
        if (!(words >> code >> value) || (words >> rest) || code < 0 || code > kMaxCode ||
            current->codes[table].count(code))
            return;
        if (value == "-") {
            current->codes[table][code] = std::nullopt;
        } else if (value == "+") {
            current->codes[table][code] = std::string();
        } else {
            auto text = unhex(value);
            if (!text) return;
            current->codes[table][code] = std::move(*text);
        }
    }
    // A read error ends the loop just as the end of the file does; without this test a partial
    // table would pass for a complete one.
    if (in->bad()) return;
    kept_ = std::move(kept);
}

bool FirmwareTables::save() {
    if (file_.empty()) return true;
    // The least recently used firmwares leave first.
    while (kept_.size() > kMaxFirmwares) {
        auto oldest = kept_.begin();
        // The firmware texts() has just looked up carries the highest lastUse, so it is not the
        // one removed.
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        kept_.erase(oldest);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    return platform::replaceFile(file_, [this](std::ostream& out) {
        out << kMagic << '\n';
        for (const auto& [key, kept] : kept_) {
            out << "firmware " << kept.lastUse << ' ' << key << '\n';
            for (int t = 0; t < kTables; ++t)
                for (const auto& [code, text] : kept.codes[t]) {
                    out << t << ' ' << code << ' ';
                    if (!text)
                        out << '-';
                    else if (text->empty())
                        out << '+';
                    else
                        out << platform::hexBytes(reinterpret_cast<const uint8_t*>(text->data()),
                                                  text->size());
                    out << '\n';
                }
        }
        return static_cast<bool>(out);
    });
}

// The result has one entry per code, with last capped at kMaxCode; a negative last gives an empty
// vector. A failed save is not reported, and the tables then still serve this run from memory.
std::vector<std::optional<std::string>> FirmwareTables::texts(const std::string& key, Table table,
                                                              int last, const Query& query) {
    if (!loaded_) load();
    last = std::min(last, kMaxCode);
    std::vector<std::optional<std::string>> texts(static_cast<size_t>(std::max(last + 1, 0)));
    // A key the file could not hold is answered straight from the controller, and nothing is kept.
    if (!validKey(key)) {
        for (int code = 0; code <= last; ++code) texts[size_t(code)] = query(code);
        return texts;
    }
    Kept& kept = kept_[key];
    kept.lastUse = ++uses_;
    auto& codes = kept.codes[table];
    // Erasing the mark here makes the fresh reading happen once; the firmware's other table keeps
    // its own mark.
    if (stale_.erase({key, table})) codes.clear();

    // New answers are held apart from codes until the loop is over, because whether to keep them
    // depends on all of them together.
    std::map<int, std::optional<std::string>> read;
    bool anyText = false;
    for (int code = 0; code <= last; ++code) {
        const auto it = codes.find(code);
        if (it != codes.end()) {
            texts[size_t(code)] = it->second;
            continue;
        }
        auto text = query(code);
        if (text && text->size() > kMaxText) text->resize(kMaxText);
        if (text && text->find('\0') != std::string::npos) text->resize(text->find('\0'));
        anyText = anyText || (text && !text->empty());
        texts[size_t(code)] = text;
        read[code] = std::move(text);
    }
    // A table of which not one code answered is a controller that did not answer: nothing
    // of it is kept.
    if (!read.empty() && (anyText || codes.size() > 0)) {
        codes.merge(read);
        save();
    }
    return texts;
}

void FirmwareTables::readAgain() {
    // Loading first lets the firmwares in the file be marked too; loaded later, their tables would
    // count as fresh.
    if (!loaded_) load();
    for (const auto& [key, kept] : kept_)
        for (int t = 0; t < kTables; ++t) stale_.insert({key, t});
}

}  // namespace kv::binding
