// TraceReplay on its own: requests matched in order, replies from the trace, input reports
// released in their place, and each kind of difference reported with its trace line.
#include "trace_replay.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kvsim_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lines 1..9: a HID device opened, two exchanges with an input report between them.
const char* const kHidTrace =
    R"({"transport":"hid","device":"/dev/hidraw7","direction":"open","result":"ok","vid":"2c9a","pid":"3501","location":"3-2","manufacturer":"Hub"}
{"transport":"hid","device":"/dev/hidraw7","direction":"out","report":"feature","bytes":"01ee00000000","result":"ok"}
{"transport":"hid","device":"/dev/hidraw7","direction":"in","report":"feature","bytes":"01eeac0d0100","result":"ok"}
{"transport":"hid","device":"/dev/hidraw9","direction":"open","result":"ok"}
{"transport":"hid","device":"/dev/hidraw9","direction":"out","report":"feature","bytes":"00f000000000","result":"ok"}
{"transport":"hid","device":"/dev/hidraw7","direction":"in","report":"input","bytes":"017001020304","result":"ok"}
{"transport":"hid","device":"/dev/hidraw7","direction":"out","report":"output","bytes":"0102","result":"failed"}
{"transport":"hid","device":"/dev/hidraw7","direction":"in","report":"feature","result":"failed"}
{"transport":"hid","device":"/dev/hidraw7","direction":"close","result":"ok"}
)";

// Two requests, each an out line and an in line with one code: the first sends five bytes and gets
// none back, the second sends none and gets five. The tests below quote line numbers counted from
// 1 at the open line, so inserting a line shifts their expected messages.
const char* const kDriverTrace =
    R"({"transport":"driver","device":"/dev/kvuqtxm_api0","direction":"open","result":"ok"}
{"transport":"driver","device":"/dev/kvuqtxm_api0","direction":"out","code":"0x223d48","bytes":"ee00000000","result":"ok"}
{"transport":"driver","device":"/dev/kvuqtxm_api0","direction":"in","code":"0x223d48","length":0,"bytes":"","result":"ok"}
{"transport":"driver","device":"/dev/kvuqtxm_api0","direction":"out","code":"0x223d4c","bytes":"","result":"ok"}
{"transport":"driver","device":"/dev/kvuqtxm_api0","direction":"in","code":"0x223d4c","length":5,"bytes":"eeac0d0100","result":"ok"}
)";

// A serial port: a line setting, a frame written in two calls, its reply read in two, then
// a line at 1200 baud and what arrived there.
const char* const kSerialTrace =
    R"({"transport":"serial","device":"/dev/ttyUSB0","direction":"open","result":"ok","rate":9600}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"line","result":"ok","rate":38400}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"out","bytes":"ee00","result":"ok","rate":38400}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"out","bytes":"00000011","result":"ok","rate":38400}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"in","bytes":"eeac0d","result":"ok","rate":38400}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"in","bytes":"010041","result":"ok","rate":38400}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"line","result":"ok","rate":1200}
{"transport":"serial","device":"/dev/ttyUSB0","direction":"in","bytes":"a8b0","result":"ok","rate":1200}
)";

class Replay : public testing::Test {
  protected:
    std::optional<kvsim::TraceReplay> load(const char* text, const std::string& device = "") {
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before load() opens it.
        std::ofstream(dir_.file("t.trace")) << text;
        std::string error;
        auto r = kvsim::TraceReplay::load(dir_.file("t.trace"), device, error);
        // Only notes the failure; callers still need their own ASSERT_TRUE before they use the
        // result.
        EXPECT_TRUE(r) << error;
        return r;
    }
    kvtest::TempDir dir_;
};

TEST_F(Replay, ServesTheFirstOpenedDeviceWithItsRecordedReplies) {
    auto r = load(kHidTrace);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->device(), "/dev/hidraw7");
    EXPECT_EQ(r->transport(), "hid");
    // The trace holds the id as the text "3501", which is read as hexadecimal.
    EXPECT_EQ(r->productId(), 0x3501);
    EXPECT_EQ(r->location(), "3-2");
    EXPECT_EQ(r->manufacturer(), "Hub");

    const Bytes command = {1, 0xEE, 0, 0, 0, 0};
    EXPECT_TRUE(r->setFeature(command.data(), command.size()));
    EXPECT_FALSE(r->takeInput(true)) << "the input report comes after the reply";
    // The first byte names the report id to read; the others are filled from the trace.
    Bytes reply = {1, 0, 0, 0, 0, 0};
    EXPECT_TRUE(r->getFeature(reply.data(), reply.size()));
    EXPECT_EQ(reply, (Bytes{1, 0xEE, 0xAC, 0x0D, 0x01, 0x00}));
    // A call with false must leave the report in place, as the next call still gets it.
    EXPECT_FALSE(r->takeInput(false)) << "nobody listens yet";
    EXPECT_EQ(r->takeInput(true), (Bytes{1, 0x70, 1, 2, 3, 4}));

    // Recorded failures fail again.
    const Bytes output = {1, 2};
    EXPECT_FALSE(r->setOutput(output.data(), output.size()));
    EXPECT_FALSE(r->getFeature(reply.data(), reply.size()));
    EXPECT_EQ(r->mismatch(), "");
    EXPECT_EQ(r->unserved(), "");
}

