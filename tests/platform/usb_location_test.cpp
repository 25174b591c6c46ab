/*
 * Checks the parsers that turn sysfs locations, device paths, hex ids and a virtual device's
 * greeting into fields. Each test feeds in literal text and needs no device. Text that does not
 * parse shows up as -1 or an empty optional, depending on the parser.
 */
#include "usb_location.h"

#include <gtest/gtest.h>

#include "virtual_protocol.h"

namespace kv::platform {
namespace {

TEST(UsbLocationTest, PortIndexIsTheLastPortNumber) {
    // "2-1.3.12" gives 12, the whole last number and not its last digit. A bus alone, an empty
    // tail or a letter gives -1.
    struct Case {
        const char* location;
        int port;
    } cases[] = {{"1-1.4", 4}, {"3-2", 2}, {"2-1.3.12", 12}, {"usb1", -1},
                 {"", -1},     {"1-", -1}, {"1-1.x", -1},    {"a-1", -1}};
    for (const auto& c : cases) EXPECT_EQ(portIndexFromLocation(c.location), c.port) << c.location;
}

TEST(UsbLocationTest, HidIdsFromTheSysfsPath) {
    auto ids = hidIdsFromDevpath(
        "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:2C9A:3501.000A/hidraw/"
        "hidraw3");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->vendorId, 0x2C9A);
    EXPECT_EQ(ids->productId, 0x3501);
    EXPECT_FALSE(hidIdsFromDevpath("/devices/virtual/misc/uhid/hidraw/hidraw0"));
    EXPECT_FALSE(hidIdsFromDevpath(""));
}

TEST(UsbLocationTest, HexIds) {
    EXPECT_EQ(parseHexId("2c9a"), 0x2C9A);
    EXPECT_EQ(parseHexId("00002C9A"), 0x2C9A);
    // Leading zeros are accepted above, but 0x12345 does not fit in 16 bits.
    EXPECT_EQ(parseHexId("12345"), std::nullopt);
    EXPECT_EQ(parseHexId("zz"), std::nullopt);
    EXPECT_EQ(parseHexId(""), std::nullopt);
}

TEST(VirtualHelloTest, ParsesKeyValueLines) {
    // Covers a carriage return, a value with its own equals sign and a line with none. The split
    // is at the first equals sign, so "Acme = Touch" stays whole.
    const std::string text = "kind=hid\r\nvid=2C9A\npid=6001\nmanufacturer=Acme = Touch\nbad\n";
    const auto hello = vdev::parseHello({text.begin(), text.end()});
    EXPECT_EQ(hello.kind, "hid");
    EXPECT_TRUE(hello.hasIds);
    EXPECT_EQ(hello.vendorId, 0x2C9A);
    EXPECT_EQ(hello.productId, 0x6001);
    EXPECT_EQ(hello.manufacturer, "Acme = Touch");
    const std::string driver = "kind=driver\npath=/dev/kvulyra_api1";
    const auto d = vdev::parseHello({driver.begin(), driver.end()});
    EXPECT_EQ(d.path, "/dev/kvulyra_api1");
    EXPECT_FALSE(d.hasIds);
}

}  // namespace
}  // namespace kv::platform
