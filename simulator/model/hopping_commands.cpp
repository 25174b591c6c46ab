// F5 00 .. .. ..: the controller's frequency-hopping modes.
//   F5 00 04 00 00            r2 number of hopping modes, r4 frequencies per mode
//   F5 00 05 00 00            r1..r4 the noise the controller measures in modes 0..3
//   F5 00 0F 00 00            r4 the current hopping mode
//   F5 00 FF 00 x             select hopping setting x (the hopping command form)
//   F5 00 y 00 00             select setting y + 16 (modulo 256) without that form
// A setting below the number of modes is that mode; any other is mode x mod 4 at frequency
// x / 4, refused when the mode or the frequency does not exist. The mode is kept until
// power-on or reset; the panel scans in it, so a row noisy in one mode reads noisy only there.
#include <algorithm>

#include "kvsim/matrix.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

struct HoppingState {
    int modes = 3;
    int frequencies = 4;
    int current = 0;
    int frequency = 0;
};

// The noise value of mode i: the largest noise amplitude of its rows, at most 255.
uint8_t modeNoise(const MatrixState& m, int mode) {
    int worst = 0;
    for (int row = 0; row < m.setup.rows; ++row)
        worst = std::max(worst, noiseAmplitude(m, mode, row));
    return static_cast<uint8_t>(std::min(worst, 255));
}

Response hopping(Request& r) {
    if (r.device.series() != Series::Standard || r.command[1] != 0) return Response::pass();
    HoppingState& h = r.device.shared<HoppingState>();
    MatrixState& m = r.device.shared<MatrixState>();
    const Bytes5& c = r.command;
    auto select = [&](int setting) {
        int mode = setting, frequency = 0;
        if (setting >= h.modes) mode = setting % 4, frequency = setting / 4;
        if (mode >= h.modes || frequency >= h.frequencies) return Response::reject(r);
        h.current = mode;
        h.frequency = frequency;
        m.selectedHopping = mode;
        return Response::echo(r);
    };
    switch (c[2]) {
        case 0x04:
            return Response::reply(0xF5, 0, static_cast<uint8_t>(h.modes), 0,
                                   static_cast<uint8_t>(h.frequencies));
        case 0x05: {
            auto noise = [&](int i) { return i < h.modes ? modeNoise(m, i) : uint8_t(0); };
            return Response::reply(0xF5, noise(0), noise(1), noise(2), noise(3));
        }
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
                {"hopping.mode", "the hopping mode at power-on (default 0)"},
                {"hopping.noisy_rows",
                 "rows that read noisy (matrix.noisy_amplitude) only while their hopping mode is "
                 "selected: mode row pairs"}};
    }
    void configure(Controller& device) override {
        MatrixState& m = device.shared<MatrixState>();
        const auto pairs = device.config().numbers("hopping.noisy_rows", {});
        if (pairs.size() % 2) device.reportProblem("hopping.noisy_rows: takes mode row pairs");
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            m.setup.modeNoisyRows.insert(
                {static_cast<int>(pairs[i]), static_cast<int>(pairs[i + 1])});
        reset(device);
    }
    void install(Dispatch& d) override { d.on(0xF5, hopping); }
    void reset(Controller& device) override {
        HoppingState& h = device.shared<HoppingState>();
        MatrixState& m = device.shared<MatrixState>();
        const auto& c = device.config();
        h.modes = m.setup.hoppingModes;
        h.frequencies = static_cast<int>(c.number("hopping.frequencies", 4));
        h.current = static_cast<int>(c.number("hopping.mode", 0));
        h.frequency = 0;
        m.selectedHopping = h.current;
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeHoppingCommands() {
    return std::make_unique<HoppingSubsystem>();
}

}  // namespace kvsim
