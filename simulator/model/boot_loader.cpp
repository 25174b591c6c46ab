// The boot loader: guarded entry (FF, Lyra E8), block size (D2), blocks (D0, data, D1),
// the finishing command (D8), and the start of the programmed firmware.
#include "kvsim/boot_loader.h"

#include <algorithm>

#include "firmware/boot_codes.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

namespace codes = kv::boot;

constexpr uint8_t kChecksumError = 0x02;  // D1 answer byte 4
// Sent in the same answer byte when D1 arrives with no block open, which includes a second D1 for
// a block already closed.
constexpr uint8_t kNoBlockOpen = 0x03;

bool inBoot(const Unit& unit) {
    return unit.state<Identity>().boot;
}

// Output reports arrive without a Request, so the unit is worked out here. A routed index past the
// last unit falls back to unit 0: with two units, routed 2 gives unit 0.
Unit& answering(Controller& device) {
    const int routed = device.routed();
    return device.unit(routed < device.unitCount() ? routed : 0);
}

// Forgets the progress of a session but keeps flash, appValid and enteringBoot. The fields block,
// blank and corrupt may stay stale, because startBlock sets them again whenever it opens a block.
void endSession(BootLoader& bl) {
    bl.guardStage = 0;
    bl.erased = false;
    bl.finishExpected = false;
    bl.blockOpen = false;
    bl.received.clear();
    bl.blocksWritten = 0;
}

// The loader starts the firmware in its flash, when it holds one it can start.
void startFirmware(Controller& device, Unit& unit, bool mayVanish = true) {
    auto& bl = unit.state<BootLoader>();
    auto& id = unit.state<Identity>();
    // The session ends even if nothing can be started. A unit that stays in the loader therefore
    // erases again at its next accepted D0.
    endSession(bl);
    if (!id.boot || !bl.appValid) return;
    id.boot = false;
    // If no identity can be read from the flash, the unit keeps the one it has and still leaves
    // the loader.
    if (auto fw = readIdentity(bl.flash)) {
        id.product = fw->product & 0x7FFF;
        id.major = fw->major;
        id.minor = fw->minor;
        id.letter = fw->letter;
        id.variant = fw->variant;
        id.build = fw->build;
    }
    // restore() passes mayVanish as false, so loading a saved state does not unplug the device.
    if (mayVanish && bl.noReturn && unit.isMaster()) device.unplug();
}

// A master restarts the whole device (and leaves the bus for a while over USB); a slave
// restarts alone.
void restart(Controller& device, Unit& unit) {
    device.markDirty();
    if (unit.isMaster()) {
        // enteringBoot is left alone here, so reset() takes the startFirmware path for this unit.
        device.requestReset();
    } else {
        startFirmware(device, unit);
    }
}

void enterBoot(Controller& device, Unit& unit) {
    device.markDirty();
    if (unit.isMaster()) {
        // The boot flag of a master is not set yet. enteringBoot carries the intent across the
        // restart, and reset() turns it into boot mode; a slave switches at once below.
        unit.state<BootLoader>().enteringBoot = true;
        device.requestReset();
        return;
    }
    unit.state<Identity>().boot = true;
    endSession(unit.state<BootLoader>());
}

uint8_t entryOpcode(const Controller& device) {
    return device.series() == Series::Lyra ? codes::kEntryOpcodeLyra : codes::kEntryOpcode;
}

// Compares the four bytes after the opcode only, so callers have to check the opcode themselves.
bool isGuard(const Request& r, const std::array<uint8_t, 4>& guard) {
    return std::equal(guard.begin(), guard.end(), r.command.begin() + 1);
}

// Registered for both entry opcodes on every series, so the check for the right one is made here.
// Guard A arms the stage and guard B right after it enters the loader; anything else is passed on.
Response entry(Request& r) {
    if (r.device.series() == Series::Vega || r.opcode() != entryOpcode(r.device))
        return Response::pass();
    auto& bl = r.unit.state<BootLoader>();
    if (isGuard(r, codes::kEntryGuardA)) {
        bl.guardStage = 1;
        return Response::echo(r);
    }
    if (isGuard(r, codes::kEntryGuardB) && bl.guardStage == 1) {
        bl.guardStage = 0;
        // A unit already in the loader only echoes the pair, so a session in progress keeps its
        // open block and its erased flag.
        if (!inBoot(r.unit)) enterBoot(r.device, r.unit);
        return Response::echo(r);
    }
    return Response::pass();
}

