// The current generation's parameter groups 0..14 over F6: every group's item mask, items
// with limits and defaults, and the storage commands.
//
//   F6 00 9F 00 on      update lock; item writes are refused while no update is open
//                       (param.lock_required = 0 lifts that)
//   F6 00 90            flush: working values become the stored ones (r4 = status 0);
//                       param.flush_fails refuses it; with param.forget_flush the answer
//                       is the same and nothing is kept
//   F6 00 91 00 00      reload the tuning groups' (3..14) defaults; 91 55 AA: all groups
//   F6 00 92            reload the stored values
//   F6 08 90 / 08 91    activate calibration / calibration pre-setup
//   F6 02 90 AA v       all-sensor-driver switch
//   F6 0E 90 00 on, F6 0E 91, F6 0E 50   event halt: switch, clear, read (r3)
//
// Working values live in the item table (the item subsystem answers reads from it); a
// restart brings back the stored ones, so only flushed values survive a reset.
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

constexpr uint8_t kCoordinate = 8;
constexpr uint8_t kWordItems = 8;

bool isWordItem(uint8_t g, uint8_t i) {
    return g == kCoordinate && i < kWordItems;
}

// Items of each group (bit i = item i), as a controller of parameter version 1.20 has them.
constexpr uint16_t kGroupItems[15] = {0,      0x0007, 0x003F, 0x01FF, 0x003F,
                                      0x003F, 0x8F0F, 0x00FF, 0xFFFF, 0x000F,
                                      0x001F, 0x001F, 0x000F, 0x0003, 0x07FF};
constexpr uint8_t kPairItems[][2] = {{6, 0}, {6, 8}, {7, 0}};

bool isPair(uint8_t g, uint8_t i) {
    for (const auto& p : kPairItems)
        if (p[0] == g && p[1] == i) return true;
    return false;
}

// The factory table: every group's mask, items (limit, value), pair defaults and the
// group-specific reads.
std::map<ItemKey, ItemValue> factoryItems() {
    std::map<ItemKey, ItemValue> t;
    t[{0, 0}] = {0xFF, 0x7F};  // groups 0..14
    for (uint8_t g = 1; g <= 14; ++g) {
        t[{g, 0}] = {uint8_t(kGroupItems[g] & 0xFF), uint8_t(kGroupItems[g] >> 8)};
        for (uint8_t i = 0; i < 16; ++i) {
            if (!(kGroupItems[g] >> i & 1)) continue;
            if (isWordItem(g, i)) {
                const uint16_t value = uint16_t(0x100 * (i + 1) + g), limit = 0x0FFF;
                t[{g, uint8_t(16 + i)}] = {uint8_t(value), uint8_t(value >> 8)};
                t[{g, uint8_t(32 + i)}] = {uint8_t(limit), uint8_t(limit >> 8)};
                continue;
            }
            uint8_t limit = uint8_t(20 + g), value = uint8_t((g + i) % 10 + 1);
            if (g == kCoordinate && i >= 8 && i <= 10) limit = 1, value = i == 9;
            if (g == kCoordinate && i == 11) limit = 3, value = 0;
            t[{g, uint8_t(16 + i)}] = {limit, value};
            if (isPair(g, i)) t[{g, uint8_t(32 + i)}] = {0, value};
        }
    }
    // Panel: pin counts of master and slave, and the touch coordinate range in x and y
    // (4096 each; the draw test scales touches by it).
    t[{2, 2}] = {24, 16};
    t[{2, 3}] = {12, 8};
    t[{2, 4}] = {0, 0};
    t[{2, 5}] = {0, 0};
    t[{2, 6}] = {0x00, 0x10};
    t[{2, 7}] = {0x00, 0x10};
    t[{3, 1}] = {30, 40};  // finger thresholds
    t[{6, 1}] = {1, 2};    // water information words
    t[{6, 2}] = {3, 4};
    t[{8, 1}] = {0, 0};  // mounting code
    t[{10, 1}] = {0x34, 0x12};
    t[{11, 1}] = {0x78, 0x56};
    t[{13, 1}] = {0, 4};  // four driver chips, two per read
    t[{13, 2}] = {16, 16};
    t[{13, 3}] = {16, 8};
    return t;
}

// Copies from into the item values of groups first..14 (masks, items, specials).
void copyGroups(const std::map<ItemKey, ItemValue>& from, std::map<ItemKey, ItemValue>& to,
                uint8_t first) {
    for (const auto& [key, value] : from)
        if (key.first >= first && key.first <= 14) to[key] = value;
}

Response reply(uint8_t g, uint8_t n, uint8_t r3, uint8_t r4) {
    return Response::reply(0xF6, g, n, r3, r4);
}

Response storageCommand(Request& r, ParameterStore& store, ItemTable& table) {
    const uint8_t g = r.command[1], n = r.command[2], b3 = r.command[3], b4 = r.command[4];
    if (g == 0 && n == 0x9F) {
        store.updating = b4 != 0;
        return reply(g, n, 0, 0);
    }
    if (g == 0 && n == 0x90) {
        if (store.flushFails) return Response::reply(0xF6, 0xFF, 0xFF, 0, 0);
        if (store.forgetFlush) return reply(g, n, 0, 0);
        store.stored = table.values;
        ++store.flushes;
        for (const auto& [key, value] : table.values)
            if (store.defaults.count(key) && store.defaults.at(key) != value)
                table.written.insert(key);
        r.device.markDirty();
        return reply(g, n, 0, 0);
    }
    if (g == 0 && n == 0x91) {
        copyGroups(store.defaults, table.values, b3 == 0x55 && b4 == 0xAA ? 1 : 3);
        return reply(g, n, 0, 0);
    }
    if (g == 0 && n == 0x92) {
        table.values = store.stored;
        return reply(g, n, 0, 0);
    }
    if (g == kCoordinate && n == 0x90) {
        ++store.calibrationActivations;
        return reply(g, n, 0, 0);
    }
    if (g == kCoordinate && n == 0x91) {
        ++store.calibrationSetups;
        return reply(g, n, 0, 0);
    }
    if (g == 2 && n == 0x90 && b3 == 0xAA) {
        store.allSensorDriver = b4;
        return reply(g, n, 0, 0);
    }
    if (g == 14 && n == 0x90) {
        store.eventHalt = b4;
        return reply(g, n, 0, 0);
    }
    if (g == 14 && n == 0x91) {
        store.eventHalt = 0;
        return reply(g, n, 0, 0);
    }
    return Response::pass();
}

