// F6 g n hi lo: item-addressed parameters. F6 g n 00 00 reads item n of group g (r3, r4);
// F6 g 0x80+i lo v writes item 16+i (word items of group 8 take lo and v, byte items v)
// and answers the status in r4 (0xFF refuses). r1 and r2 echo the group and item;
// an unknown item answers r1 = r2 = 0xFF.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

using Key = std::pair<uint8_t, uint8_t>;

// Together these two make writes 0x80..0x87 of group 8, which are items 16..23, word items. Writes
// to other items change one byte.
constexpr uint8_t kWordGroup = 8;
constexpr uint8_t kWordItems = 8;

// Turns "8.16" into {8, 16}. The range is tested before the casts, because 256 would otherwise
// wrap to 0 and address a different item.
std::optional<Key> parseItemKey(const std::string& rest) {
    auto dot = rest.find('.');
    if (dot == std::string::npos) return std::nullopt;
    auto g = parseNumber(rest.substr(0, dot));
    auto n = parseNumber(rest.substr(dot + 1));
    if (!g || !n || *g < 0 || *g > 0xFF || *n < 0 || *n > 0xFF) return std::nullopt;
    return Key{static_cast<uint8_t>(*g), static_cast<uint8_t>(*n)};
}

void applyKeys(const Config& source, const std::string& prefix, ItemTable& table,
               bool markWritten) {
    std::string head = prefix + "item.";
    for (const auto& [key, value] : source.entries()) {
        if (key.compare(0, head.size(), head) != 0) continue;
        auto item = parseItemKey(key.substr(head.size()));
        auto bytes = source.bytes(key, {});
        // A key with a malformed item number or without exactly two bytes is skipped without a
        // report, and the item keeps its earlier value.
        if (!item || bytes.size() != 2) continue;
        // This can add an item as well as replace one. Handler writes need an existing item, so a
        // group 8 item, absent from the defaults, has to come from a key first.
        table.values[*item] = {bytes[0], bytes[1]};
        // Restored items are marked so that the next save writes them again; configured values
        // stay unmarked and are left out of the saved state.
        if (markWritten) table.written.insert(*item);
    }
}

// Items (1, 1), (2, 16) and (2, 17) are taken from the register file, so the registers must have
// their values before this runs. A register that is absent gives 0 and is not created by the
// lookup.
void defaults(ItemTable& table, const RegisterFile& regs) {
    auto code = [&](uint8_t reg) {
        auto it = regs.values.find(reg);
        return it == regs.values.end() ? uint8_t{0} : it->second[3];
    };
    table.values = {
        {{0, 0}, {0x07, 0x00}},  // groups 0, 1, 2
        {{0, 16}, {1, 20}},      // parameter version 1.20
        {{0, 17}, {0, 0}},
        {{0, 18}, {0, 0}},
        {{0, 19}, {0, 0}},
        {{1, 0}, {0x07, 0x00}},                // host interface items 0..2
        {{1, 1}, {0x03, regs.interfaceCode}},  // interface flags: maximum, value
        {{1, 2}, {0xC0, 0x00}},
        {{1, 16}, {0xFF, 0}},
        {{1, 17}, {0xFF, 0}},
        {{1, 18}, {0xFF, 0}},
        {{2, 0}, {0x03, 0x00}},  // panel items 0, 1: panel and cover codes
        {{2, 16}, {0xFF, code(0x3A)}},
        {{2, 17}, {0xFF, code(0x3B)}},
    };
}

Response item(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& table = r.unit.state<ItemTable>();
    uint8_t g = r.command[1];
    uint8_t n = r.command[2];
    // Bit 7 of n alone separates a write from a read.
    if (n < 0x80) {
        auto it = table.values.find({g, n});
        if (it == table.values.end()) return Response::reply(0xF6, 0xFF, 0xFF, 0, 0);
        return Response::reply(0xF6, g, n, it->second.first, it->second.second);
    }
    // Write index 0x81 becomes item 17. The largest, 0xFF, becomes 143, so the cast loses nothing.
    Key target{g, static_cast<uint8_t>(n - 0x80 + 16)};
    auto it = table.values.find(target);
    // A refused write still echoes g and n and shows 0xFF in r4, whereas a read of an unknown item
    // puts 0xFF in r1 and r2.
    if (it == table.values.end()) return Response::reply(0xF6, g, n, 0, 0xFF);
    bool word = g == kWordGroup && n - 0x80 < kWordItems;
    if (word) {
        it->second = {r.command[3], r.command[4]};
    } else {
        // For a byte item the first stored byte is the largest value accepted. Item (0, 16) starts
        // as {1, 20}, so writing 1 succeeds and writing 2 is refused, leaving 20 in place.
        if (r.command[4] > it->second.first) return Response::reply(0xF6, g, n, 0, 0xFF);
        it->second.second = r.command[4];
    }
    table.written.insert(target);
    r.device.markDirty();
    return Response::reply(0xF6, g, n, 0, 0);
}

class ItemSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"item.*", "item.<g>.<n> = r3 r4: item n of parameter group g", true}};
    }

    // The order sets the priority: defaults, then plain keys for all units, then the prefixed keys
    // of a slave, each overriding the one before. The table is emptied first, so written marks
    // from an earlier run do not survive.
    void configure(Controller& device) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            auto& table = device.unit(i).state<ItemTable>();
            table = ItemTable{};
            defaults(table, device.unit(i).state<RegisterFile>());
            applyKeys(device.config(), "", table, false);
            if (i) applyKeys(device.config(), unitPrefix(i), table, false);
        }
    }

    void install(Dispatch& d) override { d.on(0xF6, item); }

    // Saves just the items in written. at() relies on each written item also being in values,
    // which holds because both places that mark an item have stored or found its value first.
    void save(const Controller& device, Config& state) const override {
        for (int i = 0; i < device.unitCount(); ++i) {
            const auto& table = device.unit(i).state<ItemTable>();
            for (const auto& key : table.written) {
                const auto& v = table.values.at(key);
                uint8_t b[2] = {v.first, v.second};
                state.set(unitPrefix(i) + "item." + std::to_string(key.first) + "." +
                              std::to_string(key.second),
                          hexBytes(b, 2));
            }
        }
    }

    // Lays the saved items over whatever the table holds, so it belongs after configure, which
    // would clear them again.
    void restore(Controller& device, const Config& state) override {
        for (int i = 0; i < device.unitCount(); ++i)
            applyKeys(state, unitPrefix(i), device.unit(i).state<ItemTable>(), true);
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeItems() {
    return std::make_unique<ItemSubsystem>();
}

}  // namespace kvsim