// Asked before every handler: breaks a guard pair, takes data commands into the open
// block (without an answer), and notes the switch to the new boot loader.
Response intercept(Request& r) {
    auto& bl = r.unit.state<BootLoader>();
    // Only guard B under the entry opcode leaves the stage standing. Guard A, some other command,
    // then guard B finds stage 0 and is passed on. Guard A itself is cleared here too, and entry()
    // sets the stage again afterwards.
    if (!(r.opcode() == entryOpcode(r.device) && isGuard(r, codes::kEntryGuardB)))
        bl.guardStage = 0;
    if (!inBoot(r.unit)) return Response::pass();
    if (r.opcode() < 0x80) {
        if (!bl.blockOpen || bl.blank) return Response::pass();
        // Each data command adds four bytes, so the bytes so far give the index expected next: 12
        // received bytes mean index 3, taken modulo kDataCommandIndexes.
        const size_t index = bl.received.size() / 4;
        // Data commands get no answer, so a wrong index is only remembered. It makes blockAccepted
        // fail at D1, and a new D0 clears it.
        if (r.opcode() != index % codes::kDataCommandIndexes) bl.corrupt = true;
        bl.received.insert(bl.received.end(), r.command.begin() + 1, r.command.end());
        return Response::silent();
    }
    // finishExpected keeps endBlock from restarting by itself after block 0, so the unit waits for
    // the finishing command. The command is still passed on to its own handler.
    if (r.opcode() == 0xD4 && r.command[2] == 0xAA &&
        r.device.shared<DeviceConfiguration>().newBootPending)
        bl.finishExpected = true;
    return Response::pass();
}

Response blockSize(Request& r) {
    if (!inBoot(r.unit)) return Response::pass();
    const auto& bl = r.unit.state<BootLoader>();
    if (!bl.answersBlockSize) return Response::reject(r);
    const uint32_t s = bl.blockSize;
    // The size goes out low byte first: 1024 is 0x000400 and is sent as 00 04 00.
    return Response::reply(codes::kBlockSizeOpcode, s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF, 0);
}

Response startBlock(Request& r) {
    if (!inBoot(r.unit)) return Response::pass();
    auto& bl = r.unit.state<BootLoader>();
    const uint32_t b = r.command[1] | (r.command[2] << 8);
    // Closed before any check, so a rejected or protected block leaves nothing open, and data sent
    // after it is not collected.
    bl.blockOpen = false;
    // The end of the block is tested, in 64 bits so the product cannot wrap. With 256 KiB and
    // 1024-byte blocks, block 255 ends at 262144 and passes, while block 256 is rejected.
    if ((uint64_t(b) + 1) * bl.blockSize > bl.flashSize) return Response::reject(r);
    // Tested before the erase below, so asking for a protected block does not cost the unit its
    // firmware.
    if (bl.protectedBlocks.count(b))
        return Response::reply(r.opcode(), r.command[1], r.command[2], r.command[3],
                               codes::kNoDataNeeded);
    if (!bl.erased) {
        // The first block of a session erases the firmware: until the last block is in,
        // there is nothing to start.
        bl.erased = true;
        bl.appValid = false;
        bl.flash.clear();
        r.device.markDirty();
    }
    bl.blockOpen = true;
    bl.block = b;
    bl.blank = r.command[3] == codes::kBlankFlag;
    bl.corrupt = false;
    bl.received.clear();
    return Response::reply(r.opcode(), r.command[1], r.command[2], r.command[3], 0);
}

// The second way to fill a block: raw bytes without an index. Nothing limits the length here;
// blockAccepted refuses a block whose size does not match exactly.
bool outputReport(Controller& device, const std::vector<uint8_t>& report) {
    Unit& unit = answering(device);
    auto& bl = unit.state<BootLoader>();
    if (!inBoot(unit) || !bl.blockOpen || bl.blank) return false;
    bl.received.insert(bl.received.end(), report.begin(), report.end());
    return true;
}

