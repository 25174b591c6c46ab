// The trace line: what the writer puts down, the reader reads back, and lines it refuses.
#include "kvplatform/trace_record.h"

#include <gtest/gtest.h>

namespace {

using kv::platform::formatTraceLine;
using kv::platform::parseTraceLine;
using kv::platform::TraceRecord;

// The expected text is compared whole, so this test also pins the order of the keys and the
// absence of a rate, which is left unset here. Changing either in the writer fails the test even
// when the reader still copes.
TEST(TraceRecord, DriverAnswerLineRoundTrips) {
    TraceRecord r;
    r.time = "2026-12-25T08:00:00.000001Z";
    r.transport = "driver";
    r.device = "/dev/kvuqtxm_api0";
    r.direction = "in";
    // Hexadecimal goes out in lower case, so 0x223D4C is expected as the quoted string "0x223d4c",
    // not as a JSON number.
    r.code = 0x223D4C;
    r.length = 5;
    r.bytes = std::vector<uint8_t>{0xEE, 0xAC, 0x0D, 0x01, 0x00};
    r.ok = false;
    const std::string line = formatTraceLine(r);
    EXPECT_EQ(line,
              "{\"time\":\"2026-12-25T08:00:00.000001Z\",\"transport\":\"driver\","
              "\"device\":\"/dev/kvuqtxm_api0\",\"direction\":\"in\",\"code\":\"0x223d4c\","
              "\"length\":5,\"bytes\":\"eeac0d0100\",\"result\":\"failed\"}");
    std::string error;
    const auto back = parseTraceLine(line, error);
    // ASSERT rather than EXPECT: the lines below dereference the result, which is empty when
    // parsing fails.
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->code, 0x223D4Cu);
    EXPECT_EQ(back->length, 5u);
    EXPECT_EQ(back->bytes, r.bytes);
    EXPECT_FALSE(back->ok);
    EXPECT_EQ(back->device, r.device);
}

TEST(TraceRecord, SerialRateAndOddDevicePathsRoundTrip) {
    TraceRecord r;
    r.transport = "serial";
    // A quote, a backslash and a newline each need a JSON escape; left raw, the newline would also
    // split the record over two lines.
    r.device = "/tmp/a \"quoted\"\\path\n";
    r.direction = "out";
    r.bytes = std::vector<uint8_t>{0xEE, 0, 0, 0, 0, 0x11};
    r.rate = 38400;
    const std::string line = formatTraceLine(r);
    EXPECT_NE(line.find("\"rate\":38400"), std::string::npos) << line;
    // Once the C++ escapes are undone, the text searched for is \"quoted\"\\path\n, its last two
    // characters being a backslash and the letter n.
    EXPECT_NE(line.find("\\\"quoted\\\"\\\\path\\n"), std::string::npos) << line;
    std::string error;
    const auto back = parseTraceLine(line, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->device, r.device);
    EXPECT_EQ(back->rate, 38400);
    EXPECT_EQ(back->bytes, r.bytes);
    EXPECT_TRUE(back->report.empty());
}

// One refused line. The name becomes part of the test's name, so it must be unique and hold only
// letters and digits; error is only a fragment of the expected message.
struct BadLine {
    const char* name;
    const char* line;
    const char* error;
};

class TraceLineRefused : public testing::TestWithParam<BadLine> {};

TEST_P(TraceLineRefused, SaysWhy) {
    std::string error;
    EXPECT_FALSE(parseTraceLine(GetParam().line, error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// The three leading fields are valid, so a case fails only for what rest adds or leaves out. rest
// is joined by literal concatenation: it must be a string literal, and start with a comma unless
// empty.
#define KV_LINE(rest) "{\"transport\":\"hid\",\"device\":\"d\",\"direction\":\"out\"" rest "}"

// The two hexadecimal cases differ: "0ee" has an odd number of digits, while "zz" has an even
// number but no valid digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, TraceLineRefused,
    testing::Values(
        BadLine{"NotAnObject", "[1,2]", "not a JSON object"},
        BadLine{"Unterminated", "{\"transport\":\"hid", "bad string"},
        BadLine{"ResultMissing", KV_LINE(""), "\"result\" missing"},
        BadLine{"OddHex", KV_LINE(",\"bytes\":\"0ee\",\"result\":\"ok\""), "not hexadecimal"},
        BadLine{"NotHex", KV_LINE(",\"bytes\":\"zz\",\"result\":\"ok\""), "not hexadecimal"},
        BadLine{"UnknownTransport",
                "{\"transport\":\"usb\",\"device\":\"d\",\"direction\":\"out\",\"result\":\"ok\"}",
                "unknown transport"},
        BadLine{"UnknownDirection",
                "{\"transport\":\"hid\",\"device\":\"d\",\"direction\":\"up\",\"result\":\"ok\"}",
                "unknown direction"},
        BadLine{"BadResult", KV_LINE(",\"result\":\"maybe\""), "neither \"ok\" nor \"failed\""},
        BadLine{"BadCode", KV_LINE(",\"code\":\"0xzz\",\"result\":\"ok\""), "bad \"code\""},
        BadLine{"Duplicate", KV_LINE(",\"result\":\"ok\",\"result\":\"ok\""), "appears twice"},
        BadLine{"TrailingText", KV_LINE(",\"result\":\"ok\"") " x", "text after the object"},
        BadLine{"NestedValue", KV_LINE(",\"result\":{}"), "neither a string nor a number"}),
    [](const testing::TestParamInfo<BadLine>& i) { return std::string(i.param.name); });

}  // namespace
