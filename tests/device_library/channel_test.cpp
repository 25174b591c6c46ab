// Byte-level rules of the three exchanges, the reply switch and bulk reads.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "kv_standard.h"
#include "transport/exchange.h"

using namespace kvtest;
using kv::state;

namespace {

// The tests send commands through the exported calls and check the exact bytes, the number of
// transport calls and the waits, with a scripted back end in place of hardware. A test registers a
// device in slot 0, hangs callbacks on io, makes the call, then reads io's call record and the
// reply buffer. Slots, current device and settings are shared library state, so loops that change
// the device between rounds clear the current one first. Calls that take no handle, such as
// configureSerialPort and readBulkWords, act on the device that selectDevice chose beforehand.
class Channel : public ::testing::Test, protected ScriptedLibrary {
  protected:
    // Registers a device in slot 0 and returns its handle.
    KVHandle addDevice(int type, uint8_t series = 0, int reportId = 0) {
        // Filling the slot directly leaves no discovery or open calls in io's record, so a test
        // can count from zero.
        auto& slot = state().slots[0];
        slot.handle = 7;
        slot.deviceType = type;
        slot.seriesFlags = series;
        slot.reportIdFlag = reportId;
        return 7;
    }
    // HID controller answering each feature write with reply(command).
    void answerHid(std::function<Bytes(const Bytes&)> reply) {
        // Both callbacks outlive this function and need the same buffer: the write stores the
        // report, the read builds its answer from it. Hence the shared pointer, captured by value
        // in each.
        auto last = std::make_shared<Bytes>();
        io->setFeature = [last](const Bytes& b) {
            *last = b;
            return true;
        };
        io->getFeature = [last, reply](uint8_t* d, size_t n) {
            Bytes r = reply(*last);
            // The shorter of buffer and answer sets the length; with a short answer the rest of
            // the buffer keeps its contents.
            for (size_t i = 0; i < n && i < r.size(); ++i) d[i] = r[i];
            return true;
        };
    }
};

// The registered handle is 7, so 12345 has to miss in a table that does hold a device. All ten
// calls, five per handle, must return 0 with nothing recorded by the back end.
TEST_F(Channel, NoDeviceOrUnknownHandleNeverTouchesTheTransport) {
    addDevice(kv::kDeviceHid);
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    KVVersionRecordA version{};
    KVFirmwareInfo info{};
    info.size = 100;
    int value = 0;
    for (KVHandle h : {KV_NO_DEVICE, 12345}) {
        EXPECT_EQ(SendCmd(h, cmd, reply), 0);
        EXPECT_EQ(GetFWVersion(h, &version), 0);
        EXPECT_EQ(GetFWInformation(h, &info), 0);
        EXPECT_EQ(GetDeviceType(h, &value), 0);
        EXPECT_EQ(EnablePCAPScan(h, 1), 0);
    }
    EXPECT_TRUE(io->calls.empty());
}

TEST_F(Channel, HidReportIdAndReplyCopy) {
    for (int reportId : {0, 1}) {
        io->calls.clear();
        // The handle is 7 in both rounds while the slot's report id changes, so nothing selected
        // in the previous round may carry over.
        state().current = {};
        const KVHandle h = addDevice(kv::kDeviceHid, 0, reportId);
        // Byte 0 of a feature report is the report id, so the opcode stands in c[1]. The answer
        // repeats it there, and the caller gets the five bytes from that position on, without the
        // id.
        answerHid([&](const Bytes& c) {
            return Bytes{static_cast<uint8_t>(reportId), c[1], 0x11, 0x22, 0x33, 0x44};
        });
        uint8_t cmd[5] = {0xE0, 0x00, 0xF4, 0, 0}, reply[5] = {};
        ASSERT_EQ(SendCmd(h, cmd, reply), 1);
        const auto writes = io->named("setFeature");
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].bytes, (Bytes{static_cast<uint8_t>(reportId), 0xE0, 0, 0xF4, 0, 0}));
        EXPECT_EQ(io->named("getFeature").at(0).bytes.at(0), reportId);
        EXPECT_EQ(Bytes(reply, reply + 5), (Bytes{0xE0, 0x11, 0x22, 0x33, 0x44}));
    }
}

