// Identification and versions: EE identify, ED version, EB / E7 version detail, Vega F2,
// EF configuration and D3 report buffer size.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

constexpr uint8_t kBootMarkerLow = 0x55;  // the build bytes r3, r4 of a running boot loader
constexpr uint8_t kBootMarkerHigh = 0xAA;

// The link only chooses the fallback number, 3500 over USB and 2100 otherwise; seriesProduct then
// gets it together with the series. configure uses the result as the default of the product key
// for each unit.
int defaultProduct(const Controller& device) {
    return seriesProduct(device.series(), isUsb(device.link()) ? 3500 : 2100);
}

// The unit a version command speaks about: the answering one, or, when the master answers
// slave selectors itself, the selected slave.
Unit& subject(Request& r, uint8_t selector) {
    auto& cfg = r.device.shared<DeviceConfiguration>();
    // Selector 0xF0 is slave 1 and 0xF1 is slave 2. The subtraction is done in int, so a selector
    // such as 0x00 gives a negative number, which the selector >= 0xF0 test keeps away from
    // unit().
    int slave = selector - 0xF0 + 1;
    // With one slave unitCount() is 2: 0xF0 gives slave 1 and is redirected, while 0xF1 gives 2,
    // fails the bound and falls back to the answering unit. A slave that answers for itself is not
    // redirected either.
    if (cfg.directSlaves && r.unit.isMaster() && selector >= 0xF0 && slave < r.device.unitCount())
        return r.device.unit(slave);
    return r.unit;
}

// Compares addresses rather than contents, so two units with the same identity still count as
// different. It is true exactly when subject() has redirected the command to another unit.
bool direct(Request& r, uint8_t selector) {
    return &subject(r, selector) != &r.unit;
}

Response identify(Request& r) {
    if (r.device.series() == Series::Vega) return Response::pass();
    Unit& u = subject(r, r.command[2]);
    const auto& id = u.state<Identity>();
    uint16_t product = id.product;
    if (direct(r, r.command[2])) {
        // A slave the master speaks for shows the fixed number 0xAA55 in place of its own product,
        // sent as r1 = 0x55, r2 = 0xAA. The major version and letter below still come from that
        // slave.
        product = 0xAA55;
    } else if (!u.isMaster()) {
        // Bit 15 marks a slave that answers for itself: product 3500 (0x0DAC) becomes 0x8DAC. The
        // change is made on the local copy, so the stored product keeps its value.
        product |= 0x8000;
    }
    uint8_t major = id.boot ? id.bootMajor : id.major;
    uint8_t letter = id.boot ? id.bootLetter : id.letter;
    // Lyra sends the product high byte first and has no letter in its answer: product 6000
    // (0x1770) reads 0x17, 0x70, 0, major. The Standard form below puts the low byte first.
    if (r.device.series() == Series::Lyra)
        return Response::reply(0xEE, product >> 8, product & 0xFF, 0, major);
    return Response::reply(0xEE, product & 0xFF, product >> 8, major, letter);
}

// While the boot loader runs, the minor version comes from the boot fields, the variant reads 0
// and the marker pair takes the place of the build number. Build 345 (0x0159) otherwise gives lo =
// 0x59 and hi = 0x01.
Response versionInfo(Request& r) {
    if (r.device.series() == Series::Vega) return Response::pass();
    const auto& id = subject(r, r.command[2]).state<Identity>();
    uint8_t minor = id.boot ? id.bootMinor : id.minor;
    uint8_t variant = id.boot ? 0 : id.variant;
    uint8_t lo = id.boot ? kBootMarkerLow : id.build & 0xFF;
    uint8_t hi = id.boot ? kBootMarkerHigh : id.build >> 8;
    if (r.device.series() == Series::Lyra) {
        // Lyra sends the build high byte first; the marker reads 0x55AA there.
        if (id.boot) return Response::reply(0xED, 0, minor, kBootMarkerLow, kBootMarkerHigh);
        // The swapped order suits a real build number only. Sending the marker through this line
        // would give 0xAA, 0x55, which is why the boot case returns before it.
        return Response::reply(0xED, 0, minor, hi, lo);
    }
    return Response::reply(0xED, minor, variant, lo, hi);
}

// Serves both EB and E7: install binds the series each opcode belongs to, and r.opcode() makes the
// answer carry the opcode that was asked. The boot loader fields are reported whether or not the
// boot loader is running.
Response versionDetail(Request& r, Series series) {
    if (r.device.series() != series) return Response::pass();
    const auto& id = subject(r, r.command[2]).state<Identity>();
    return Response::reply(r.opcode(), id.bootMajor, id.bootLetter, id.bootMinor, id.bootExtra);
}

// F2 is also the Lyra register write, so any other series must pass here for writeLyra to get its
// turn.
Response vegaIdentify(Request& r) {
    if (r.device.series() != Series::Vega) return Response::pass();
    if (r.command[1] || r.command[2] || r.command[3] || r.command[4]) return Response::pass();
    const auto& id = r.unit.state<Identity>();
    // The answer has room for just the low byte of the build: 345 (0x0159) reads 0x59.
    return Response::reply(0xF2, 0xD9, id.major, id.minor, id.build & 0xFF);
}

