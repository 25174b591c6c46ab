// Serial framing of the controller: check bytes, rates, Vega frames.
#include <gtest/gtest.h>

#include <vector>

#include "kvsim/endpoints.h"
#include "kvsim/virtual_clock.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

using test::config;
using Frame = std::vector<uint8_t>;

// Drives the controller through its serial endpoint, where commands and replies are raw bytes on a
// line with a rate. A test sets the line, writes a frame as the host and reads back what the
// controller sent; an empty result means it stayed silent. Standard frames are five bytes plus a
// check byte, while Vega frames have no check byte.
Frame withCheck(std::initializer_list<uint8_t> five) {
    Frame f(five);
    f.push_back(checkByte(f.data()));
    return f;
}

class SerialFraming : public ::testing::Test {
  protected:
    // Members are built in the order they are declared: the clock, the device that keeps its
    // address, then the port that refers to the device. Reordering them would hand out objects not
    // yet constructed.
    explicit SerialFraming(const char* text = "") : device(config(text), Link::Serial, &clock) {}
    Frame exchange(const Frame& frame) {
        port.hostWrite(frame.data(), frame.size());
        Frame out(32);
        // Shrinks the buffer to the number of bytes read, so that frames compare by length as well
        // as content.
        out.resize(port.hostRead(out.data(), out.size()));
        return out;
    }
    VirtualClock clock;
    Controller device;
    SerialEndpoint port{device};
};

TEST(CheckByte, IsTheComplementOfTheSum) {
    const uint8_t frame[5] = {0xE0, 0x00, 0xF4, 0x00, 0x00};
    // The sum is 0xE0 + 0xF4 = 0x1D4; its low byte 0xD4 with all bits inverted is 0x2B.
    EXPECT_EQ(checkByte(frame), 0x2B);
}

TEST_F(SerialFraming, AnswersAtItsRateWithACheckedReply) {
    port.setLine(38400, false);
    EXPECT_EQ(exchange(withCheck({0xEE, 0, 0, 0, 0})), withCheck({0xEE, 0x34, 0x08, 0x01, 0x00}));
    EXPECT_EQ(exchange(withCheck({0xE0, 0, 0xF4, 0, 0})), withCheck({0xE0, 0x82, 0, 0, 0}));
}

TEST_F(SerialFraming, RejectionIsFramedToo) {
    port.setLine(38400, false);
    EXPECT_EQ(exchange(withCheck({0x77, 0, 0, 0, 0})), withCheck({0xAA, 0, 0, 0, 0}));
}

TEST_F(SerialFraming, SilentAtAnotherRate) {
    port.setLine(115200, false);
    EXPECT_TRUE(exchange(withCheck({0xEE, 0, 0, 0, 0})).empty());
    // The frame did not count as a command at all, so the wrong rate does more than suppress the
    // reply.
    EXPECT_EQ(device.commandCount(), 0u);
}

TEST_F(SerialFraming, IgnoresAFrameWithAWrongCheckByte) {
    port.setLine(38400, false);
    Frame bad = withCheck({0xEE, 0, 0, 0, 0});
    bad[5] ^= 1;
    EXPECT_TRUE(exchange(bad).empty());
    // The bad frame is dropped whole, so the next one is read from its proper start.
    EXPECT_EQ(exchange(withCheck({0xEE, 0, 0, 0, 0})).size(), 6u);
}

TEST_F(SerialFraming, FrameSplitAcrossWrites) {
    port.setLine(38400, false);
    Frame f = withCheck({0xEE, 0, 0, 0, 0});
    port.hostWrite(f.data(), 2);
    port.hostWrite(f.data() + 2, 4);
    Frame out(8);
    out.resize(port.hostRead(out.data(), out.size()));
    EXPECT_EQ(out, withCheck({0xEE, 0x34, 0x08, 0x01, 0x00}));
}

TEST_F(SerialFraming, APauseDropsAHalfFrame) {
    port.setLine(38400, false);
    Frame f = withCheck({0xEE, 0, 0, 0, 0});
    port.hostWrite(f.data(), 3);
    // Without the pause the three old bytes would join the next frame and shift it. Only the
    // complete frame counts as a command.
    clock.advance(100);
    EXPECT_EQ(exchange(f).size(), 6u);
    EXPECT_EQ(device.commandCount(), 1u);
}

TEST_F(SerialFraming, CorruptedCheckByteFault) {
    port.setLine(38400, false);
    device.faults().corruptCheckNext = 1;
    Frame reply = exchange(withCheck({0xEE, 0, 0, 0, 0}));
    ASSERT_EQ(reply.size(), 6u);
    EXPECT_NE(reply[5], checkByte(reply.data()));
    reply = exchange(withCheck({0xEE, 0, 0, 0, 0}));
    EXPECT_EQ(reply[5], checkByte(reply.data()));
}

TEST_F(SerialFraming, SlowReplyComesWithALaterRead) {
    port.setLine(38400, false);
    device.faults().slowReads = 2;
    // The read inside exchange() uses up the first of the two slow reads and the next read the
    // second, so the third delivers all six bytes.
    EXPECT_TRUE(exchange(withCheck({0xEE, 0, 0, 0, 0})).empty());
    Frame out(8);
    EXPECT_EQ(port.hostRead(out.data(), out.size()), 0u);
    EXPECT_EQ(port.hostRead(out.data(), out.size()), 6u);
}

TEST_F(SerialFraming, UnsolicitedBytesFollowTheReply) {
    port.setLine(38400, false);
    // Input pushed by the device reaches the host as it is, with no check byte added.
    device.pushInput({0x70, 1, 2});
    Frame out(8);
    out.resize(port.hostRead(out.data(), out.size()));
    EXPECT_EQ(out, (Frame{0x70, 1, 2}));
}

class VegaFraming : public SerialFraming {
  protected:
    VegaFraming() : SerialFraming("series = vega\nmajor = 1\nminor = 4\nbuild = 0x30") {}
};

TEST_F(VegaFraming, FiveByteFramesWithoutCheckByte) {
    port.setLine(19200, false);
    EXPECT_EQ(exchange({0xF2, 0, 0, 0, 0}), (Frame{0xF2, 0xD9, 0x01, 0x04, 0x30}));
}

TEST_F(VegaFraming, NotAtTheStandardRate) {
    port.setLine(38400, false);
    EXPECT_TRUE(exchange({0xF2, 0, 0, 0, 0}).empty());
}

class LyraPnp : public SerialFraming {
  protected:
    LyraPnp() : SerialFraming("series = lyra\npnp_id = (01ABC6001)") {}
};

// The text is sent when RTS falls at 1200 baud; while RTS is still up there is nothing to read.
// Each character carries bit 7, so '(' (0x28) arrives as 0xA8.
TEST_F(LyraPnp, IdentificationAfterRtsDropsAt1200) {
    port.setLine(1200, true);
    Frame out(32);
    EXPECT_EQ(port.hostRead(out.data(), out.size()), 0u);
    port.setLine(1200, false);
    out.resize(port.hostRead(out.data(), out.size()));
    std::string text = "(01ABC6001)";
    ASSERT_EQ(out.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(out[i], uint8_t(text[i]) | 0x80) << i;
}

}  // namespace
}  // namespace kvsim
