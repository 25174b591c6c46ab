// The earlier generation's parameter commands: E6 three-byte items, the pin table (E3 table
// 0), storing (EA, sent twice), reloading (EC, sent twice) and the update lock (F3 00 07,
// F7). The groups themselves live in bank-0 registers (the register subsystem).
//
//   e6.<a>.<b> = r1 r2 r3 r4   the answer to E6 a b 00 00; E6 01 0F v writes the
//                              anti-noise value (r4 of E6 01 01); unless configured,
//                              r3 of E6 00 00 is register 0x44 (the finger offset)
//   pin_table = r1 r2 r3 r4    E3 00 00 00 00 (r2, r3: sensor and driver pins + 1)
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// Registers the earlier groups use, with the values a fresh controller holds (r4).
constexpr std::pair<uint8_t, uint8_t> kRegisterDefaults[] = {
    {0x01, 100}, {0x02, 30},   {0x03, 40}, {0x34, 10}, {0x35, 11},   {0x36, 12},
    {0x37, 13},  {0x40, 0x10}, {0x41, 0},  {0x42, 0},  {0x43, 0x05}, {0x44, 2},
    {0x45, 1},   {0x4A, 20},   {0x4B, 15}, {0xF7, 5}};

struct PairState {
    uint8_t opcode = 0;
    Bytes5 first{};
    bool armed = false;
};

// EA and EC come in pairs: the second carries the first one's reply, i.e. the same bytes.
bool completesPair(Request& r) {
    auto& s = r.device.shared<PairState>();
    if (s.armed && s.opcode == r.opcode() && s.first == r.command) {
        s.armed = false;
        return true;
    }
    s = {r.opcode(), r.command, true};
    return false;
}

Response e6(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& p = r.unit.state<EarlierParameters>();
    if (r.command[1] == 1 && r.command[2] == 0x0F) {
        p.items[{1, 1}][3] = r.command[3];
        p.written.insert({1, 1});
        r.device.markDirty();
        return Response::echo(r);
    }
    auto it = p.items.find({r.command[1], r.command[2]});
    if (it == p.items.end()) return Response::reject(r);
    auto v = it->second;
    // The finger item's offset is what register 0x44 holds.
    if (r.command[1] == 0 && r.command[2] == 0 && !p.fingerConfigured)
        v[2] = r.unit.state<RegisterFile>().values[0x44][3];
    return Response::reply(0xE6, v[0], v[1], v[2], v[3]);
}

Response pinTable(Request& r) {
    if (r.device.series() != Series::Standard || r.command[1] != 0) return Response::pass();
    const auto& v = r.unit.state<EarlierParameters>().pinTable;
    return Response::reply(0xE3, v[0], v[1], v[2], v[3]);
}

Response store(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    if (r.command[2] == 0xAA && completesPair(r)) ++r.unit.state<EarlierParameters>().flushes;
    return Response::echo(r);
}

Response reload(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    if (completesPair(r) && r.command[2] == 0x00) {
        auto& p = r.unit.state<EarlierParameters>();
        ++p.reloads;
        if (r.command[4] == 0) {  // defaults; 1 reloads what was stored, which is current
            auto& file = r.unit.state<RegisterFile>();
            for (const auto& [reg, value] : p.defaultRegisters) file.values[reg] = value;
        }
    }
    return Response::echo(r);
}

Response lockFirstHalf(Request& r) {
    if (r.device.series() != Series::Standard || r.command[2] != 0x07) return Response::pass();
    return Response::echo(r);
}

Response lock(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    r.unit.state<EarlierParameters>().locked = r.command[4] != 0;
    return Response::echo(r);
}

class EarlierParameterSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"e6.*", "e6.<a>.<b> = r1 r2 r3 r4: answer to E6 a b (earlier parameter items)", true},
            {"pin_table", "E3 00 00 00 00 answer r1 r2 r3 r4 (default 0 41 31 0)", true},
        };
    }

    void configure(Controller& device) override {
        for (int u = 0; u < device.unitCount(); ++u) {
            UnitKeys k(device.config(), u);
            auto& p = device.unit(u).state<EarlierParameters>();
            p = EarlierParameters{};
            p.items[{0, 0}] = {0, 0, 2, 8};      // finger: value r4 / 2 + r3, limit r4 - 1
            p.items[{1, 0}] = {0, 0x55, 0, 10};  // anti-noise present, limit 10
            p.items[{1, 1}] = {0, 0, 3, 4};      // default 3, value 4
            for (const auto& [key, text] : device.config().entries()) {
                const std::string head = unitPrefix(u) + "e6.";
                if (key.compare(0, head.size(), head) != 0) continue;
                const std::string rest = key.substr(head.size());
                const auto dot = rest.find('.');
                auto a = parseNumber(rest.substr(0, dot));
                std::optional<int64_t> b;
                if (dot != std::string::npos) b = parseNumber(rest.substr(dot + 1));
                auto bytes = device.config().bytes(key, {});
                if (!a || !b || bytes.size() != 4) {
                    device.reportProblem(key + ": expected e6.<a>.<b> = r1 r2 r3 r4");
                    continue;
                }
                p.items[{uint8_t(*a), uint8_t(*b)}] = {bytes[0], bytes[1], bytes[2], bytes[3]};
            }
            p.fingerConfigured =
                device.config().has("e6.0.0") || device.config().has(unitPrefix(u) + "e6.0.0");
            auto pins = k.bytes("pin_table", {0, 41, 31, 0});
            pins.resize(4, 0);
            p.pinTable = {pins[0], pins[1], pins[2], pins[3]};

            auto& file = device.unit(u).state<RegisterFile>();
            for (const auto& [reg, value] : kRegisterDefaults)
                if (!file.values.count(reg)) file.values[reg] = {0, 0, 0, value};
            p.defaultRegisters = file.values;
        }
    }

    void install(Dispatch& d) override {
        d.on(0xE6, e6);
        d.on(0xE3, pinTable);
        d.on(0xEA, store);
        d.on(0xEC, reload);
        d.on(0xF3, lockFirstHalf);
        d.on(0xF7, lock);
        // Any other command in between starts a pair anew.
        d.intercept([](Request& r) {
            if (r.opcode() != 0xEA && r.opcode() != 0xEC)
                r.device.shared<PairState>().armed = false;
            return Response::pass();
        });
    }

    void reset(Controller& device) override {
        device.shared<PairState>() = {};
        for (int u = 0; u < device.unitCount(); ++u)
            device.unit(u).state<EarlierParameters>().locked = false;
    }

    void save(const Controller& device, Config& state) const override {
        for (int u = 0; u < device.unitCount(); ++u) {
            const auto& p = device.unit(u).state<EarlierParameters>();
            for (const auto& key : p.written) {
                const auto& v = p.items.at(key);
                state.set(unitPrefix(u) + "e6." + std::to_string(key.first) + "." +
                              std::to_string(key.second),
                          hexBytes(v.data(), v.size()));
            }
        }
    }

    void restore(Controller& device, const Config& state) override {
        for (int u = 0; u < device.unitCount(); ++u) {
            auto& p = device.unit(u).state<EarlierParameters>();
            auto bytes = state.bytes(unitPrefix(u) + "e6.1.1", {});
            if (bytes.size() != 4) continue;
            p.items[{1, 1}] = {bytes[0], bytes[1], bytes[2], bytes[3]};
            p.written.insert({1, 1});
        }
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeEarlierParameters() {
    return std::make_unique<EarlierParameterSubsystem>();
}

}  // namespace kvsim
