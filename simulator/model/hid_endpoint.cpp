/*
 * Presents the controller as a HID device. Feature reports carry commands in and replies or bulk
 * data out, while output and input reports pass through to the device. Byte 0 of each buffer is
 * the report id, which is checked on the way in, and the controller itself sees just the bytes
 * after it.
 */
#include <string>

#include "kvsim/endpoints.h"
#include "kvsim/states.h"

namespace kvsim {
namespace {
constexpr size_t kFeatureLength = 6;
}

uint8_t HidEndpoint::reportId() const {
    uint16_t product = productNumber(device_);
    return product == 3501 || product == 3508 ? 1 : 0;
}

uint16_t HidEndpoint::productId() const {
    // Reads the decimal digits as hexadecimal, so product 3501 becomes 0x3501. The remainder keeps
    // four digits at most, which fits 16 bits.
    return static_cast<uint16_t>(
        std::stoul(std::to_string(productNumber(device_) % 10000), nullptr, 16));
}

bool HidEndpoint::setFeature(const uint8_t* data, size_t length) {
    // The length is tested first, so an empty buffer is never read.
    if (length != kFeatureLength || data[0] != reportId()) return false;
    device_.submit(Bytes5{data[1], data[2], data[3], data[4], data[5]});
    return true;
}

bool HidEndpoint::getFeature(uint8_t* data, size_t length) {
    if (length < 2 || data[0] != reportId()) return false;
    // Once the reply was delivered, a bulk read may have any length from 2 up; one byte goes to
    // the report id. An ordinary reply needs the exact length.
    if (device_.bulk().active() && device_.replyDelivered()) {
        auto chunk = device_.bulk().read(length - 1);
        std::copy(chunk.begin(), chunk.end(), data + 1);
        return true;
    }
    if (length != kFeatureLength) return false;
    // A controller still busy with the command reads as zeros.
    Bytes5 reply = device_.readReply().value_or(Bytes5{});
    std::copy(reply.begin(), reply.end(), data + 1);
    return true;
}

bool HidEndpoint::setOutput(const uint8_t* data, size_t length) {
    if (length < 1 || data[0] != reportId()) return false;
    // A report of the id alone is passed on as an empty one.
    return device_.outputReport(std::vector<uint8_t>(data + 1, data + length));
}

std::optional<std::vector<uint8_t>> HidEndpoint::takeInput() {
    auto report = device_.takeInput();
    // Puts the id back in front, which the queued report does not carry.
    if (report) report->insert(report->begin(), reportId());
    return report;
}

}  // namespace kvsim
