// Lyra series: FF presence test on serial ports, F3 00 reg 00 00 register read (r3, r4)
// and F2 00 reg value x register write. The monitor id lives in register 0x7C.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

constexpr uint8_t kLyraMonitor = 0x7C;

// Copies the keys that start with the prefix and "lyra_reg." into the registers. markWritten is
// set on restore, so that a restored register is saved again, and clear for configured values.
void applyKeys(const Config& source, const std::string& prefix, LyraRegisters& regs,
               bool markWritten) {
    std::string head = prefix + "lyra_reg.";
    for (const auto& [key, value] : source.entries()) {
        if (key.compare(0, head.size(), head) != 0) continue;
        auto reg = parseNumber(key.substr(head.size()));
        auto bytes = source.bytes(key, {});
        // The number is checked before it is cast to a byte, since 256 would wrap to register 0. A
        // key with a bad number or without exactly two bytes is skipped without a report.
        if (!reg || *reg < 0 || *reg > 0xFF || bytes.size() != 2) continue;
        regs.values[static_cast<uint8_t>(*reg)] = {bytes[0], bytes[1]};
        if (markWritten) regs.written.insert(static_cast<uint8_t>(*reg));
    }
}

Response presence(Request& r) {
    if (r.device.series() != Series::Lyra) return Response::pass();
    return Response::echo(r);
}

Response readLyra(Request& r) {
    if (r.device.series() != Series::Lyra) return Response::pass();
    auto& regs = r.unit.state<LyraRegisters>().values;
    uint8_t reg = r.command[2];
    auto it = regs.find(reg);
    // A register that was never set reads as 0, 0. The lookup with find() avoids adding an entry
    // for it.
    auto v = it == regs.end() ? std::pair<uint8_t, uint8_t>{0, 0} : it->second;
    return Response::reply(0xF3, 0, reg, v.first, v.second);
}

Response writeLyra(Request& r) {
    if (r.device.series() != Series::Lyra) return Response::pass();
    auto& regs = r.unit.state<LyraRegisters>();
    uint8_t reg = r.command[2];
    // Any of the 256 registers may be written; one that does not exist yet is created here.
    regs.values[reg] = {r.command[3], r.command[4]};
    // The mark is what makes save include this register, and markDirty tells the device that its
    // state has changed. Both are needed for a write to be kept.
    regs.written.insert(reg);
    r.device.markDirty();
    return Response::echo(r);
}

class LyraRegisterSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"lyra_reg.*", "lyra_reg.<n> = r3 r4: contents of Lyra register n", true}};
    }

    // Later steps override earlier ones: monitor_id fills the first byte of its register, then
    // plain lyra_reg keys apply to all units, then a slave's prefixed keys. A lyra_reg key for
    // 0x7C therefore wins over monitor_id.
    void configure(Controller& device) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            auto& regs = device.unit(i).state<LyraRegisters>();
            regs = LyraRegisters{};
            UnitKeys k(device.config(), i);
            regs.values[kLyraMonitor] = {static_cast<uint8_t>(k.number("monitor_id", 0)), 0};
            applyKeys(device.config(), "", regs, false);
            if (i) applyKeys(device.config(), unitPrefix(i), regs, false);
        }
    }

    // F2 is also registered by the Vega identification. Each handler passes for the other's
    // series, so both can stay installed.
    void install(Dispatch& d) override {
        d.on(0xFF, presence);
        d.on(0xF3, readLyra);
        d.on(0xF2, writeLyra);
    }

    // Writes out the marked registers under the same prefix and "lyra_reg." name that restore
    // looks for; the two must change together. at() finds each one because a register is stored
    // before it is marked.
    void save(const Controller& device, Config& state) const override {
        for (int i = 0; i < device.unitCount(); ++i) {
            const auto& regs = device.unit(i).state<LyraRegisters>();
            for (uint8_t reg : regs.written) {
                const auto& v = regs.values.at(reg);
                uint8_t b[2] = {v.first, v.second};
                state.set(unitPrefix(i) + "lyra_reg." + hexByte(reg), hexBytes(b, 2));
            }
        }
    }

    // Runs on top of the configured registers, so saved values replace configured ones. Calling
    // configure afterwards would drop them.
    void restore(Controller& device, const Config& state) override {
        for (int i = 0; i < device.unitCount(); ++i)
            applyKeys(state, unitPrefix(i), device.unit(i).state<LyraRegisters>(), true);
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeLyraRegisters() {
    return std::make_unique<LyraRegisterSubsystem>();
}

}  // namespace kvsim
