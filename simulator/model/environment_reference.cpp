// E4 .. .. .. ..: the environment reference the firmware keeps, a stored baseline of the
// untouched panel.
//   E4 00 00 00 00            r1 r2 the reference's version, r3 r4 the status word: bit 0 no
//                             reference is initialized, bit 8 a build runs
//   E4 01 00 00 00            version 0: build and store a new reference (the old one is gone
//                             from the start; a build cut short by power-off leaves none)
//   E4 01 00 00 01            newer versions: build a new reference, kept aside
//   E4 01 00 00 02            newer versions: store the reference built aside
// A build runs for env_ref.build_polls status queries. Starting a build while one runs, the
// other version's commands and storing without a finished build are refused.
#include "kvsim/environment_reference.h"

#include "subsystem_list.h"

namespace kvsim {
namespace {

void store(Controller& device, EnvironmentReference& e) {
    e.initialized = true;
    e.changed = true;
    ++e.stored;
    device.markDirty();
}

// One status query while a build runs brings it closer to its end.
void advance(Controller& device, EnvironmentReference& e) {
    if (!e.building || e.stuck || --e.pollsLeft > 0) return;
    e.building = false;
    if (e.version == 0)
        store(device, e);
    else
        e.builtAside = true;
}

Response environment(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    auto& e = r.device.shared<EnvironmentReference>();
    const Bytes5& c = r.command;
    if (c[2] != 0 || c[3] != 0) return Response::reject(r);
    if (c[1] == 0 && c[4] == 0) {
        const uint16_t status = e.status();
        advance(r.device, e);
        return Response::reply(0xE4, static_cast<uint8_t>(e.version >> 8),
                               static_cast<uint8_t>(e.version), static_cast<uint8_t>(status >> 8),
                               static_cast<uint8_t>(status));
    }
    if (c[1] != 1) return Response::reject(r);
    const bool first = e.version == 0;
    switch (c[4]) {
        case 0:
        case 1:
            if (e.building || first != (c[4] == 0)) return Response::reject(r);
            e.building = true;
            e.pollsLeft = e.buildPolls;
            e.builtAside = false;
            if (first) {
                e.initialized = false;
                e.changed = true;
                r.device.markDirty();
            }
            return Response::echo(r);
        case 2:
            if (first || e.building || !e.builtAside || e.storeFails) return Response::reject(r);
            e.builtAside = false;
            store(r.device, e);
            return Response::echo(r);
        default:
            return Response::reject(r);
    }
}

class EnvironmentReferenceSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"env_ref.version", "E4 00 r1 r2: the environment reference's version (default 1)"},
                {"env_ref.initialized", "the controller holds a reference at first start (on)"},
                {"env_ref.build_polls",
                 "status queries a build answers with bit 8 before it ends (default 3)"},
                {"env_ref.stuck", "a build never ends: bit 8 stays set (off)"},
                {"env_ref.store_fails", "E4 01 00 00 02 is refused (off)"}};
    }
    void configure(Controller& device) override {
        auto& e = device.shared<EnvironmentReference>();
        const Config& c = device.config();
        e = EnvironmentReference{};
        e.version = static_cast<int>(c.number("env_ref.version", 1)) & 0xFFFF;
        e.initialized = c.flag("env_ref.initialized", true);
        e.buildPolls = static_cast<int>(c.number("env_ref.build_polls", 3));
        if (e.buildPolls < 1) e.buildPolls = 1;
        e.stuck = c.flag("env_ref.stuck", false);
        e.storeFails = c.flag("env_ref.store_fails", false);
    }
    void install(Dispatch& d) override { d.on(0xE4, environment); }
    void reset(Controller& device) override {
        auto& e = device.shared<EnvironmentReference>();
        e.building = false;
        e.pollsLeft = 0;
        e.builtAside = false;
    }
    void save(const Controller& device, Config& state) const override {
        const auto& e = device.shared<EnvironmentReference>();
        if (!e.changed) return;
        state.set("env_ref.initialized", e.initialized ? "on" : "off");
        state.set("env_ref.stored", std::to_string(e.stored));
    }
    void restore(Controller& device, const Config& state) override {
        auto& e = device.shared<EnvironmentReference>();
        e.initialized = state.flag("env_ref.initialized", e.initialized);
        e.stored = static_cast<int>(state.number("env_ref.stored", 0));
        e.changed = state.has("env_ref.initialized") || state.has("env_ref.stored");
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeEnvironmentReference() {
    return std::make_unique<EnvironmentReferenceSubsystem>();
}

}  // namespace kvsim
