// E3 descriptor tables: table 1 panel sizes (three parts per code), table 2 cover lenses.
//
//   panel.<code> = <name of up to 8 characters> <inches, e.g. 15.6> [W] [X]
//       parts 0 and 1 carry the name (zero-padded), part 2 r1 = the whole inches as two BCD
//       digits, r2 = tenths << 4 | W (bit 0, wide) | X (bit 3)
//   cover.<code> = <thickness, e.g. 1.1>[~<upper thickness>] <glass|pmma|film|none> [X]
//       r1 = thickness digits as nibbles, r2 = upper thickness or 0xFF, r3 = material
//       letter, r4 = 1 with X
#include <cctype>
#include <sstream>

#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// One set per device, not per unit. Byte 0 of each entry stays zero here, and readTable puts the
// opcode there in the reply.
struct Tables {
    std::map<uint8_t, std::array<Bytes5, 3>> panels;  // r1..r4 in bytes 1..4
    std::map<uint8_t, Bytes5> covers;
};

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "15.6" -> whole 15, tenths 6; false when malformed.
bool parseDecimal(const std::string& text, int& whole, int& tenths) {
    auto dot = text.find('.');
    // Without a point dot is npos, and substr then yields the whole text.
    auto w = parseNumber(text.substr(0, dot));
    // Two digits at most, since parsePanel packs them into one BCD byte.
    if (!w || *w < 0 || *w > 99) return false;
    whole = static_cast<int>(*w);
    tenths = 0;
    if (dot != std::string::npos) {
        // Exactly one digit must follow the point, so "15." and "15.65" are both malformed.
        if (text.size() != dot + 2 || !std::isdigit(static_cast<unsigned char>(text[dot + 1])))
            return false;
        tenths = text[dot + 1] - '0';
    }
    return true;
}

std::optional<std::array<Bytes5, 3>> parsePanel(const std::string& text) {
    std::istringstream in(text);
    std::string name, inches, flag;
    // Parts 0 and 1 hold four characters each, which is where the limit of eight comes from.
    if (!(in >> name >> inches) || name.size() > 8) return std::nullopt;
    int whole, tenths;
    if (!parseDecimal(inches, whole, tenths)) return std::nullopt;
    std::array<Bytes5, 3> parts{};
    // Character i goes to part i / 4, byte 1 + i % 4. The sixth character (i = 5) lands in part 1,
    // byte 2.
    for (size_t i = 0; i < name.size(); ++i)
        parts[i / 4][1 + i % 4] = static_cast<uint8_t>(name[i]);
    // "15.6 W" gives 0x15 here, then 0x60 for the tenths, which the W flag turns into 0x61.
    parts[2][1] = static_cast<uint8_t>((whole / 10) << 4 | (whole % 10));
    parts[2][2] = static_cast<uint8_t>(tenths << 4);
    // Flags may come in either order and in upper or lower case. An unknown word makes the whole
    // entry invalid.
    while (in >> flag) {
        if (lower(flag) == "w") {
            parts[2][2] |= 0x01;
        } else if (lower(flag) == "x") {
            parts[2][2] |= 0x08;
        } else {
            return std::nullopt;
        }
    }
    return parts;
}

std::optional<Bytes5> parseCover(const std::string& text) {
    std::istringstream in(text);
    std::string thickness, material, flag;
    if (!(in >> thickness >> material)) return std::nullopt;
    Bytes5 entry{};
    auto tilde = thickness.find('~');
    int w, t;
    // The whole millimetres must fit in one nibble, so the limit is 15. "1.1" becomes 0x11.
    if (!parseDecimal(thickness.substr(0, tilde), w, t) || w > 15) return std::nullopt;
    entry[1] = static_cast<uint8_t>(w << 4 | t);
    // Stays in place unless a '~' brings an upper thickness: "0.7~1.1" gives r1 = 0x07 and r2 =
    // 0x11.
    entry[2] = 0xFF;
    if (tilde != std::string::npos) {
        if (!parseDecimal(thickness.substr(tilde + 1), w, t) || w > 15) return std::nullopt;
        entry[2] = static_cast<uint8_t>(w << 4 | t);
    }
    std::string m = lower(material);
    if (m == "glass") {
        entry[3] = 'G';
    } else if (m == "pmma") {
        entry[3] = 'P';
    } else if (m == "film") {
        // The letter for film is 'A', not its initial. For "none" no branch sets r3, which stays
        // 0.
        entry[3] = 'A';
    } else if (m != "none") {
        return std::nullopt;
    }
    if (in >> flag) {
        if (lower(flag) != "x") return std::nullopt;
        entry[4] = 1;
    }
    return entry;
}

// r1 picks the table, r2 the code and r4 the part. Panels have parts 0..2 and covers only part 0;
// an unknown table, code or part is rejected.
Response readTable(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& tables = r.device.shared<Tables>();
    uint8_t code = r.command[2];
    uint8_t part = r.command[4];
    if (r.command[1] == 1) {
        auto it = tables.panels.find(code);
        if (it == tables.panels.end() || part > 2) return Response::reject(r);
        // Works on a copy, so the opcode goes into the reply and not into the stored table.
        Bytes5 b = it->second[part];
        b[0] = 0xE3;
        return Response::reply(b);
    }
    if (r.command[1] == 2) {
        auto it = tables.covers.find(code);
        if (it == tables.covers.end() || part != 0) return Response::reject(r);
        Bytes5 b = it->second;
        b[0] = 0xE3;
        return Response::reply(b);
    }
    return Response::reject(r);
}

class TableSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"panel.*", "panel.<code> = <name, up to 8 characters> <inches, e.g. 15.6> [W] [X]"},
            {"cover.*", "cover.<code> = <mm, e.g. 1.1>[~<mm>] <glass|pmma|film|none> [X]"}};
    }

    void configure(Controller& device) override {
        auto& tables = device.shared<Tables>();
        tables = Tables{};
        // The built-in entries go in first so that panel.1 and cover.1 can replace them.
        // Dereferencing without a check relies on these two literals being well formed.
        tables.panels[1] = *parsePanel("PNL156FW 15.6 W");
        tables.covers[1] = *parseCover("1.1 glass");
        const Config& c = device.config();
        for (const auto& [key, value] : c.entries()) {
            bool panel = key.rfind("panel.", 0) == 0;
            bool cover = key.rfind("cover.", 0) == 0;
            if (!panel && !cover) continue;
            // "panel." and "cover." are both six characters long, so the code starts at the same
            // place for either.
            auto code = parseNumber(key.substr(6));
            std::string problem;
            if (!code || *code < 0 || *code > 0xFF) {
                problem = key + ": the code must be 0..255";
            } else if (panel) {
                if (auto p = parsePanel(value)) {
                    tables.panels[static_cast<uint8_t>(*code)] = *p;
                } else {
                    problem = key + ": expected <name> <inches> [W] [X]: " + value;
                }
            } else if (auto e = parseCover(value)) {
                tables.covers[static_cast<uint8_t>(*code)] = *e;
            } else {
                problem = key + ": expected <mm>[~<mm>] <glass|pmma|film|none> [X]: " + value;
            }
            // A bad entry is reported and skipped. The table keeps what it had for that code, and
            // the remaining keys are still read.
            if (!problem.empty()) device.reportProblem(problem);
        }
    }

    void install(Dispatch& d) override { d.on(0xE3, readTable); }
};

}  // namespace

std::unique_ptr<Subsystem> makeTables() {
    return std::make_unique<TableSubsystem>();
}

}  // namespace kvsim