TEST_F(Replay, ChosenDeviceOnly) {
    auto r = load(kHidTrace, "/dev/hidraw9");
    ASSERT_TRUE(r);
    const Bytes command = {0, 0xF0, 0, 0, 0, 0};
    EXPECT_TRUE(r->setFeature(command.data(), command.size()));
    EXPECT_EQ(r->mismatch(), "");
    EXPECT_EQ(r->unserved(), "");
}

TEST_F(Replay, DifferentRequestNamesTheLineAndBothByteStrings) {
    auto r = load(kHidTrace);
    ASSERT_TRUE(r);
    const Bytes command = {1, 0xEF, 0, 0, 0, 0};
    EXPECT_FALSE(r->setFeature(command.data(), command.size()));
    EXPECT_EQ(
        r->mismatch(),
        "trace line 2: expected feature report 01ee00000000, seen feature report 01ef00000000");
    // Nothing is served after the first difference.
    const Bytes right = {1, 0xEE, 0, 0, 0, 0};
    EXPECT_FALSE(r->setFeature(right.data(), right.size()));
    EXPECT_NE(r->unserved().find("before trace line 2"), std::string::npos) << r->unserved();
}

TEST_F(Replay, FeatureReadOfAnotherLength) {
    auto r = load(kHidTrace);
    ASSERT_TRUE(r);
    const Bytes command = {1, 0xEE, 0, 0, 0, 0};
    ASSERT_TRUE(r->setFeature(command.data(), command.size()));
    // The recorded reply has 6 bytes, so a buffer of 9 differs although the report id is right.
    Bytes reply(9, 0);
    reply[0] = 1;
    EXPECT_FALSE(r->getFeature(reply.data(), reply.size()));
    EXPECT_EQ(r->mismatch(),
              "trace line 3: expected feature read of 6 bytes (report id 01), seen feature read "
              "of 9 bytes (report id 01)");
}

TEST_F(Replay, ProgramGoingOnPastTheTrace) {
    auto r = load(kHidTrace, "/dev/hidraw9");
    ASSERT_TRUE(r);
    const Bytes command = {0, 0xF0, 0, 0, 0, 0};
    ASSERT_TRUE(r->setFeature(command.data(), command.size()));
    EXPECT_FALSE(r->setFeature(command.data(), command.size()));
    EXPECT_EQ(r->mismatch(),
              "the trace has no more exchanges for /dev/hidraw9 after line 5; seen feature "
              "report 00f000000000");
}

TEST_F(Replay, ProgramStoppingEarlyLeavesTheRestUnserved) {
    auto r = load(kHidTrace);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->unserved(),
              "the program stopped before trace line 2 (feature report 01ee00000000)");
}

TEST_F(Replay, DriverRequestsWithTheirCodesAndOutputLengths) {
    auto r = load(kDriverTrace);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->transport(), "driver");
    Bytes out;
    // The size of out on entry is the output length asked for: empty fits the recorded length 0,
    // and the next request needs exactly 5.
    EXPECT_TRUE(r->request(0x223D48, {0xEE, 0, 0, 0, 0}, out));
    EXPECT_TRUE(out.empty());
    out.assign(5, 0);
    EXPECT_TRUE(r->request(0x223D4C, {}, out));
    EXPECT_EQ(out, (Bytes{0xEE, 0xAC, 0x0D, 0x01, 0x00}));
    EXPECT_EQ(r->unserved(), "");
}

TEST_F(Replay, DriverRequestWithAnotherCode) {
    auto r = load(kDriverTrace);
    ASSERT_TRUE(r);
    Bytes out;
    EXPECT_FALSE(r->request(0x223D88, {0xEE, 0, 0, 0, 0}, out));
    EXPECT_EQ(r->mismatch(),
              "trace line 2: expected request 0x223d48 ee00000000, seen request 0x223d88 "
              "ee00000000");
}

