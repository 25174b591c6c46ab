/*
 * Sends fixed five-byte commands through SendCmd and decodes the five-byte answers, whose first
 * byte is left unread.
 */
#include "binding/controller_queries.h"

#include <cstring>

namespace kv::binding {
namespace {

// Sends b0 b1 b2 b3 b4; a library without SendCmd fails every query.
bool query(const DeviceAccess& d, std::array<uint8_t, 5> command, uint8_t (&reply)[5]) {
    return d.api.SendCmd && d.api.SendCmd(d.handle, command.data(), reply) != 0;
}

}  // namespace

bool baseStable(const DeviceAccess& d) {
    uint8_t reply[5] = {};
    // False covers both a failed command and an unstable base; a caller cannot tell them apart.
    return query(d, {0xE0, 0x00, 0xF7, 0x00, 0x00}, reply) && (reply[1] & 1);
}

std::optional<EnvironmentReference> readEnvironmentReference(const DeviceAccess& d) {
    uint8_t reply[5] = {};
    if (!query(d, {0xE4, 0x00, 0x00, 0x00, 0x00}, reply)) return std::nullopt;
    // The high byte comes first: answer bytes 0x01 0x02 give 0x0102 = 258. Byte 0 is skipped.
    return EnvironmentReference{static_cast<uint16_t>(reply[1] << 8 | reply[2]),
                                static_cast<uint16_t>(reply[3] << 8 | reply[4])};
}

std::optional<std::array<uint8_t, 4>> readExtendedIdentification(const DeviceAccess& d) {
    uint8_t reply[5] = {};
    if (!query(d, {0xE7, 0x00, 0x00, 0x00, 0x00}, reply)) return std::nullopt;
    std::array<uint8_t, 4> id{};
    std::memcpy(id.data(), reply + 1, id.size());
    return id;
}

}  // namespace kv::binding