// A 0xAA where the opcode echo belongs makes SendCmd return 0. The caller sees 0xAA in reply[0],
// while 8, 7, 6, 5 stay although the report carried 1, 2, 3, 4. A caller must not read bytes 1 to
// 4 after a rejection.
TEST_F(Channel, RejectionSetsOnlyByteZero) {
    const KVHandle h = addDevice(kv::kDeviceHid);
    answerHid([](const Bytes&) { return Bytes{0, 0xAA, 1, 2, 3, 4}; });
    uint8_t cmd[5] = {0xE0, 0, 0x40, 0, 0};
    uint8_t reply[5] = {9, 8, 7, 6, 5};
    EXPECT_EQ(SendCmd(h, cmd, reply), 0);
    EXPECT_EQ(Bytes(reply, reply + 5), (Bytes{0xAA, 8, 7, 6, 5}));
}

TEST_F(Channel, ReplySwitchOffWritesOnceAndLeavesTheReply) {
    const KVHandle h = addDevice(kv::kDeviceHid);
    answerHid([](const Bytes& c) { return Bytes{0, c[1], 1, 2, 3, 4}; });
    // With the switch off, success means that the write went through; the reply buffer holds no
    // answer.
    GetFeatureSwitch(0);
    uint8_t cmd[5] = {0xD1, 1, 2, 3, 4}, reply[5] = {5, 5, 5, 5, 5};
    EXPECT_EQ(SendCmd(h, cmd, reply), 1);
    // The switch takes no handle and so is not tied to this device. It goes back on before the
    // checks, so that later exchanges read replies again.
    GetFeatureSwitch(1);
    EXPECT_EQ(io->named("setFeature").size(), 1u);
    EXPECT_TRUE(io->named("getFeature").empty());
    EXPECT_EQ(Bytes(reply, reply + 5), (Bytes{5, 5, 5, 5, 5}));
}

// The reads succeed, but the echo 0x00 is neither the opcode 0xEE nor the rejection 0xAA, so
// polling goes on. Each of the 5 writes is followed by 5 reads, giving 25 reads before SendCmd
// gives up.
TEST_F(Channel, SilentHidControllerGetsFiveAttemptsOfFivePolls) {
    const KVHandle h = addDevice(kv::kDeviceHid);
    answerHid([](const Bytes&) { return Bytes{0, 0x00, 0, 0, 0, 0}; });
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    EXPECT_EQ(SendCmd(h, cmd, reply), 0);
    EXPECT_EQ(io->named("setFeature").size(), 5u);
    EXPECT_EQ(io->named("getFeature").size(), 25u);
}

TEST_F(Channel, WaitsBeforePolling) {
    struct Case {
        uint8_t opcode;
        uint8_t series;
        int delay;
        std::vector<int> sleeps;
    };
    // The caller's delay comes first, then a wait that depends on opcode and series. With series
    // 1, opcode 0xEA and a delay of 3 the sleeps are 3 and 30. A delay of zero adds no entry, so
    // 0xEE with 0 records no sleep.
    const Case cases[] = {
        {0xEE, 0, 0, {}},      {0xEE, 0, 7, {7}},  {0xE1, 0, 0, {5}},
        {0xEA, 1, 3, {3, 30}}, {0xD1, 1, 0, {30}},
    };
    for (const auto& c : cases) {
        state().current = {};
        const KVHandle h = addDevice(kv::kDeviceHid, c.series);
        // The echo matches on the first poll, so the recorded sleeps are those before polling,
        // without any from retries.
        answerHid([](const Bytes& cmd) { return Bytes{0, cmd[1], 0, 0, 0, 0}; });
        clock.sleeps.clear();
        uint8_t cmd[5] = {c.opcode, 0, 0, 0, 0}, reply[5] = {};
        EXPECT_EQ(SendDelayCmd(h, cmd, reply, c.delay), 1);
        EXPECT_EQ(clock.sleeps, c.sleeps) << std::hex << int(c.opcode);
    }
}

