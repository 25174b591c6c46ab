// Faults present from the start, given in the configuration.
#include "kvsim/states.h"
#include "subsystem_list.h"

namespace kvsim {
namespace {

// Only fills the controller's Faults. Controller::submit and readReply act on them and count the
// "next" values down, so those faults wear off while the opcode list and the delays stay.
class FaultKeySubsystem final : public Subsystem {
  public:
    std::vector<KeyInfo> keys() const override {
        return {{"fault.reject_next", "the first N commands are answered 0xAA"},
                {"fault.reject_opcodes", "these opcodes are always answered 0xAA (e.g. 0xF6 0xE3)"},
                {"fault.lose_next", "the first N commands are carried out but never answered"},
                {"fault.corrupt_next", "serial: the first N replies carry a wrong check byte"},
                {"fault.slow_reads", "every reply becomes readable only at the K+1-th read"},
                {"fault.slow_ms", "every reply becomes readable only K ms after the command"}};
    }

    void configure(Controller& device) override {
        const Config& c = device.config();
        Faults& f = device.faults();
        // Zero means the fault is off, here and for the other counts and delays. The counts are
        // set when the controller is configured; a reset does not refill them from here.
        f.rejectNext = static_cast<int>(c.number("fault.reject_next", 0));
        // An unreadable list falls back to the empty one, so no opcode is refused and the problem
        // is recorded instead.
        for (uint8_t op : c.bytes("fault.reject_opcodes", {})) f.rejectOpcodes.insert(op);
        f.loseNext = static_cast<int>(c.number("fault.lose_next", 0));
        f.corruptCheckNext = static_cast<int>(c.number("fault.corrupt_next", 0));
        f.slowReads = static_cast<int>(c.number("fault.slow_reads", 0));
        f.slowMs = static_cast<int>(c.number("fault.slow_ms", 0));
    }

    // Nothing to register: faults apply to commands of any opcode, around the dispatch and not
    // within it.
    void install(Dispatch&) override {}
};

}  // namespace

std::unique_ptr<Subsystem> makeFaultKeys() {
    return std::make_unique<FaultKeySubsystem>();
}

}  // namespace kvsim