Response itemWrite(Request& r, ParameterStore& store, ItemTable& table) {
    const uint8_t g = r.command[1], n = r.command[2], i = uint8_t(n - 0x80);
    const ItemKey key{g, uint8_t(16 + i)};
    auto it = table.values.find(key);
    const bool locked = store.lockRequired && !store.updating;
    if (it == table.values.end() || locked || store.refused.count(key)) return reply(g, n, 0, 0xFF);
    if (isWordItem(g, i)) {
        it->second = {r.command[3], r.command[4]};
        return reply(g, n, 0, 0);
    }
    if (r.command[4] > it->second.first) return reply(g, n, 0, 0xFF);
    it->second.second = r.command[4];
    return reply(g, n, 0, 0);
}

Response item(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& store = r.unit.state<ParameterStore>();
    auto& table = r.unit.state<ItemTable>();
    const uint8_t g = r.command[1], n = r.command[2];
    if (g == 14 && n == 0x50) return reply(g, n, store.eventHalt, 0);
    if (n < 0x80) return Response::pass();  // reads: the item table answers
    Response storage = storageCommand(r, store, table);
    if (storage.kind() != Response::Kind::Pass) return storage;
    return itemWrite(r, store, table);
}

std::vector<ItemKey> parseRefused(const Config& config, const std::string& key) {
    std::vector<ItemKey> out;
    std::string text = config.get(key, "");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        auto dot = word.find('.');
        if (dot == std::string::npos) continue;
        auto g = parseNumber(word.substr(0, dot)), i = parseNumber(word.substr(dot + 1));
        if (g && i && *g >= 0 && *g <= 14 && *i >= 0 && *i < 16)
            out.push_back({uint8_t(*g), uint8_t(16 + *i)});
    }
    return out;
}

class ParameterStoreSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"param.lock_required",
             "item writes are refused unless the host opened an update (default 1)", true},
            {"param.refuse", "items whose writes are refused: <group>.<item> ...", true},
            {"param.flush_fails", "F6 00 90 is answered r1 = r2 = 0xFF and stores nothing (off)",
             true},
            {"param.forget_flush",
             "a flush is answered but keeps nothing: a reset brings the old values back", true},
        };
    }

    void configure(Controller& device) override {
        for (int u = 0; u < device.unitCount(); ++u) {
            UnitKeys k(device.config(), u);
            auto& table = device.unit(u).state<ItemTable>();
            // The item subsystem has filled the table with its own items and the configured
            // item.* keys; the parameter groups add what is missing, and widen the group
            // and panel masks unless those were configured.
            for (const auto& [key, value] : factoryItems()) {
                const std::string name =
                    "item." + std::to_string(key.first) + "." + std::to_string(key.second);
                const bool configured =
                    device.config().has(name) || device.config().has(unitPrefix(u) + name);
                const bool widened = key == ItemKey{0, 0} || key == ItemKey{2, 0};
                if (!configured && (widened || !table.values.count(key))) table.values[key] = value;
            }
            auto& store = device.unit(u).state<ParameterStore>();
            store = ParameterStore{};
            store.defaults = table.values;
            store.stored = table.values;
            store.lockRequired = k.flag("param.lock_required", true);
            store.flushFails = k.flag("param.flush_fails", false);
            store.forgetFlush = k.flag("param.forget_flush", false);
            for (const auto& key : parseRefused(device.config(), k.key("param.refuse")))
                store.refused.insert(key);
        }
    }

    void install(Dispatch& d) override { d.on(0xF6, item); }

    // A restart runs on what was stored.
    void reset(Controller& device) override {
        for (int u = 0; u < device.unitCount(); ++u) {
            auto& store = device.unit(u).state<ParameterStore>();
            device.unit(u).state<ItemTable>().values = store.stored;
            store.updating = false;
            store.eventHalt = 0;
        }
    }

    // The saved state holds the stored values, never unflushed ones.
    void save(const Controller& device, Config& state) const override {
        for (int u = 0; u < device.unitCount(); ++u) {
            const auto& table = device.unit(u).state<ItemTable>();
            const auto& store = device.unit(u).state<ParameterStore>();
            for (const auto& key : table.written) {
                auto it = store.stored.find(key);
                if (it == store.stored.end()) continue;
                uint8_t b[2] = {it->second.first, it->second.second};
                state.set(unitPrefix(u) + "item." + std::to_string(key.first) + "." +
                              std::to_string(key.second),
                          hexBytes(b, 2));
            }
        }
    }

    // Runs after the item subsystem has put the saved values into the table.
    void restore(Controller& device, const Config&) override {
        for (int u = 0; u < device.unitCount(); ++u)
            device.unit(u).state<ParameterStore>().stored =
                device.unit(u).state<ItemTable>().values;
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeParameterStore() {
    return std::make_unique<ParameterStoreSubsystem>();
}

}  // namespace kvsim
