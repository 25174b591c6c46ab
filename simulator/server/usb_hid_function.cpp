/*
 * Answers USB requests for a one-interface HID device whose content comes from the simulated
 * controller. control decodes a setup packet and hands it to the descriptor builders or to
 * getReport and setReport, which pass reports on to hid_; interruptOut and takeInput carry reports
 * outside the control pipe. Descriptors are built from the controller's current Identity at each
 * call, so they follow a switch to or from the boot loader. hid_ works on reports with a leading
 * id, so each report path adds or strips that byte when the device's reports are unnumbered.
 */
#include "usb_hid_function.h"

#include <algorithm>

#include "kvplatform/ids.h"
#include "kvsim/states.h"

namespace kvsim::server {
namespace {

constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;
constexpr uint8_t kDescriptorHid = 0x21;
constexpr uint8_t kDescriptorReport = 0x22;

constexpr uint8_t kGetStatus = 0;
constexpr uint8_t kClearFeature = 1;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kGetConfiguration = 8;
constexpr uint8_t kSetConfiguration = 9;
constexpr uint8_t kGetInterface = 10;
constexpr uint8_t kSetInterface = 11;

// HID class requests reuse the numbers of standard ones: 9 is SET_REPORT here but
// SET_CONFIGURATION above. control therefore has to switch on the request type before it compares
// the request.
constexpr uint8_t kGetReport = 1;
constexpr uint8_t kGetIdle = 2;
constexpr uint8_t kGetProtocol = 3;
constexpr uint8_t kSetReport = 9;
constexpr uint8_t kSetIdle = 10;
constexpr uint8_t kSetProtocol = 11;

constexpr uint8_t kReportInput = 1;
constexpr uint8_t kReportOutput = 2;
constexpr uint8_t kReportFeature = 3;

constexpr uint8_t kMaxPacket = 64;
constexpr uint8_t kTouchReportLength = 5;  // status, x, y (little-endian words)
constexpr uint8_t kCommandLength = 5;      // the command record and its reply

uint8_t lo(uint16_t v) {
    return uint8_t(v);
}
uint8_t hi(uint16_t v) {
    return uint8_t(v >> 8);
}

// Widens each char with a zero high byte, which is right for ASCII text. The length must fit in
// one byte: 126 characters give 2 + 252 = 254, while 127 would give 256 and wrap to 0. "abc"
// becomes 8 bytes.
std::vector<uint8_t> utf16Descriptor(const std::string& text) {
    std::vector<uint8_t> out{0, kDescriptorString};
    for (char c : text.substr(0, 126)) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    out[0] = uint8_t(out.size());
    return out;
}

}  // namespace

uint16_t UsbHidFunction::vendorId() const {
    return kv::platform::kVendorId;
}

uint16_t UsbHidFunction::bcdDevice() const {
    const auto& id = device_.master().state<Identity>();
    // The major version goes in the high byte: 2 and 5 give 0x0205. The boot loader reports its
    // own version.
    return id.boot ? uint16_t(id.bootMajor << 8 | id.bootMinor)
                   : uint16_t(id.major << 8 | id.minor);
}

std::vector<uint8_t> UsbHidFunction::deviceDescriptor() const {
    const uint16_t vid = vendorId(), pid = productId(), bcd = bcdDevice();
    // USB 2.00, with class 0 so that the interface names the class. The closing 1, 2, 0, 1 are the
    // manufacturer and product string indexes, no serial number, and one configuration.
    return {18,      kDescriptorDevice, 0x00,    0x02,    0,       0, 0, kMaxPacket, lo(vid),
            hi(vid), lo(pid),           hi(pid), lo(bcd), hi(bcd), 1, 2, 0,          1};
}

std::vector<uint8_t> UsbHidFunction::reportDescriptor() const {
    const uint16_t outputLength = device_.master().state<Identity>().bufferSize;
    std::vector<uint8_t> d = {0x06, 0x00, 0xFF,  // usage page: vendor defined
                              0x09, 0x01,        // usage 1
                              0xA1, 0x01};       // collection: application
    if (numbered()) d.insert(d.end(), {0x85, hid_.reportId()});
    // The maximum takes two bytes (0x26) because items are signed: a one-byte 0xFF would mean -1.
    // The 8-bit size and the range stay in force for later items, so the feature and output
    // reports only set a new count.
    d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,  // bytes 0..255
                       0x95, kTouchReportLength, 0x09, 0x02, 0x81, 0x02, 0x95, kCommandLength, 0x09,
                       0x03, 0xB1, 0x02});
    // Output reports carry firmware blocks in pieces of the controller's buffer size.
    if (outputLength)
        d.insert(d.end(), {0x96, lo(outputLength), hi(outputLength), 0x09, 0x04, 0x91, 0x02});
    d.push_back(0xC0);
    return d;
}

