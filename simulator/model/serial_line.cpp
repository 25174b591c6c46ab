// The serial line: the rate the controller runs at, and the plug-and-play identification
// that Lyra and Vega controllers send at 1200 baud once the host drops RTS.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

constexpr int kPnpBaud = 1200;

std::string defaultPnp(Series series) {
    switch (series) {
        case Series::Lyra:
            return "(01KVL6000)";
        case Series::Vega:
            return "(01KVV9000)";
        case Series::Standard:
            break;
    }
    return "";
}

void lineChanged(Controller& device, int baud, bool rts) {
    auto& line = device.shared<SerialLine>();
    // Has to be worked out before the new settings overwrite the old ones.
    bool wasPnp = line.hostBaud == kPnpBaud && !line.hostRts;
    line.hostBaud = baud;
    line.hostRts = rts;
    // The identification goes out only on entering the state of 1200 baud with RTS low. Repeating
    // the same settings sends nothing; the host must leave that state and come back to get it
    // again.
    if (baud != kPnpBaud || rts || wasPnp || line.pnpId.empty()) return;
    std::vector<uint8_t> id;
    // Bit 7 is set on each character, so '(' (0x28) is sent as 0xA8.
    for (char c : line.pnpId) id.push_back(static_cast<uint8_t>(c) | 0x80);
    device.pushInput(std::move(id));
}

class SerialLineSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"baud", "serial rate the controller answers at (default 38400; vega 19200)"},
                {"pnp_id",
                 "plug-and-play identification text, sent with bit 7 set on every "
                 "byte (default lyra (01KVL6000), vega (01KVV9000), standard none)"}};
    }

    // The default rate and text depend on the series, and the configuration can replace either.
    // SerialEndpoint compares the host's rate with baud and discards what arrives at another one.
    void configure(Controller& device) override {
        auto& line = device.shared<SerialLine>();
        const Config& c = device.config();
        line.baud =
            static_cast<int>(c.number("baud", device.series() == Series::Vega ? 19200 : 38400));
        line.pnpId = c.get("pnp_id", defaultPnp(device.series()));
    }

    void install(Dispatch& d) override { d.onLine(lineChanged); }
};

}  // namespace

std::unique_ptr<Subsystem> makeSerialLine() {
    return std::make_unique<SerialLineSubsystem>();
}

}  // namespace kvsim