bool blockAccepted(Request& r, BootLoader& bl) {
    if (bl.corrupt) return false;
    const std::vector<uint8_t> data =
        bl.blank ? std::vector<uint8_t>(bl.blockSize, 0xFF) : bl.received;
    if (data.size() != bl.blockSize) return false;
    uint16_t sum = 0;
    for (uint8_t byte : data) sum = static_cast<uint16_t>(sum + byte);
    // The checksum is the complement of the 16-bit byte sum. For 1024 bytes of 0xFF the sum
    // 0x3FC00 wraps to 0xFC00, which gives 0x03FF. The cast is needed because ~ works on int.
    uint16_t expected = static_cast<uint16_t>(~sum);
    if (bl.blank && r.device.series() == Series::Lyra) expected = codes::kLyraBlankChecksum;
    if (expected != (r.command[3] | (r.command[4] << 8))) return false;
    // Reached only after the checksum matched, so damaged blocks do not use up the count. A
    // negative refuseTimes is never counted down and refuses every time.
    if (bl.refuseTimes != 0 && bl.refuseBlock == int64_t(bl.block)) {
        if (bl.refuseTimes > 0) --bl.refuseTimes;
        return false;
    }
    const size_t offset = size_t(bl.block) * bl.blockSize;
    // The flash grows only as far as needed, and gaps are filled with 0xFF, so blocks may come in
    // any order. Block 3 of 1024 bytes written to an empty flash makes it 4096 bytes long.
    if (bl.flash.size() < offset + bl.blockSize) bl.flash.resize(offset + bl.blockSize, 0xFF);
    std::copy(data.begin(), data.end(), bl.flash.begin() + static_cast<ptrdiff_t>(offset));
    return true;
}

Response endBlock(Request& r) {
    if (!inBoot(r.unit)) return Response::pass();
    auto& bl = r.unit.state<BootLoader>();
    const uint8_t b1 = r.command[1], b2 = r.command[2], b3 = r.command[3];
    if (!bl.blockOpen) return Response::reply(r.opcode(), b1, b2, b3, kNoBlockOpen);
    // The block closes whatever the result, so after a checksum error the host has to begin again
    // with D0.
    bl.blockOpen = false;
    if (!blockAccepted(r, bl)) return Response::reply(r.opcode(), b1, b2, b3, kChecksumError);
    ++bl.blocksWritten;
    // Block 0 counts as the last one. Only its arrival can make the firmware startable again after
    // the erase, so the other blocks have to be written before it.
    if (bl.block == 0) {
        bl.appValid = readIdentity(bl.flash).has_value();
        r.device.markDirty();
        if (bl.selfRestart && !bl.finishExpected) {
            const bool silent = bl.silentLastEnd;
            restart(r.device, r.unit);
            // The answer is dropped only on this path, where the loader restarts by itself;
            // otherwise block 0 is answered like the others.
            if (silent) return Response::silent();
        }
    }
    return Response::reply(r.opcode(), b1, b2, b3, 0);
}

Response finish(Request& r) {
    if (!inBoot(r.unit)) return Response::pass();
    if (r.command[2] != codes::kFinishConfirm) return Response::reject(r);
    // Whether the firmware really starts is decided in startFirmware; without a valid one the unit
    // stays in the loader, yet the command is still echoed.
    restart(r.device, r.unit);
    return Response::echo(r);
}

