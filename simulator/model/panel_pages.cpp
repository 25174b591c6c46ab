// E5 00 00 00 page: panel geometry pages 0..2 (page 0: the touch coordinate range in x and y as two
// 16-bit values; pages 1 and 2: pin counts of master and slave).
//
//   panel_page.<n> = r1 r2 r3 r4
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

Response page(Request& r) {
    if (r.device.series() != Series::Standard || r.command[4] > 2) return Response::pass();
    const auto& v = r.unit.state<PanelPages>().pages[r.command[4]];
    return Response::reply(0xE5, v[0], v[1], v[2], v[3]);
}

class PanelPageSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"panel_page.*",
                 "panel_page.<0..2> = r1 r2 r3 r4: panel geometry (default page 0: 0 16 0 16)",
                 true}};
    }

    void configure(Controller& device) override {
        static const std::vector<uint8_t> kDefaults[3] = {
            {0, 0x10, 0, 0x10}, {24, 16, 0, 0x40}, {12, 8, 20, 14}};
        for (int u = 0; u < device.unitCount(); ++u) {
            UnitKeys k(device.config(), u);
            auto& pages = device.unit(u).state<PanelPages>();
            for (int p = 0; p < 3; ++p) {
                auto bytes = k.bytes("panel_page." + std::to_string(p), kDefaults[p]);
                bytes.resize(4, 0);
                pages.pages[p] = {bytes[0], bytes[1], bytes[2], bytes[3]};
            }
        }
    }

    void install(Dispatch& d) override { d.on(0xE5, page); }
};

}  // namespace

std::unique_ptr<Subsystem> makePanelPages() {
    return std::make_unique<PanelPageSubsystem>();
}

}  // namespace kvsim
