/*
 * Finds out from a node's sysfs descriptor whether its reports carry an id, and lets a read put a
 * 0 in byte 0 when they do not.
 */
#include "hid_reports.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace kv::platform {

bool descriptorNumbersReports(const uint8_t* descriptor, size_t length) {
    constexpr uint8_t kLongItem = 0xFE;
    constexpr uint8_t kReportId = 0x84;  // tag 8, global; the low two bits give the size
    size_t i = 0;
    while (i < length) {
        const uint8_t prefix = descriptor[i];
        size_t itemLength;
        if (prefix == kLongItem) {
            if (i + 1 >= length) return false;
            // A long item has a prefix, a size byte and a tag byte before its data, so a size byte
            // of 5 means 8 bytes to skip.
            itemLength = 3 + size_t{descriptor[i + 1]};
        } else {
            const size_t sizes[4] = {0, 1, 2, 4};
            itemLength = 1 + sizes[prefix & 0x03];
            // The bytes 85 01 match: 0x85 & 0xFC is 0x84, and size code 1 gives a length of 2. An
            // item cut off by the end does not count.
            if ((prefix & 0xFC) == kReportId && i + itemLength <= length) return true;
        }
        i += itemLength;
    }
    return false;
}

std::optional<bool> nodeNumbersReports(const std::string& devnode, const std::string& sysRoot) {
    const size_t slash = devnode.rfind('/');
    const std::string name = slash == std::string::npos ? devnode : devnode.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    std::ifstream in(sysRoot + "/class/hidraw/" + name + "/device/report_descriptor",
                     std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<uint8_t> descriptor{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    return descriptorNumbersReports(descriptor.data(), descriptor.size());
}

int readWithReportId(bool numbered, uint8_t* data, size_t length,
                     const std::function<int(uint8_t* data, size_t length)>& read) {
    if (numbered) return read(data, length);
    if (length < 2) return -1;
    data[0] = 0;
    const int n = read(data + 1, length - 1);
    // A report of 8 bytes returns 9; 0 and -1 pass unchanged, so a time-out never looks like a
    // one-byte report.
    return n > 0 ? n + 1 : n;
}

}  // namespace kv::platform