// Trailing 0xFF bytes are left out to keep the saved text short: 12 ff 34 ff ff becomes "12ff34".
std::string hexText(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    size_t used = bytes.size();
    while (used > 0 && bytes[used - 1] == 0xFF) --used;
    std::string out;
    out.reserve(used * 2);
    for (size_t i = 0; i < used; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// An odd length or a single character that is not a hex digit fails the whole text, so no partly
// read flash comes back.
std::optional<std::vector<uint8_t>> hexBytes(const std::string& text) {
    if (text.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

// Holds no state of its own. Everything lives in the BootLoader and Identity of each unit, which
// the handlers above share.
class BootLoaderSubsystem final : public Subsystem {
  public:
    // The entries marked true are read for each unit through UnitKeys in configure();
    // boot_no_return is read once for the whole device.
    std::vector<KeyInfo> keys() const override {
        return {
            {"boot_block_size", "block size the boot loader answers to D2 (default 1024; lyra 512)",
             true},
            {"boot_answers_block_size", "on: D2 is answered (default on; lyra off)", true},
            {"boot_flash_kib", "size of the firmware flash in KiB (default 256)", true},
            {"boot_self_restart",
             "on: after the last block the loader starts the new firmware itself (default on "
             "from boot loader 2.07 and for lyra; otherwise it waits for a reset)",
             true},
            {"boot_protected_blocks", "blocks whose D0 answers 4, no data needed (default none)",
             true},
            {"boot_refuse_block", "D1 of this block answers a checksum error (default none)", true},
            {"boot_refuse_times", "how often that block is refused; -1 always (default 1)", true},
            {"boot_silent_last_end", "on: the D1 of block 0 gets no answer (default off)", true},
            {"boot_no_return", "on: once the firmware starts, the controller is gone for good"},
        };
    }

    void configure(Controller& device) override {
        const bool lyra = device.series() == Series::Lyra;
        for (int i = 0; i < device.unitCount(); ++i) {
            UnitKeys k(device.config(), i);
            Unit& unit = device.unit(i);
            // Identity has to be filled in before this runs, because the boot version and the boot
            // flag are read from it below.
            const auto& id = unit.state<Identity>();
            auto& bl = unit.state<BootLoader>();
            bl.blockSize = static_cast<uint32_t>(k.number("boot_block_size", lyra ? 512 : 1024));
            bl.answersBlockSize = k.flag("boot_answers_block_size", !lyra);
            bl.flashSize = static_cast<uint32_t>(k.number("boot_flash_kib", 256) * 1024);
            // Major and minor are folded into one number, so 2.07 compares as 207.
            const bool newLoader =
                id.bootMajor * 100 + id.bootMinor >= codes::kSingleResetBootVersion;
            bl.selfRestart = k.flag("boot_self_restart", newLoader || lyra);
            // Negative numbers are skipped, since the cast would turn -1 into block 4294967295.
            for (int64_t b : k.numbers("boot_protected_blocks", {}))
                if (b >= 0) bl.protectedBlocks.insert(static_cast<uint32_t>(b));
            bl.refuseBlock = k.number("boot_refuse_block", -1);
            bl.refuseTimes = static_cast<int>(k.number("boot_refuse_times", 1));
            bl.silentLastEnd = k.flag("boot_silent_last_end", false);
            bl.noReturn = device.config().flag("boot_no_return", false);
            // A unit configured to run firmware counts as startable although its flash is empty;
            // one configured in the loader has nothing to start until block 0 is written.
            bl.appValid = !id.boot;
        }
    }

    void install(Dispatch& d) override {
        // Data commands have no handler of their own; the intercept collects them.
        d.intercept(intercept);
        d.on(codes::kEntryOpcode, entry);
        d.on(codes::kEntryOpcodeLyra, entry);
        d.on(codes::kBlockSizeOpcode, blockSize);
        d.on(codes::kStartBlockOpcode, startBlock);
        d.on(codes::kEndBlockOpcode, endBlock);
        d.on(codes::kFinishOpcode, finish);
        d.onOutput(outputReport);
    }

    // A restart: a unit on its way into the loader enters it, the others start their
    // firmware when they can.
    void reset(Controller& device) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            Unit& unit = device.unit(i);
            auto& bl = unit.state<BootLoader>();
            if (bl.enteringBoot) {
                // Cleared at once, so the next restart tries the firmware again instead of
                // returning to the loader.
                bl.enteringBoot = false;
                unit.state<Identity>().boot = true;
                endSession(bl);
                continue;
            }
            startFirmware(device, unit);
        }
    }

    void save(const Controller& device, Config& state) const override {
        for (int i = 0; i < device.unitCount(); ++i) {
            const Unit& unit = device.unit(i);
            const auto& bl = unit.state<BootLoader>();
            const bool boot = unit.state<Identity>().boot;
            const bool configured = UnitKeys(device.config(), i).flag("boot", false);
            // A unit still as configured is not saved. An erased one is, even with an empty flash,
            // because its appValid no longer matches the configuration.
            if (bl.flash.empty() && bl.appValid == !configured && boot == configured) continue;
            const std::string p = unitPrefix(i);
            state.set(p + "boot.active", boot ? "on" : "off");
            state.set(p + "boot.app_valid", bl.appValid ? "on" : "off");
            state.set(p + "boot.flash", hexText(bl.flash));
        }
    }

    void restore(Controller& device, const Config& state) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            const std::string p = unitPrefix(i);
            // No saved entry means the unit was as configured, so what configure() set stays.
            if (!state.has(p + "boot.active")) continue;
            Unit& unit = device.unit(i);
            auto& bl = unit.state<BootLoader>();
            // A flash that cannot be read back holds nothing the loader could start.
            auto flash = hexBytes(state.get(p + "boot.flash", ""));
            bl.flash = flash ? *flash : std::vector<uint8_t>{};
            bl.appValid = flash && state.flag(p + "boot.app_valid", true);
            // Set even for a unit saved as running, because startFirmware does nothing outside the
            // loader. Going through it also takes the identity from the restored flash, and a unit
            // without valid firmware stays in the loader.
            unit.state<Identity>().boot = true;
            if (!state.flag(p + "boot.active", false)) startFirmware(device, unit, false);
        }
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeBootLoader() {
    return std::make_unique<BootLoaderSubsystem>();
}

}  // namespace kvsim
