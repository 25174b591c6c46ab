// D4: switch to the new boot loader. D4 00 00 00 00 answers the wait in r4; the host then
// sends that reply with byte 2 = 0xAA, which carries the switch out.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// Kept apart from the configuration so that save can tell a switch that was carried out from one
// that was never pending; configure leaves it alone.
struct BootSwitch {
    bool switched = false;
};

// Shared by the live command and by restore. The new version numbers must already be in
// DeviceConfiguration, so configure has to run before this. It does not mark the device dirty:
// newBoot does that, since replaying a saved switch is no new change.
void applySwitch(Controller& device) {
    auto& cfg = device.shared<DeviceConfiguration>();
    auto& id = device.master().state<Identity>();
    cfg.newBootPending = false;
    id.bootMajor = cfg.newBootMajor;
    id.bootMinor = cfg.newBootMinor;
    device.shared<BootSwitch>().switched = true;
}

Response newBoot(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& cfg = r.device.shared<DeviceConfiguration>();
    if (r.command[2] == 0xAA) {
        // A repeated 0xAA finds nothing pending, so it is echoed without switching or marking the
        // device dirty again.
        if (cfg.newBootPending) {
            applySwitch(r.device);
            r.device.markDirty();
        }
        return Response::echo(r);
    }
    // Any byte 2 other than 0xAA lands here and changes nothing, so the host can ask for the wait
    // as often as it likes.
    return Response::reply(0xD4, r.command[1], 0, r.command[3], cfg.newBootWaitMs);
}

class BootSwitchSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {
            {"new_boot_pending", "on: a new boot loader waits to be switched on (EF r4 = 0xAA)"},
            {"new_boot_wait_ms", "wait the host keeps after the switch, D4 r4 (default 100)"},
            {"new_boot_major", "boot loader major after the switch (default boot_major)"},
            {"new_boot_minor", "boot loader minor after the switch (default boot_minor + 1)"}};
    }

    void configure(Controller& device) override {
        const Config& c = device.config();
        auto& cfg = device.shared<DeviceConfiguration>();
        // The version defaults are taken from Identity as it stands now, so whatever fills it must
        // have run earlier.
        const auto& id = device.master().state<Identity>();
        cfg.newBootPending = c.flag("new_boot_pending", false);
        // The cast keeps the low eight bits: 300 would become 44.
        cfg.newBootWaitMs = static_cast<uint8_t>(c.number("new_boot_wait_ms", 100));
        cfg.newBootMajor = static_cast<uint8_t>(c.number("new_boot_major", id.bootMajor));
        cfg.newBootMinor = static_cast<uint8_t>(c.number("new_boot_minor", id.bootMinor + 1));
    }

    void install(Dispatch& d) override { d.on(0xD4, newBoot); }

    // Stores just the fact of the switch. The version numbers come from the configuration again on
    // restore, so editing new_boot_major also changes what a restored device reports.
    void save(const Controller& device, Config& state) const override {
        if (device.shared<BootSwitch>().switched) state.set("new_boot_switched", "on");
    }

    void restore(Controller& device, const Config& state) override {
        if (state.flag("new_boot_switched", false)) applySwitch(device);
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeBootSwitch() {
    return std::make_unique<BootSwitchSubsystem>();
}

}  // namespace kvsim
