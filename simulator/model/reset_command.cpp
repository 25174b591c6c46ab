// FE: reset. The host sends it twice in a row (the second command is the first reply); the
// controller restarts after the second.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

struct ResetState {
    bool armed = false;
};

class ResetSubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"reset_ms",
                 "how long a USB controller is gone after a reset (default 300; 0 = stays)"}};
    }

    void install(Dispatch& d) override {
        // Any other command in between starts the pair anew.
        d.intercept([](Request& r) {
            if (r.opcode() != 0xFE) r.device.shared<ResetState>().armed = false;
            return Response::pass();
        });
        d.on(0xFE, [](Request& r) {
            auto& s = r.device.shared<ResetState>();
            if (!s.armed) {
                s.armed = true;
                return Response::echo(r);
            }
            s.armed = false;
            r.device.requestReset();
            return Response::echo(r);
        });
    }

    void reset(Controller& device) override { device.shared<ResetState>().armed = false; }
};

}  // namespace

std::unique_ptr<Subsystem> makeResetCommand() {
    return std::make_unique<ResetSubsystem>();
}

}  // namespace kvsim