std::vector<uint8_t> UsbHidFunction::configurationDescriptor() const {
    const auto report = static_cast<uint16_t>(reportDescriptor().size());
    // The total of 41 is 9 + 9 + 9 + 7 + 7: configuration, interface, HID and two endpoint
    // descriptors. Adding or resizing one means changing this number, and the offsets
    // getDescriptor slices at if the HID part moves.
    return {9,
            kDescriptorConfiguration,
            41,
            0,
            1,
            1,
            0,
            0x80,
            50,  // bus powered, 100 mA
            9,
            4,
            0,
            0,
            2,
            3,
            0,
            0,
            0,  // one HID interface
            9,
            kDescriptorHid,
            0x11,
            0x01,
            0,
            1,
            kDescriptorReport,
            lo(report),
            hi(report),
            7,
            5,
            kInterruptIn,
            3,
            kMaxPacket,
            0,
            1,
            7,
            5,
            kInterruptOut,
            3,
            kMaxPacket,
            0,
            1};
}

std::optional<std::vector<uint8_t>> UsbHidFunction::stringDescriptor(uint8_t index) const {
    switch (index) {
        case 0:
            return std::vector<uint8_t>{4, kDescriptorString, 0x09, 0x04};  // English (US)
        case 1:
            return utf16Descriptor(manufacturer_);
        case 2:
            return utf16Descriptor(device_.master().state<Identity>().boot
                                       ? "Touch Controller Boot Loader"
                                       : "Touch Controller");
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> UsbHidFunction::getDescriptor(uint8_t type,
                                                                  uint8_t index) const {
    switch (type) {
        case kDescriptorDevice:
            return deviceDescriptor();
        case kDescriptorConfiguration:
            return configurationDescriptor();
        case kDescriptorString:
            return stringDescriptor(index);
        case kDescriptorHid: {
            auto config = configurationDescriptor();
            // The HID descriptor sits behind 9 bytes of configuration and 9 of interface, so it is
            // bytes 18 to 26.
            return std::vector<uint8_t>(config.begin() + 18, config.begin() + 27);
        }
        case kDescriptorReport:
            return reportDescriptor();
        default:
            return std::nullopt;
    }
}

// Puts a host's report into the form hid_ takes, id first. Numbered data already starts with its
// id and passes unchanged; five unnumbered bytes become six.
std::vector<uint8_t> UsbHidFunction::withId(uint8_t id, const std::vector<uint8_t>& data) const {
    if (numbered()) return data;
    std::vector<uint8_t> report{id};
    report.insert(report.end(), data.begin(), data.end());
    return report;
}

std::optional<std::vector<uint8_t>> UsbHidFunction::getReport(uint8_t type, uint8_t id,
                                                              size_t length) {
    if (id != hid_.reportId() || length == 0) return std::nullopt;
    // Input reports are not fetched from the controller here: the host gets zeros of the length it
    // asked for, so no pending touch report is consumed.
    if (type == kReportInput) {
        std::vector<uint8_t> zeros(length, 0);
        if (numbered()) zeros[0] = id;
        return zeros;
    }
    if (type != kReportFeature) return std::nullopt;
    // A numbered report travels with its id; an unnumbered one without.
    std::vector<uint8_t> report(numbered() ? length : length + 1, 0);
    report[0] = id;
    // A numbered request of length 1 has room for the id alone and is refused. An unnumbered one
    // of length 5 uses a 6-byte buffer and returns 5 bytes once the id is erased.
    if (report.size() < 2 || !hid_.getFeature(report.data(), report.size())) return std::nullopt;
    if (!numbered()) report.erase(report.begin());
    return report;
}

bool UsbHidFunction::setReport(uint8_t type, uint8_t id, const std::vector<uint8_t>& data) {
    if (id != hid_.reportId() || data.empty()) return false;
    const std::vector<uint8_t> report = withId(id, data);
    if (type == kReportFeature) return hid_.setFeature(report.data(), report.size());
    if (type == kReportOutput) return hid_.setOutput(report.data(), report.size());
    return false;
}

// Returns nullopt for a request it does not serve and an empty vector for one that succeeded
// without data, so callers must keep the two apart.
std::optional<std::vector<uint8_t>> UsbHidFunction::control(const std::array<uint8_t, 8>& setup,
                                                            const std::vector<uint8_t>& data) {
    const uint8_t requestType = setup[0], request = setup[1];
    const uint8_t valueLow = setup[2], valueHigh = setup[3];
    const size_t length = size_t(setup[6] | setup[7] << 8);
    // Cuts an answer to the length the host asked for but never pads it. A host that first reads 9
    // bytes of the configuration descriptor still finds the total of 41 in them.
    auto fit = [length](std::optional<std::vector<uint8_t>> answer) {
        if (answer && answer->size() > length) answer->resize(length);
        return answer;
    };
    using Bytes = std::vector<uint8_t>;
    switch (requestType) {
        case 0x80:  // standard, device to host, device
            if (request == kGetDescriptor) return fit(getDescriptor(valueHigh, valueLow));
            if (request == kGetStatus) return fit(Bytes{0, 0});
            if (request == kGetConfiguration) return fit(Bytes{configuration_});
            return std::nullopt;
        case 0x81:  // standard, device to host, interface
            if (request == kGetDescriptor &&
                (valueHigh == kDescriptorReport || valueHigh == kDescriptorHid))
                return fit(getDescriptor(valueHigh, valueLow));
            if (request == kGetStatus) return fit(Bytes{0, 0});
            if (request == kGetInterface) return fit(Bytes{0});
            return std::nullopt;
        case 0x82:  // endpoint status
            if (request == kGetStatus) return fit(Bytes{0, 0});
            return std::nullopt;
        case 0x00:
            if (request == kSetConfiguration) {
                configuration_ = valueLow;
                return Bytes{};
            }
            return std::nullopt;
        case 0x01:
            if (request == kSetInterface) return Bytes{};
            return std::nullopt;
        case 0x02:
            if (request == kClearFeature) return Bytes{};  // endpoint halt: nothing halts
            return std::nullopt;
        case 0xA1:  // class, device to host, interface
            if (request == kGetReport) return fit(getReport(valueHigh, valueLow, length));
            // Idle 0 means reports are sent only on change, and protocol 1 is the report protocol.
            // The set requests below are accepted but not stored, so these answers stay the same.
            if (request == kGetIdle) return fit(Bytes{0});
            if (request == kGetProtocol) return fit(Bytes{1});
            return std::nullopt;
        case 0x21:  // class, host to device, interface
            if (request == kSetReport) {
                if (!setReport(valueHigh, valueLow, data)) return std::nullopt;
                return Bytes{};
            }
            if (request == kSetIdle || request == kSetProtocol) return Bytes{};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool UsbHidFunction::interruptOut(const std::vector<uint8_t>& data) {
    if (data.empty()) return false;
    // Unnumbered data carries no id and counts as id 0. The empty check has to come first because
    // data[0] is read here.
    const uint8_t id = numbered() ? data[0] : 0;
    if (id != hid_.reportId()) return false;
    const std::vector<uint8_t> report = withId(0, data);
    return hid_.setOutput(report.data(), report.size());
}

std::optional<std::vector<uint8_t>> UsbHidFunction::takeInput() {
    auto report = hid_.takeInput();
    // Without numbering the host expects bare data, as the report descriptor declares no id, so
    // the leading byte is removed.
    if (report && !numbered()) report->erase(report->begin());
    return report;
}

}  // namespace kvsim::server
