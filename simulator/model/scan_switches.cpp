// F0 / F1 .. .. .. what: switch sensor scanning (what 0) or the data report (what 1) off / on.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// Handles both F0 and F1; on is the only difference. It affects just the unit the command is
// addressed to, so master and slaves can be switched separately.
Response scanSwitch(Request& r, bool on) {
    auto& s = r.unit.state<ScanState>();
    switch (r.command[4]) {
        case 0:
            s.scanning = on;
            break;
        case 1:
            s.dataReport = on;
            break;
        // Any other selector is refused with both switches unchanged.
        default:
            return Response::reject(r);
    }
    return Response::echo(r);
}

class ScanSwitchSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"scanning", "sensor scanning at power-on (default on)", true},
                {"data_report", "data (touch) report at power-on (default on)", true}};
    }
    // Shares reset() so that the first start and a later restart give the same power-on state.
    void configure(Controller& device) override { reset(device); }
    void install(Dispatch& d) override {
        d.on(0xF0, [](Request& r) { return scanSwitch(r, false); });
        d.on(0xF1, [](Request& r) { return scanSwitch(r, true); });
    }
    // Goes back to the configured values for every unit, which drops whatever F0 and F1 had
    // switched since.
    void reset(Controller& device) override {
        for (int i = 0; i < device.unitCount(); ++i) {
            UnitKeys k(device.config(), i);
            auto& s = device.unit(i).state<ScanState>();
            s.scanning = k.flag("scanning", true);
            s.dataReport = k.flag("data_report", true);
        }
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeScanSwitches() {
    return std::make_unique<ScanSwitchSubsystem>();
}

}  // namespace kvsim