TEST_F(Replay, DriverReadWithAnotherOutputLength) {
    auto r = load(kDriverTrace);
    ASSERT_TRUE(r);
    Bytes out;
    ASSERT_TRUE(r->request(0x223D48, {0xEE, 0, 0, 0, 0}, out));
    out.assign(8, 0);
    EXPECT_FALSE(r->request(0x223D4C, {}, out));
    EXPECT_EQ(r->mismatch(),
              "trace line 5: expected an output length of 5, seen 8 for request 0x223d4c (no "
              "bytes)");
}

TEST_F(Replay, SerialStreamHoweverTheProgramSplitsIt) {
    auto r = load(kSerialTrace);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->transport(), "serial");
    r->setLine(38400, false);
    uint8_t buffer[16];
    const Bytes frame = {0xEE, 0, 0, 0, 0, 0x11};
    r->hostWrite(frame.data(), 3);
    EXPECT_EQ(r->hostRead(buffer, sizeof buffer), 0u) << "the frame is not complete yet";
    r->hostWrite(frame.data() + 3, 3);
    // Reads need not follow the recorded pieces either: 3 and 3 bytes come out as 4 and 2.
    ASSERT_EQ(r->hostRead(buffer, 4), 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0xEE, 0xAC, 0x0D, 0x01}));
    ASSERT_EQ(r->hostRead(buffer, sizeof buffer), 2u);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x00, 0x41}));
    // What came at 1200 baud waits for the line to run at 1200 baud.
    EXPECT_EQ(r->hostRead(buffer, sizeof buffer), 0u);
    r->setLine(1200, false);
    ASSERT_EQ(r->hostRead(buffer, sizeof buffer), 2u);
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0xA8, 0xB0}));
    EXPECT_EQ(r->mismatch(), "");
    EXPECT_EQ(r->unserved(), "");
}

TEST_F(Replay, SerialByteThatDiffersShowsWhatCameForItsLine) {
    auto r = load(kSerialTrace);
    ASSERT_TRUE(r);
    r->setLine(38400, false);
    const Bytes frame = {0xEE, 0, 0, 1, 0, 0x10};
    r->hostWrite(frame.data(), frame.size());
    EXPECT_EQ(r->mismatch(),
              "trace line 4: expected serial bytes 00000011, seen serial bytes 00010010");
}

TEST_F(Replay, SerialBytesAtAnotherRate) {
    auto r = load(kSerialTrace);
    ASSERT_TRUE(r);
    r->setLine(9600, false);
    const Bytes frame = {0xEE, 0};
    r->hostWrite(frame.data(), frame.size());
    EXPECT_EQ(r->mismatch(),
              "trace line 3: expected serial bytes ee00 at 38400 baud, seen ee00 at 9600 baud");
}

TEST_F(Replay, SerialWriteBeforeTheRecordedReadWasTaken) {
    auto r = load(kSerialTrace);
    ASSERT_TRUE(r);
    r->setLine(38400, false);
    const Bytes frame = {0xEE, 0, 0, 0, 0, 0x11};
    r->hostWrite(frame.data(), frame.size());
    r->hostWrite(frame.data(), 1);
    EXPECT_EQ(r->mismatch(),
              "trace line 5: expected the program to read eeac0d first, seen serial bytes ee");
}

TEST_F(Replay, UnreadableTraces) {
    std::string error;
    EXPECT_FALSE(kvsim::TraceReplay::load(dir_.file("missing.trace"), "", error));
    EXPECT_NE(error.find("cannot read the trace"), std::string::npos) << error;

    std::ofstream(dir_.file("broken.trace"))
        << "{\"transport\":\"hid\",\"device\":\"d\",\"direction\":\"open\",\"result\":\"ok\"}\n"
           "{\"transport\":\"hid\"\n";
    EXPECT_FALSE(kvsim::TraceReplay::load(dir_.file("broken.trace"), "", error));
    EXPECT_NE(error.find("broken.trace line 2: "), std::string::npos) << error;

    std::ofstream(dir_.file("pid.trace"))
        << "{\"transport\":\"hid\",\"device\":\"d\",\"direction\":\"open\",\"result\":\"ok\","
           "\"pid\":\"35zz\"}\n";
    EXPECT_FALSE(kvsim::TraceReplay::load(dir_.file("pid.trace"), "", error));
    EXPECT_NE(error.find("pid.trace line 1: bad \"pid\""), std::string::npos) << error;

    std::ofstream(dir_.file("t.trace")) << kHidTrace;
    // The trace is readable this time; naming a device that none of its lines mention is an error
    // of its own.
    EXPECT_FALSE(kvsim::TraceReplay::load(dir_.file("t.trace"), "/dev/hidraw1", error));
    EXPECT_NE(error.find("has nothing of the device /dev/hidraw1"), std::string::npos) << error;
}

}  // namespace