Response configuration(Request& r) {
    const auto& cfg = r.device.shared<DeviceConfiguration>();
    switch (r.device.series()) {
        case Series::Vega:
            return Response::pass();
        case Series::Lyra:
            // Lyra answers EF as the end of a register write.
            return Response::reply(0xEF, 1, 0, 0, 0);
        case Series::Standard:
            break;
    }
    // unitCount() includes the master, so a device with one slave answers 2 in r1.
    return Response::reply(0xEF, static_cast<uint8_t>(r.device.unitCount()), cfg.interfaceBits,
                           cfg.r3, cfg.newBootPending ? 0xAA : 0x00);
}

// Reports the buffer of the unit that answers, without the selector redirection of subject(). The
// size goes out low byte first: 64 reads 0x40, 0x00.
Response bufferSize(Request& r) {
    if (r.device.series() == Series::Vega) return Response::pass();
    uint16_t size = r.unit.state<Identity>().bufferSize;
    return Response::reply(0xD3, size & 0xFF, size >> 8, 0, 0);
}

class IdentitySubsystem final : public Subsystem {
  public:
    // The entries with a third value of true that configure reads go through UnitKeys, once for
    // each unit. config_r2, config_code and direct_slaves are read once for the whole device, so a
    // new key has to be marked to match the way it is read.
    std::vector<KeyInfo> keys() const override {
        return {
            {"series", "standard, lyra or vega (default standard)"},
            {"slaves", "number of slave controllers, 0..4 (default 1; 0 for lyra and vega)"},
            {"product", "product number (default 3500 over USB, 2100 over serial, 6000 lyra)",
             true},
            {"major", "firmware major version (default 1)", true},
            {"minor", "firmware minor version (default 2)", true},
            {"build", "firmware build number (default 345)", true},
            {"letter", "firmware letter, 0 = none, 1 = A ... (default 0)", true},
            {"variant", "variant byte: 1..199 D, 200..249 A, 250..255 T (default 0)", true},
            {"boot", "on: the boot loader runs instead of the firmware (default off)", true},
            {"boot_major",
             "boot loader major version (default 2; 1 with boot_minor 5 for an older loader)",
             true},
            {"boot_minor", "boot loader minor version (default 7)", true},
            {"boot_letter", "boot loader letter (default 0)", true},
            {"boot_extra", "fourth byte of the version detail (default 0)", true},
            {"buffer_size", "report buffer size (D3; routed F4 r1 for slaves) (default 64)", true},
            {"config_r2", "configuration byte r2: interface bits 7 and 6 (default 0)"},
            {"config_code", "configuration code, high nibble of r3, 0..15 (default 0)"},
            {"direct_slaves", "on: the master answers slave selectors 0xF0+i itself (default off)"},
        };
    }

    void configure(Controller& device) override {
        const Config& c = device.config();
        for (int i = 0; i < device.unitCount(); ++i) {
            UnitKeys k(c, i);
            auto& id = device.unit(i).state<Identity>();
            id.product = static_cast<uint16_t>(k.number("product", defaultProduct(device)));
            id.major = static_cast<uint8_t>(k.number("major", 1));
            id.minor = static_cast<uint8_t>(k.number("minor", 2));
            id.build = static_cast<uint16_t>(k.number("build", 345));
            id.letter = static_cast<uint8_t>(k.number("letter", 0));
            id.variant = static_cast<uint8_t>(k.number("variant", 0));
            id.boot = k.flag("boot", false);
            id.bootMajor = static_cast<uint8_t>(k.number("boot_major", 2));
            id.bootMinor = static_cast<uint8_t>(k.number("boot_minor", 7));
            id.bootLetter = static_cast<uint8_t>(k.number("boot_letter", 0));
            id.bootExtra = static_cast<uint8_t>(k.number("boot_extra", 0));
            id.bufferSize = static_cast<uint16_t>(k.number("buffer_size", 64));
        }
        auto& cfg = device.shared<DeviceConfiguration>();
        cfg.interfaceBits = static_cast<uint8_t>(c.number("config_r2", 0));
        // The code is masked to four bits and moved to the high nibble, leaving the low nibble of
        // r3 zero: 5 gives 0x50.
        cfg.r3 = static_cast<uint8_t>((c.number("config_code", 0) & 0x0F) << 4);
        cfg.directSlaves = c.flag("direct_slaves", false);
    }

    // Every opcode is registered whatever the series; the handlers test the series themselves and
    // pass when the command is not theirs. That lets F2 be shared with the Lyra register write.
    void install(Dispatch& d) override {
        d.on(0xEE, identify);
        d.on(0xED, versionInfo);
        d.on(0xEB, [](Request& r) { return versionDetail(r, Series::Standard); });
        d.on(0xE7, [](Request& r) { return versionDetail(r, Series::Lyra); });
        d.on(0xF2, vegaIdentify);
        d.on(0xEF, configuration);
        d.on(0xD3, bufferSize);
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeIdentity() {
    return std::make_unique<IdentitySubsystem>();
}

}  // namespace kvsim
