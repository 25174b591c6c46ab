/*
 * Checks how HID report ids are detected and made uniform. One part scans raw descriptor bytes for
 * a report id item, another finds the descriptor of a hidraw node below a given sysfs root, and
 * the last wraps a read so that callers find an id byte in front whether or not the device sends
 * one.
 */
#include "hid_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"

namespace kv::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// A vendor collection of one five-byte input report, with or without a report id.
Bytes vendorDescriptor(bool withId) {
    Bytes d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
    // The id item goes inside the collection, ahead of the fields it applies to; the descriptor
    // grows from 21 to 23 bytes.
    if (withId) d.insert(d.end(), {0x85, 0x01});
    d.insert(d.end(),
             {0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x05, 0x09, 0x01, 0x81, 0x02, 0xC0});
    return d;
}

TEST(HidReportsTest, ADescriptorNumbersItsReportsWithAReportIdItem) {
    // A plain search for 0x85 would fail here, since the byte counts only as an item prefix. The
    // parser has to step over data: prefix 0x06 carries two bytes, 0x27 four, and 0xFE is followed
    // by a length byte and a tag. For 0xFE 0x01 0x10 0x00 one data byte is skipped and the next
    // 0x85 is a real prefix.
    struct Case {
        const char* what;
        Bytes descriptor;
        bool numbered;
    } cases[] = {
        {"no report id", vendorDescriptor(false), false},
        {"report id 1", vendorDescriptor(true), true},
        {"touch screen, report id 2", {0x05, 0x0D, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x02, 0xC0}, true},
        {"0x85 as item data", {0x06, 0x85, 0xFF, 0x09, 0x85, 0xA1, 0x01, 0xC0}, false},
        {"four-byte item holding 0x85", {0x27, 0x85, 0x85, 0x85, 0x85, 0xC0}, false},
        {"long item holding 0x85", {0xFE, 0x02, 0x10, 0x85, 0x85, 0xA1, 0x01, 0xC0}, false},
        {"report id after a long item", {0xFE, 0x01, 0x10, 0x00, 0x85, 0x03}, true},
        {"truncated item", {0x06, 0x00, 0xFF, 0x26, 0x85}, false},
        {"truncated long item", {0xFE, 0x09, 0x10, 0x85}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(descriptorNumbersReports(c.descriptor.data(), c.descriptor.size()), c.numbered)
            << c.what;
}

TEST(HidReportsTest, TheNodeDescriptorComesFromSysfs) {
    testing::TempDir root;
    auto put = [&](const std::string& node, const Bytes& d) {
        const std::string dir = root.path() + "/class/hidraw/" + node + "/device";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    };
    put("hidraw3", vendorDescriptor(false));
    put("hidraw4", vendorDescriptor(true));
    EXPECT_EQ(nodeNumbersReports("/dev/hidraw3", root.path()), false);
    EXPECT_EQ(nodeNumbersReports("/dev/hidraw4", root.path()), true);
    // No such node was put in place, and nullopt keeps "unknown" apart from "has no ids".
    EXPECT_EQ(nodeNumbersReports("/dev/hidraw5", root.path()), std::nullopt);
    EXPECT_EQ(nodeNumbersReports("", root.path()), std::nullopt);
}

TEST(HidReportsTest, UnnumberedInputGetsReportIdZeroInFront) {
    // What the node delivers, and what the back end's callers see.
    uint8_t buffer[8] = {};
    const Bytes payload = {0x70, 0x10, 0x01, 0x20, 0x02};
    const int n = readWithReportId(false, buffer, sizeof buffer, [&](uint8_t* data, size_t length) {
        // One of the eight bytes is held back for the id, so the reader is offered seven; its
        // result of 5 then becomes 6.
        EXPECT_EQ(length, sizeof buffer - 1);
        std::copy(payload.begin(), payload.end(), data);
        return static_cast<int>(payload.size());
    });
    ASSERT_EQ(n, 6);
    EXPECT_EQ(Bytes(buffer, buffer + n), (Bytes{0x00, 0x70, 0x10, 0x01, 0x20, 0x02}));
    // Numbered reports already start with their id; time-outs and errors pass through.
    const int numbered =
        readWithReportId(true, buffer, sizeof buffer, [&](uint8_t* data, size_t length) {
            EXPECT_EQ(length, sizeof buffer);
            data[0] = 0x01;
            return 1;
        });
    EXPECT_EQ(numbered, 1);
    EXPECT_EQ(buffer[0], 0x01);
    for (int result : {0, -1})
        EXPECT_EQ(readWithReportId(false, buffer, sizeof buffer,
                                   [&](uint8_t*, size_t) { return result; }),
                  result);
    // With room for the id alone there is no space for payload, so the result is -1 even though
    // the reader would report a byte.
    EXPECT_EQ(readWithReportId(false, buffer, 1, [&](uint8_t*, size_t) { return 1; }), -1);
}

}  // namespace
}  // namespace kv::platform
