/*
 * Keeps the handlers that subsystems register and decides who answers a request. Commands go to
 * the intercepts first and then to the handlers of their opcode, newest first, until one does not
 * pass. Driver requests, output reports and line changes each follow their own rule for who is
 * called. BulkStream serves data that is longer than a reply in consecutive pieces.
 */
#include "kvsim/controller.h"

namespace kvsim {

void Dispatch::on(uint8_t opcode, CommandHandler handler) {
    commands_[opcode].push_back(std::move(handler));
}

void Dispatch::intercept(CommandHandler handler) {
    intercepts_.push_back(std::move(handler));
}

void Dispatch::onDriver(uint32_t code, DriverHandler handler) {
    drivers_[code].push_back(std::move(handler));
}

void Dispatch::onOutput(OutputHandler handler) {
    outputs_.push_back(std::move(handler));
}

void Dispatch::onLine(LineHandler handler) {
    lines_.push_back(std::move(handler));
}

// Going backwards lets a later registration override an earlier one, or return Pass to leave it
// the command. If nobody takes it, it is rejected.
Response Dispatch::command(Request& request) const {
    for (auto it = intercepts_.rbegin(); it != intercepts_.rend(); ++it) {
        Response r = (*it)(request);
        if (r.kind() != Response::Kind::Pass) return r;
    }
    auto found = commands_.find(request.opcode());
    if (found != commands_.end()) {
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
            Response r = (*it)(request);
            if (r.kind() != Response::Kind::Pass) return r;
        }
    }
    return Response::reject(request);
}

// An empty result means no handler is registered for the code, while false is a handler's own
// refusal. Just the newest handler is asked; there is no passing on as with commands.
std::optional<bool> Dispatch::driver(Controller& device, uint32_t code,
                                     const std::vector<uint8_t>& in,
                                     std::vector<uint8_t>& out) const {
    auto found = drivers_.find(code);
    if (found == drivers_.end() || found->second.empty()) return std::nullopt;
    return found->second.back()(device, in, out);
}

bool Dispatch::output(Controller& device, const std::vector<uint8_t>& report) const {
    for (auto it = outputs_.rbegin(); it != outputs_.rend(); ++it) {
        if ((*it)(device, report)) return true;
    }
    return false;
}

void Dispatch::line(Controller& device, int baud, bool rts) const {
    // Line changes are notifications, so no handler can stop the others from seeing them.
    for (const auto& handler : lines_) handler(device, baud, rts);
}

// Returns exactly count bytes, padded with zeros past the end, and continues where the last read
// stopped. Ten bytes read in eights give eight, then two and six zeros.
std::vector<uint8_t> BulkStream::read(size_t count) {
    std::vector<uint8_t> out(count, 0);
    for (size_t i = 0; i < count && position_ < data_.size(); ++i) out[i] = data_[position_++];
    return out;
}

}  // namespace kvsim