TEST_F(Channel, SerialFrameCarriesTheComplementOfTheSum) {
    const KVHandle h = addDevice(kv::kDeviceSerial);
    Bytes pending;
    io->serialWriteFn = [&](const Bytes& b) {
        uint8_t sum = 0;
        for (int i = 0; i < 5; ++i) sum += b[i];
        // The answer is built like the command frame: five bytes, then the complement of their
        // sum. For opcode 0xE0 that is 0xE0 + 1 + 2 + 3 + 4 = 0xEA, so the check byte is 0x15.
        pending = {b[0], 1, 2, 3, 4, 0};
        uint8_t s2 = 0;
        for (int i = 0; i < 5; ++i) s2 += pending[i];
        pending[5] = static_cast<uint8_t>(~s2);
        return static_cast<int>(b.size());
    };
    // Bytes handed out are removed from pending, so the reply arrives whole whether it is read in
    // one call or in pieces.
    io->serialReadFn = [&](uint8_t* d, size_t n) {
        const size_t k = std::min(n, pending.size());
        std::copy(pending.begin(), pending.begin() + k, d);
        pending.erase(pending.begin(), pending.begin() + k);
        return static_cast<int>(k);
    };
    uint8_t cmd[5] = {0xE0, 0x00, 0xF4, 0x00, 0x00}, reply[5] = {};
    ASSERT_EQ(SendCmd(h, cmd, reply), 1);
    // 0xE0 + 0xF4 = 0x1D4; the low byte is 0xD4 and its complement 0x2B.
    EXPECT_EQ(io->named("serialWrite").at(0).bytes, (Bytes{0xE0, 0, 0xF4, 0, 0, 0x2B}));
    EXPECT_EQ(Bytes(reply, reply + 5), (Bytes{0xE0, 1, 2, 3, 4}));
}

TEST_F(Channel, SerialReplyWithAWrongCheckByteFailsWithoutRetry) {
    const KVHandle h = addDevice(kv::kDeviceSerial);
    io->serialReadFn = [](uint8_t* d, size_t n) {
        // The sum is 0xEE + 10 = 0xF8, so 0x07 would be the matching check byte; 0x00 makes the
        // frame invalid. Unlike a silent HID controller, this one is not sent the command again.
        const uint8_t bad[6] = {0xEE, 1, 2, 3, 4, 0x00};
        std::copy(bad, bad + std::min<size_t>(n, 6), d);
        return static_cast<int>(std::min<size_t>(n, 6));
    };
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0}, reply[5] = {};
    EXPECT_EQ(SendCmd(h, cmd, reply), 0);
    EXPECT_EQ(io->named("serialWrite").size(), 1u);
}

