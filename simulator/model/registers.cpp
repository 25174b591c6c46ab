// Bank-0 registers: E0 00 reg 00 page reads r1..r4, E1 00 reg 00 value writes r4.
// Registers 0xF0 (state, scanning and data report bits), 0xF4 / 0xFC (feature flags),
// 0xFA (parameter checksum) and 0xFF (state words by page) are read-only.
#include <string>

#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

constexpr uint8_t kRegInterface = 0x00;
constexpr uint8_t kRegPanel = 0x3A;
constexpr uint8_t kRegCover = 0x3B;
constexpr uint8_t kRegMonitor = 0x49;
constexpr uint8_t kRegState = 0xF0;
constexpr uint8_t kRegFeatureLow = 0xF4;
constexpr uint8_t kRegFeatureHigh = 0xFC;
constexpr uint8_t kRegCrc = 0xFA;
constexpr uint8_t kRegStateWords = 0xFF;

// Only a host write is held to this list. writeRegister asks it before changing anything, while
// applyRegisterKeys does not, so a reg.* key can still set these registers.
bool readOnly(uint8_t reg) {
    return reg == kRegState || reg == kRegFeatureLow || reg == kRegFeatureHigh || reg == kRegCrc ||
           reg == kRegStateWords;
}

// Applies every `<prefix>reg.<n> = r1 r2 r3 r4` of source to the register file.
void applyRegisterKeys(const Config& source, const std::string& prefix, RegisterFile& file,
                       bool markWritten) {
    std::string head = prefix + "reg.";
    for (const auto& [key, value] : source.entries()) {
        // The prefix has to match from the first character. With an empty prefix only keys that
        // begin with "reg." get through.
        if (key.compare(0, head.size(), head) != 0) continue;
        auto reg = parseNumber(key.substr(head.size()));
        auto bytes = source.bytes(key, {});
        // A key whose number does not parse or lies outside 0..255, or whose value is not exactly
        // four bytes, is skipped and the loop goes on with the next one.
        if (!reg || *reg < 0 || *reg > 0xFF || bytes.size() != 4) continue;
        std::array<uint8_t, 4> v{bytes[0], bytes[1], bytes[2], bytes[3]};
        file.values[static_cast<uint8_t>(*reg)] = v;
        // save() stores only the registers in written. Restored ones are marked so that they reach
        // the next save as well; configured ones are not, so they keep following the
        // configuration.
        if (markWritten) file.written.insert(static_cast<uint8_t>(*reg));
    }
}

Response readRegister(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    if (r.command[1] != 0) return Response::reject(r);
    auto& file = r.unit.state<RegisterFile>();
    uint8_t reg = r.command[2];
    if (reg == kRegStateWords) {
        uint8_t page = r.command[4];
        if (page > 1) return Response::reject(r);
        // The odd word of the pair goes out first. Page 1 picks words 3 and 2, so w3 = 0x1234 and
        // w2 = 0x5678 are answered as E0 12 34 56 78.
        uint16_t high = file.stateWords[page * 2 + 1];
        uint16_t low = file.stateWords[page * 2];
        return Response::reply(0xE0, high >> 8, high & 0xFF, low >> 8, low & 0xFF);
    }
    // A register that was never set reads as four zeros. Using find() keeps a mere read from
    // adding an entry.
    std::array<uint8_t, 4> v{};
    if (auto it = file.values.find(reg); it != file.values.end()) v = it->second;
    if (reg == kRegState) {
        const auto& scan = r.unit.state<ScanState>();
        // These bits are laid over a copy at read time, so the stored register stays as it was.
        // Interface code 1 puts 0x10 into r3; the other bits of r3 still come from the register
        // file.
        v[2] = static_cast<uint8_t>((v[2] & ~0x30) | ((file.interfaceCode & 3) << 4));
        // Taken from ScanState on each read, so an F0 or F1 command shows up here at once. With
        // scanning and the data report both on, the low two bits are 3.
        v[3] = static_cast<uint8_t>((v[3] & ~0x03) | (scan.scanning ? 1 : 0) |
                                    (scan.dataReport ? 2 : 0));
    }
    return Response::reply(0xE0, v[0], v[1], v[2], v[3]);
}

// Changes r4 alone; r1..r3 keep their values, or are zero if the register had no entry yet.
Response writeRegister(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    uint8_t reg = r.command[2];
    if (r.command[1] != 0 || readOnly(reg)) return Response::reject(r);
    auto& file = r.unit.state<RegisterFile>();
    file.values[reg][3] = r.command[4];
    file.written.insert(reg);
    // The panel and cover lens the host chooses (0x4A, 0x4B) are the ones the controller
    // reports from then on (0x3A, 0x3B).
    if (reg == 0x4A || reg == 0x4B) {
        // 0x4A - 0x10 = 0x3A and 0x4B - 0x10 = 0x3B. The mirrored register must be marked as
        // written too, or save() would leave it out and the two would differ after a restore.
        file.values[uint8_t(reg - 0x10)][3] = r.command[4];
        file.written.insert(uint8_t(reg - 0x10));
    }
    r.device.markDirty();
    return Response::echo(r);
}

class RegisterSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"features",
             "eight feature flag bytes: registers 0xF4 and 0xFC "
             "(default 0x82 0 0 0 0x10 0 0 0: item protocol, parameter checksum)",
             true},
            {"parameter_crc", "parameter checksum, register 0xFA (default 0x1234)", true},
            {"panel_code", "panel code, register 0x3A r4 (default 1)", true},
            {"cover_code", "cover lens code, register 0x3B r4 (default 1)", true},
            {"monitor_id", "monitor id, register 0x49 r4 / Lyra 0x7C / driver (default 0)", true},
            {"interface_code", "register 0xF0 r3 bits 4..5 (default 0 over USB, 1 over serial)",
             true},
            {"state_words", "state words w0 w1 w2 w3 of E0 00 FF (default 0 0 0 0)", true},
            {"reg.*", "reg.<n> = r1 r2 r3 r4: contents of bank-0 register n", true},
        };
    }

    // Works from general to specific: blank file, defaults and named keys, then reg.* keys, which
    // therefore win over the named ones. It also empties written, so restore() has to run after
    // it, not before.
    void configure(Controller& device) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            const Config& c = device.config();
            UnitKeys k(c, i);
            auto& file = device.unit(i).state<RegisterFile>();
            file = RegisterFile{};
            file.interfaceCode =
                static_cast<uint8_t>(k.number("interface_code", isUsb(device.link()) ? 0 : 1));
            auto f = k.bytes("features", {0x82, 0, 0, 0, 0x10, 0, 0, 0});
            // Pads a short list with zeros and cuts a long one, so that f[0]..f[7] below exist.
            f.resize(8, 0);
            file.values[kRegFeatureLow] = {f[0], f[1], f[2], f[3]};
            file.values[kRegFeatureHigh] = {f[4], f[5], f[6], f[7]};
            auto crc = static_cast<uint16_t>(k.number("parameter_crc", 0x1234));
            // The checksum is stored low byte first: 0x1234 gives r1 = 0x34 and r2 = 0x12.
            file.values[kRegCrc] = {static_cast<uint8_t>(crc & 0xFF),
                                    static_cast<uint8_t>(crc >> 8), 0, 0};
            file.values[kRegPanel] = {0, 0, 0, static_cast<uint8_t>(k.number("panel_code", 1))};
            file.values[kRegCover] = {0, 0, 0, static_cast<uint8_t>(k.number("cover_code", 1))};
            file.values[kRegMonitor] = {0, 0, 0, static_cast<uint8_t>(k.number("monitor_id", 0))};
            file.values[kRegInterface] = {0, 0, 0, static_cast<uint8_t>(file.interfaceCode << 4)};
            auto words = k.numbers("state_words", {0, 0, 0, 0});
            // Words beyond the fourth are ignored, and with a shorter list the remaining state
            // words keep the value of a fresh RegisterFile.
            for (size_t j = 0; j < 4 && j < words.size(); ++j)
                file.stateWords[j] = static_cast<uint16_t>(words[j]);
            // Keys without a prefix reach every unit. A slave's own keys come second so that they
            // override the common ones for the same register.
            applyRegisterKeys(c, "", file, false);
            if (i) applyRegisterKeys(c, unitPrefix(i), file, false);
        }
    }

    void install(Dispatch& d) override {
        d.on(0xE0, readRegister);
        d.on(0xE1, writeRegister);
    }

    void save(const Controller& device, Config& state) const override {
        for (int i = 0; i < device.unitCount(); ++i) {
            const auto& file = device.unit(i).state<RegisterFile>();
            for (uint8_t reg : file.written) {
                // at() throws for a missing entry; the code in this file stores a value whenever
                // it adds a register to written.
                const auto& v = file.values.at(reg);
                state.set(unitPrefix(i) + "reg." + hexByte(reg), hexBytes(v.data(), v.size()));
            }
        }
    }

    void restore(Controller& device, const Config& state) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            applyRegisterKeys(state, unitPrefix(i), device.unit(i).state<RegisterFile>(), true);
        }
    }
};

}  // namespace

// Asks the master only. Lyra keeps the id in the first byte of its own register 0x7C and reads as
// 0 while that register has no entry.
uint8_t monitorId(Controller& device) {
    if (device.series() == Series::Lyra) {
        auto& regs = device.master().state<LyraRegisters>().values;
        auto it = regs.find(0x7C);
        return it == regs.end() ? 0 : it->second.first;
    }
    auto& file = device.master().state<RegisterFile>();
    return file.values[kRegMonitor][3];
}

// Writes to the place monitorId() reads from, and marks the register as written so that the id is
// part of the saved state.
void setMonitorId(Controller& device, uint8_t id) {
    if (device.series() == Series::Lyra) {
        auto& regs = device.master().state<LyraRegisters>();
        regs.values[0x7C].first = id;
        regs.written.insert(0x7C);
    } else {
        auto& file = device.master().state<RegisterFile>();
        file.values[kRegMonitor][3] = id;
        file.written.insert(kRegMonitor);
    }
    device.markDirty();
}

std::unique_ptr<Subsystem> makeRegisters() {
    return std::make_unique<RegisterSubsystem>();
}

}  // namespace kvsim
