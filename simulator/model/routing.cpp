// F4: commands go to slave n (F4 00 n 00 01) or back to the master (F4 00 00 00 00).
// The master always takes F4 itself, also while commands are routed to a slave.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

Response route(Request& r) {
    if (r.device.series() != Series::Standard) return Response::pass();
    uint8_t n = r.command[2];
    uint8_t on = r.command[4];
    if (on == 0 && n == 0 && r.command[1] == 0 && r.command[3] == 0) {
        r.device.routeTo(0);
        return Response::reply(0xF4, 0, 0, 0, 0);
    }
    int slave = n + 1;
    if (on != 1 || slave >= r.device.unitCount()) return Response::reject(r);
    r.device.routeTo(slave);
    uint16_t size = r.device.unit(slave).state<Identity>().bufferSize;
    return Response::reply(0xF4, static_cast<uint8_t>(size > 0xFF ? 0xFF : size), 0, 0, on);
}

class RoutingSubsystem final : public Subsystem {
  public:
    void install(Dispatch& d) override {
        // Asked before every other handler so that F4 never reaches a slave.
        d.intercept([](Request& r) { return r.opcode() == 0xF4 ? route(r) : Response::pass(); });
    }
};

}  // namespace

std::unique_ptr<Subsystem> makeRouting() {
    return std::make_unique<RoutingSubsystem>();
}

}  // namespace kvsim