TEST_F(Channel, VegaFramesHaveFiveBytesAndRepliesAreTakenAsTheyCome) {
    const KVHandle h = addDevice(kv::kDeviceSerial, kv::kSeriesVega);
    io->serialReadFn = [](uint8_t* d, size_t n) {
        // The first byte 0x10 does not repeat the opcode 0xF2, and no check byte follows. For this
        // series all five bytes are passed on as they are.
        const uint8_t answer[5] = {0x10, 0xD9, 0x02, 0x03, 0x04};
        std::copy(answer, answer + std::min<size_t>(n, 5), d);
        return static_cast<int>(std::min<size_t>(n, 5));
    };
    uint8_t cmd[5] = {0xF2, 0, 0, 0, 0}, reply[5] = {};
    ASSERT_EQ(SendCmd(h, cmd, reply), 1);
    EXPECT_EQ(io->named("serialWrite").at(0).bytes, (Bytes{0xF2, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(reply, reply + 5), (Bytes{0x10, 0xD9, 2, 3, 4}));
}

TEST_F(Channel, SerialRejectionSetsByteZero) {
    const KVHandle h = addDevice(kv::kDeviceSerial);
    io->serialReadFn = [](uint8_t* d, size_t n) {
        // The check byte, 0x55, fits the frame, so the failure comes from the leading 0xAA and not
        // from the checksum. As over HID, the other reply bytes stay.
        Bytes answer = {0xAA, 0, 0, 0, 0, static_cast<uint8_t>(~0xAA)};
        std::copy(answer.begin(), answer.begin() + std::min<size_t>(n, 6), d);
        return static_cast<int>(std::min<size_t>(n, 6));
    };
    uint8_t cmd[5] = {0xE1, 0, 0x49, 0, 3}, reply[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(SendCmd(h, cmd, reply), 0);
    EXPECT_EQ(Bytes(reply, reply + 5), (Bytes{0xAA, 2, 3, 4, 5}));
}

TEST_F(Channel, DriverCodesFollowTheDeviceTypeAndDriverVersion) {
    struct Case {
        int type;
        int newer;
        uint32_t write, read;
    };
    // The serial driver uses the same pair of codes as the newer USB driver, even with newerDriver
    // at 0. The setting belongs to the library state, not to the slot.
    const Case cases[] = {{kv::kDeviceDriverUsb, 0, 0x223D48, 0x223D4C},
                          {kv::kDeviceDriverUsb, 1, 0x223D88, 0x223D8C},
                          {kv::kDeviceDriverSerial, 0, 0x223D88, 0x223D8C}};
    for (const auto& c : cases) {
        io->calls.clear();
        state().current = {};
        state().settings.newerDriver = c.newer;
        const KVHandle h = addDevice(c.type);
        io->request = [](uint32_t code, const Bytes& in, uint8_t* out, size_t n, size_t* got) {
            // A request with input bytes is the write and one without is the read, so a single
            // callback serves both halves of the exchange.
            if (!in.empty()) return true;
            const uint8_t reply[5] = {0xED, 1, 2, 3, 4};
            std::copy(reply, reply + std::min<size_t>(n, 5), out);
            *got = 5;
            return code != 0;
        };
        uint8_t cmd[5] = {0xED, 0, 0, 0, 0}, reply[5] = {};
        ASSERT_EQ(SendCmd(h, cmd, reply), 1);
        ASSERT_EQ(io->calls.size(), 2u);
        EXPECT_EQ(io->calls[0].code, c.write);
        EXPECT_EQ(io->calls[0].bytes, (Bytes{0xED, 0, 0, 0, 0}));
        EXPECT_EQ(io->calls[1].code, c.read);
    }
}

TEST_F(Channel, SerialPortThatCannotBeConfiguredIsClosedAndLeavesItsSlot) {
    const KVHandle h = addDevice(kv::kDeviceSerial);
    ASSERT_TRUE(kv::selectDevice(h));
    io->setState = [](const kv::platform::SerialState&) { return false; };
    kv::configureSerialPort(38400);
    // One failed setting closes the port once and clears the handle in both the current device and
    // its slot, so the closed port can no longer be selected.
    EXPECT_EQ(io->named("close").size(), 1u);
    EXPECT_EQ(state().current.handle, KV_NO_DEVICE);
    EXPECT_EQ(state().slots[0].handle, KV_NO_DEVICE);
    // The rates of the plug-and-play test retry each step five times, 100 ms apart.
    const KVHandle again = addDevice(kv::kDeviceSerial);
    ASSERT_TRUE(kv::selectDevice(again));
    clock.sleeps.clear();
    // setState still fails from above, so its five tries account for all five waits. A further
    // failing step would add more entries.
    kv::configureSerialPort(1200);
    EXPECT_EQ(clock.sleeps, std::vector<int>(5, 100));
}

TEST_F(Channel, OddBulkReportLengthCarriesTheLowByteIntoTheNextReport) {
    const KVHandle h = addDevice(kv::kDeviceHid);
    ASSERT_TRUE(kv::selectDevice(h));
    // Words 0x0201, 0x0403, 0x0605 streamed over reports of three bytes.
    std::vector<Bytes> reports = {{0, 0x01, 0x02, 0x03}, {0, 0x04, 0x05, 0x06}};
    size_t next = 0;
    // The buffer is one byte longer than the report length, for the report id in front. Words are
    // low byte first: 0x0403 has its 0x03 at the end of the first report and its 0x04 at the start
    // of the second.
    io->getFeature = [&](uint8_t* d, size_t n) {
        EXPECT_EQ(n, 4u);
        std::copy(reports[next].begin(), reports[next].end(), d);
        ++next;
        return true;
    };
    uint16_t words[3] = {};
    ASSERT_TRUE(kv::readBulkWords(3, 3, words));
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(words[0], 0x0201);
    EXPECT_EQ(words[1], 0x0403);
    EXPECT_EQ(words[2], 0x0605);
}

TEST_F(Channel, OutputReportIsPrefixedWithTheReportId) {
    const KVHandle h = addDevice(kv::kDeviceHid, 0, 1);
    ASSERT_TRUE(kv::selectDevice(h));
    io->setOutput = [](const Bytes&) { return true; };
    const uint8_t data[3] = {7, 8, 9};
    // The length 3 counts the caller's data without the report id; the library puts the id in
    // front and sends four bytes.
    EXPECT_EQ(SetOutputReport(h, 3, data), 1);
    EXPECT_EQ(io->named("setOutput").at(0).bytes, (Bytes{1, 7, 8, 9}));
}

}  // namespace
