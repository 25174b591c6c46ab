// F5 00 .. .. ..: the controller's frequency-hopping modes.
//   F5 00 04 00 00            r2 number of hopping modes, r4 frequencies per mode
//   F5 00 0F 00 00            r4 the current hopping mode
//   F5 00 FF 00 m             select mode m (the hopping command form)
//   F5 00 y 00 00             select mode y + 16 (modulo 256) without that form
// A mode outside 0 … modes − 1 is refused. The mode is kept until power-on or reset.
#include "kvsim/matrix.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

struct HoppingState {
    int modes = 3;
    int frequencies = 4;
    int current = 0;
};

Response hopping(Request& r) {
    if (r.device.series() != Series::Standard || r.command[1] != 0) return Response::pass();
    HoppingState& h = r.device.shared<HoppingState>();
    const Bytes5& c = r.command;
    auto select = [&](int mode) {
        if (mode < 0 || mode >= h.modes) return Response::reject(r);
        h.current = mode;
        return Response::echo(r);
    };
    switch (c[2]) {
        case 0x04:
            return Response::reply(0xF5, 0, static_cast<uint8_t>(h.modes), 0,
                                   static_cast<uint8_t>(h.frequencies));
        case 0x0F:
            return Response::reply(0xF5, 0, 0, 0, static_cast<uint8_t>(h.current));
        case 0xFF:
            return c[3] == 0 ? select(c[4]) : Response::reject(r);
        default:
            return c[3] == 0 && c[4] == 0 ? select(static_cast<uint8_t>(c[2] + 16))
                                          : Response::reject(r);
    }
}

class HoppingSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"hopping.frequencies", "frequencies per hopping mode (F5 00 04 r4, default 4)"},
                {"hopping.mode", "the hopping mode at power-on (default 0)"}};
    }
    void configure(Controller& device) override { reset(device); }
    void install(Dispatch& d) override { d.on(0xF5, hopping); }
    void reset(Controller& device) override {
        HoppingState& h = device.shared<HoppingState>();
        const auto& c = device.config();
        h.modes = device.shared<MatrixState>().setup.hoppingModes;
        h.frequencies = static_cast<int>(c.number("hopping.frequencies", 4));
        h.current = static_cast<int>(c.number("hopping.mode", 0));
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeHoppingCommands() {
    return std::make_unique<HoppingSubsystem>();
}

}  // namespace kvsim
