/*
 * Translates driver requests into calls on the controller. Command and reply codes are handled
 * here, old and new forms alike, and other codes go to the handlers registered with Dispatch. The
 * size of out on entry tells how much the caller can take, and on success its content is the
 * answer.
 */
#include "kvplatform/driver_codes.h"
#include "kvsim/endpoints.h"

namespace kvsim {

bool DriverEndpoint::request(uint32_t code, const std::vector<uint8_t>& in,
                             std::vector<uint8_t>& out) {
    if (code == kv::ioctl::kWriteCommandOld || code == kv::ioctl::kWriteCommand) {
        if (in.size() != 5) return false;
        device_.submit(Bytes5{in[0], in[1], in[2], in[3], in[4]});
        // With less room the reply is not touched and waits for a read request. Otherwise this
        // counts as a read, so it uses up one of the configured slow reads.
        if (out.size() >= 5) {
            // The driver hands back what the controller has answered so far.
            Bytes5 reply = device_.readReply().value_or(Bytes5{});
            out.assign(reply.begin(), reply.end());
        } else {
            out.clear();
        }
        return true;
    }
    if (code == kv::ioctl::kReadReplyOld || code == kv::ioctl::kReadReply) {
        // Bulk data starts after the command's own reply was delivered; until then the read below
        // returns that reply.
        if (device_.bulk().active() && device_.replyDelivered()) {
            out = device_.bulk().read(out.size());
            return true;
        }
        if (out.size() < 5) return false;
        Bytes5 reply = device_.readReply().value_or(Bytes5{});
        out.assign(reply.begin(), reply.end());
        return true;
    }
    // A code without a handler fails just like a refused one.
    return device_.driverRequest(code, in, out).value_or(false);
}

}  // namespace kvsim
