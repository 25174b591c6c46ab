// Register reads and writes of the raw parameter list beyond plain bank 0: the extended
// banks 0x80, 0x90 and 0xA0, paired reads (r1 = 1: r3 carries the next register) and
// bank-0 registers that a controller does not answer.
//
//   bank.<bank>.<register> = value   contents of an extended-bank register
//   (register 0xFB, the block lengths, reads 16 32 16 64 unless reg.0xfb is configured)
//   param.paired_reads = 1           every list read below register 0xC0 pairs bytes
//   param.rejected_registers = ...   bank-0 registers answered 0xAA (e.g. 0xfb 0x80)
#include <sstream>

#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

constexpr uint8_t kListEnd = 0xC0;  // list blocks live below this bank-0 register
constexpr uint8_t kRegListLengths = 0xFB;

bool extendedBank(uint8_t bank) {
    return bank == 0x80 || bank == 0x90 || bank == 0xA0;
}

uint8_t bank0(Unit& unit, uint8_t reg) {
    const auto& values = unit.state<RegisterFile>().values;
    auto it = values.find(reg);
    return it == values.end() ? 0 : it->second[3];
}

uint8_t extended(Unit& unit, uint8_t bank, uint8_t reg) {
    const auto& values = unit.state<ParameterBanks>().values;
    auto it = values.find({bank, reg});
    return it == values.end() ? 0 : it->second;
}

Response read(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& banks = r.unit.state<ParameterBanks>();
    const uint8_t bank = r.command[1], reg = r.command[2];
    if (bank == 0) {
        if (banks.rejectedRegisters.count(reg)) return Response::reject(r);
        if (!banks.paired || reg >= kListEnd - 1) return Response::pass();
        return Response::reply(0xE0, 1, 0, bank0(r.unit, uint8_t(reg + 1)), bank0(r.unit, reg));
    }
    if (!extendedBank(bank)) return Response::pass();
    const uint8_t value = extended(r.unit, bank, reg);
    if (banks.paired && reg < 0xFF)
        return Response::reply(0xE0, 1, 0, extended(r.unit, bank, uint8_t(reg + 1)), value);
    return Response::reply(0xE0, 0, 0, 0, value);
}

Response write(Request& r) {
    if (r.device.series() != Series::Standard || !extendedBank(r.command[1]))
        return Response::pass();
    auto& banks = r.unit.state<ParameterBanks>();
    const std::pair<uint8_t, uint8_t> key{r.command[1], r.command[2]};
    banks.values[key] = r.command[4];
    banks.written.insert(key);
    r.device.markDirty();
    return Response::echo(r);
}

// Applies every `<prefix>bank.<b>.<r> = value` of source.
void applyBankKeys(Controller* report, const Config& source, const std::string& prefix,
                   ParameterBanks& banks, bool markWritten) {
    const std::string head = prefix + "bank.";
    for (const auto& [key, text] : source.entries()) {
        if (key.compare(0, head.size(), head) != 0) continue;
        const std::string rest = key.substr(head.size());
        const auto dot = rest.find('.');
        auto bank = parseNumber(rest.substr(0, dot));
        std::optional<int64_t> reg;
        if (dot != std::string::npos) reg = parseNumber(rest.substr(dot + 1));
        auto value = parseNumber(text);
        if (!bank || !reg || !value || !extendedBank(uint8_t(*bank)) || *reg < 0 || *reg > 0xFF ||
            *value < 0 || *value > 0xFF) {
            if (report)
                report->reportProblem(key + ": expected bank.<0x80|0x90|0xa0>.<register> = value");
            continue;
        }
        const std::pair<uint8_t, uint8_t> k{uint8_t(*bank), uint8_t(*reg)};
        banks.values[k] = uint8_t(*value);
        if (markWritten) banks.written.insert(k);
    }
}

class ParameterBankSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"bank.*", "bank.<bank>.<register> = value: extended-bank register (0x80, 0x90, 0xa0)",
             true},
            {"param.paired_reads", "register reads return the next register too (default 0)", true},
            {"param.rejected_registers", "bank-0 registers answered 0xAA, e.g. 0xfb 0x80", true},
        };
    }

    void configure(Controller& device) override {
        for (int u = 0; u < device.unitCount(); ++u) {
            UnitKeys k(device.config(), u);
            auto& banks = device.unit(u).state<ParameterBanks>();
            banks = ParameterBanks{};
            // Register 0xFB: the list's block lengths C, slave, B, A.
            device.unit(u).state<RegisterFile>().values.try_emplace(
                kRegListLengths, std::array<uint8_t, 4>{16, 32, 16, 64});
            banks.paired = k.flag("param.paired_reads", false);
            for (int64_t reg : k.numbers("param.rejected_registers", {}))
                if (reg >= 0 && reg <= 0xFF) banks.rejectedRegisters.insert(uint8_t(reg));
            // Slaves take the master's keys too; a malformed key is reported once.
            applyBankKeys(u ? nullptr : &device, device.config(), "", banks, false);
            if (u) applyBankKeys(&device, device.config(), unitPrefix(u), banks, false);
        }
    }

    void install(Dispatch& d) override {
        d.on(0xE0, read);
        d.on(0xE1, write);
    }

    void save(const Controller& device, Config& state) const override {
        for (int u = 0; u < device.unitCount(); ++u) {
            const auto& banks = device.unit(u).state<ParameterBanks>();
            for (const auto& key : banks.written)
                state.set(unitPrefix(u) + "bank." + hexByte(key.first) + "." + hexByte(key.second),
                          hexByte(banks.values.at(key)));
        }
    }

    void restore(Controller& device, const Config& state) override {
        for (int u = 0; u < device.unitCount(); ++u)
            applyBankKeys(nullptr, state, unitPrefix(u), device.unit(u).state<ParameterBanks>(),
                          true);
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeParameterBanks() {
    return std::make_unique<ParameterBankSubsystem>();
}

}  // namespace kvsim
