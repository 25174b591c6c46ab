// The in-process back end, driven through the device back-end interface as the library
// drives it.
#include "kvsim/inprocess_backend.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kvplatform/driver_codes.h"
#include "kvsim/states.h"
#include "kvsim/virtual_clock.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

using kv::platform::Handle;
using kv::platform::kNoHandle;
using kv::platform::NoticeClass;
using Report = std::vector<uint8_t>;

// Drives an in-process simulator through the calls a device library would make: HID reports,
// driver requests, serial ports and plug notices. Each test on this fixture adds its devices to
// sim, opens a handle by path, and compares the replies or the call log with exact bytes. The two
// helpers pack a request and its reply into one call. Time comes from the virtual clock that sim
// points to, so a reset delay passes without real waiting. Devices have to be added before they
// are opened, and a handle does not survive an unplug.
class Backend : public ::testing::Test {
  protected:
    // Sends the command, then fetches the reply as a six-byte report. The checks are non-fatal, so
    // after a failed call the comparison in the test still runs on whatever the buffer holds.
    Report feature(Handle h, Report command) {
        EXPECT_TRUE(sim.hidSetFeature(h, command.data(), command.size()));
        Report in(6, 0);
        // A feature read takes the report id in its first byte, so the reply is asked for under
        // the id the command used.
        in[0] = command[0];
        EXPECT_TRUE(sim.hidGetFeature(h, in.data(), in.size()));
        return in;
    }
    // Returns as many bytes as the back end says it produced. Empty input and zero output length
    // are passed as null pointers.
    Report driver(Handle h, uint32_t code, Report in, size_t outLength) {
        // The 0xCC fill shows up in the result if the back end counts bytes it did not write. The
        // 99 does the same for a count left unset, because the result would then be 99 bytes long.
        Report out(outLength, 0xCC);
        size_t returned = 99;
        bool ok = sim.driverRequest(h, code, in.empty() ? nullptr : in.data(), in.size(),
                                    outLength ? out.data() : nullptr, outLength, &returned);
        // A refused request gives two marker bytes, a length that none of the zero, four and five
        // byte replies expected here has.
        if (!ok) return {0xDE, 0xAD};
        out.resize(returned);
        return out;
    }

    // Declared before sim, which keeps a pointer to it: members are destroyed in reverse order, so
    // the clock outlives its user.
    VirtualClock clock;
    InProcessBackend sim{&clock};
};

TEST_F(Backend, ListsAndOpensHidDevices) {
    sim.addHid({.path = "/dev/hidraw3", .parentId = "1-2.3", .manufacturer = "Hub Maker"});
    // The second device has another vendor id and must be filtered out of the listing below.
    sim.addHid({.path = "/dev/hidraw4", .vendorId = 0x1234});
    auto list = sim.listHid(kv::platform::kVendorId);
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, "/dev/hidraw3");
    EXPECT_EQ(list[0].productId, 0x3500);
    EXPECT_EQ(list[0].parentId, "1-2.3");
    EXPECT_EQ(list[0].portIndex, 3);
    EXPECT_EQ(list[0].manufacturer, "Hub Maker");
    Handle h = sim.openHid("/dev/hidraw3");
    ASSERT_NE(h, kNoHandle);
    EXPECT_EQ(sim.hidPath(h), "/dev/hidraw3");
    EXPECT_EQ(sim.openHid("/dev/hidraw9"), kNoHandle);
}

TEST_F(Backend, FeatureExchangeIsLogged) {
    sim.addHid();
    Handle h = sim.openHid("/dev/hidraw0");
    // Drops the open call from the log, so the count below covers just the two feature calls.
    sim.clearLog();
    // The product number comes back in decimal, low byte first: AC 0D is 0x0DAC, which is 3500.
    // The USB product id has the same digits in hex, 0x3500. The parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(feature(h, {0, 0xEE, 0, 0, 0, 0}), (Report{0, 0xEE, 0xAC, 0x0D, 0x01, 0x00}));
    auto calls = sim.log();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, Op::SetFeature);
    EXPECT_EQ(calls[0].bytes, (Report{0, 0xEE, 0, 0, 0, 0}));
    EXPECT_EQ(calls[0].path, "/dev/hidraw0");
    EXPECT_EQ(calls[1].op, Op::GetFeature);
    EXPECT_EQ(calls[1].bytes, (Report{0, 0xEE, 0xAC, 0x0D, 0x01, 0x00}));
}

TEST_F(Backend, ReportIdOneForProduct3501) {
    sim.addHid({}, test::config("product = 3501"));
    Handle h = sim.openHid("/dev/hidraw0");
    Report wrongId{0, 0xEE, 0, 0, 0, 0};
    // This product expects report id 1, so a command under id 0 is refused at the transport level.
    EXPECT_FALSE(sim.hidSetFeature(h, wrongId.data(), wrongId.size()));
    EXPECT_EQ(feature(h, {1, 0xEE, 0, 0, 0, 0}), (Report{1, 0xEE, 0xAD, 0x0D, 0x01, 0x00}));
    EXPECT_EQ(sim.listHid(kv::platform::kVendorId)[0].productId, 0x3501);
}

TEST_F(Backend, SlowReplyReadsAsZerosFirst) {
    auto& c = sim.addHid();
    // One read is to come before the reply is ready.
    c.faults().slowReads = 1;
    Handle h = sim.openHid("/dev/hidraw0");
    Report cmd{0, 0xEE, 0, 0, 0, 0};
    ASSERT_TRUE(sim.hidSetFeature(h, cmd.data(), cmd.size()));
    Report in(6, 0);
    ASSERT_TRUE(sim.hidGetFeature(h, in.data(), in.size()));
    // The early read succeeds and delivers zeros, so a caller has to look at the content and not
    // just at the return value. The second read gets the reply without a new command.
    EXPECT_EQ(in, Report(6, 0));
    ASSERT_TRUE(sim.hidGetFeature(h, in.data(), in.size()));
    EXPECT_EQ(in[1], 0xEE);
}

TEST_F(Backend, InjectedTransportFailures) {
    sim.addHid();
    // With no count given, one call fails and the next open works.
    sim.failNext("/dev/hidraw0", Op::OpenHid);
    EXPECT_EQ(sim.openHid("/dev/hidraw0"), kNoHandle);
    Handle h = sim.openHid("/dev/hidraw0");
    ASSERT_NE(h, kNoHandle);
    // A positive count fails that many calls: two sets are refused and the third passes.
    sim.failNext("/dev/hidraw0", Op::SetFeature, 2);
    Report cmd{0, 0xEE, 0, 0, 0, 0};
    EXPECT_FALSE(sim.hidSetFeature(h, cmd.data(), cmd.size()));
    EXPECT_FALSE(sim.hidSetFeature(h, cmd.data(), cmd.size()));
    EXPECT_TRUE(sim.hidSetFeature(h, cmd.data(), cmd.size()));
    // A count of -1 keeps failing until it is replaced; the 0 further down ends it.
    sim.failNext("/dev/hidraw0", Op::GetFeature, -1);
    Report in(6, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(sim.hidGetFeature(h, in.data(), in.size()));
    sim.failNext("/dev/hidraw0", Op::GetFeature, 0);
    EXPECT_TRUE(sim.hidGetFeature(h, in.data(), in.size()));
    // Failed calls are logged as well: two refused and one accepted make three, and the ok flag
    // tells them apart.
    EXPECT_EQ(sim.log(Op::SetFeature).size(), 3u);
    EXPECT_FALSE(sim.log(Op::SetFeature)[0].ok);
}

TEST_F(Backend, UnplugAndReplugSendNotices) {
    sim.addHid({.path = "/dev/hidraw2"});
    std::vector<std::pair<int, std::string>> seen;
    auto token = sim.registerNotices(NoticeClass::Hid, [&](int event, const auto& notice) {
        EXPECT_EQ(notice.deviceType, 5u);
        // The size covers the fixed part up to name, the text and its closing null. For the 30
        // characters of "/dev/hidraw2#vid_2c9a&pid_3500" that is the offset of name plus 31.
        EXPECT_EQ(notice.size,
                  offsetof(kv::platform::DeviceNotice, name) + std::strlen(notice.name) + 1);
        seen.emplace_back(event, notice.name);
    });
    // A HID device must not reach listeners of another class, so a call here fails the test.
    sim.registerNotices(NoticeClass::DriverUsb, [&](int, const auto&) { ADD_FAILURE(); });
    Handle h = sim.openHid("/dev/hidraw2");
    sim.unplug("/dev/hidraw2");
    Report cmd{0, 0xEE, 0, 0, 0, 0};
    EXPECT_FALSE(sim.hidSetFeature(h, cmd.data(), cmd.size()));
    EXPECT_TRUE(sim.listHid(kv::platform::kVendorId).empty());
    EXPECT_EQ(sim.openHid("/dev/hidraw2"), kNoHandle);
    sim.plug("/dev/hidraw2");
    // Replugging does not revive the old handle; the path has to be opened again.
    EXPECT_FALSE(sim.hidSetFeature(h, cmd.data(), cmd.size()));  // the old handle is gone
    Handle again = sim.openHid("/dev/hidraw2");
    EXPECT_TRUE(sim.hidSetFeature(again, cmd.data(), cmd.size()));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, kv::platform::kEventRemoval);
    // The notice name is the device path followed by the vendor and product ids in hex.
    EXPECT_EQ(seen[0].second, "/dev/hidraw2#vid_2c9a&pid_3500");
    EXPECT_EQ(seen[1].first, kv::platform::kEventArrival);
    sim.unregisterNotices(token);
    sim.unplug("/dev/hidraw2");
    // The count stays at two, since the second unplug comes after the listener was unregistered.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Backend, ResetReEnumeratesTheHidDevice) {
    sim.addHid();
    std::vector<int> events;
    sim.registerNotices(NoticeClass::Hid, [&](int event, const auto&) { events.push_back(event); });
    Handle h = sim.openHid("/dev/hidraw0");
    // The reset command is sent twice, and both times its reply can still be read. The device
    // leaves at the pump that follows.
    EXPECT_EQ(feature(h, {0, 0xFE, 0, 0, 0, 0}), (Report{0, 0xFE, 0, 0, 0, 0}));
    EXPECT_EQ(feature(h, {0, 0xFE, 0, 0, 0, 0}), (Report{0, 0xFE, 0, 0, 0, 0}));
    sim.pump();
    EXPECT_EQ(events, std::vector<int>{kv::platform::kEventRemoval});
    EXPECT_EQ(sim.openHid("/dev/hidraw0"), kNoHandle);
    // Moves the virtual clock past the time the device stays away; the next pump then delivers the
    // arrival. Until then opening the path fails.
    clock.advance(300);
    sim.pump();
    EXPECT_EQ(events, (std::vector<int>{kv::platform::kEventRemoval, kv::platform::kEventArrival}));
    EXPECT_NE(sim.openHid("/dev/hidraw0"), kNoHandle);
}

TEST_F(Backend, BulkStreamOnLongFeatureReads) {
    auto& c = sim.addHid();
    c.dispatch().on(0xFA, [](Request& r) {
        // The handler queues seven bytes and also returns a normal reply. The reply is read first,
        // and the queued bytes follow in later reads.
        r.device.bulk().start({1, 2, 3, 4, 5, 6, 7});
        return Response::reply(0xFA, 4, 0, 0, 0);
    });
    Handle h = sim.openHid("/dev/hidraw0");
    EXPECT_EQ(feature(h, {0, 0xFA, 0, 0, 0, 0}), (Report{0, 0xFA, 4, 0, 0, 0}));
    Report chunk(5, 0);
    ASSERT_TRUE(sim.hidGetFeature(h, chunk.data(), chunk.size()));
    // A five-byte read holds the report id and four stream bytes. Seven bytes thus take two reads,
    // 1 to 4 and then 5 to 7, with a zero filling the last place.
    EXPECT_EQ(chunk, (Report{0, 1, 2, 3, 4}));
    ASSERT_TRUE(sim.hidGetFeature(h, chunk.data(), chunk.size()));
    EXPECT_EQ(chunk, (Report{0, 5, 6, 7, 0}));
}

TEST_F(Backend, InputAndOutputReports) {
    auto& c = sim.addHid({}, test::config("product = 3508"));
    std::vector<Report> outputs;
    c.dispatch().onOutput([&](Controller&, const Report& r) {
        outputs.push_back(r);
        return true;
    });
    Handle h = sim.openHid("/dev/hidraw0");
    Report out{1, 9, 8, 7};
    EXPECT_TRUE(sim.hidSetOutput(h, out.data(), out.size()));
    // The handler sees the payload without the leading report id 1.
    EXPECT_EQ(outputs, std::vector<Report>{(Report{9, 8, 7})});
    Report in(16, 0);
    // With nothing queued the read returns 0, which is not an error.
    EXPECT_EQ(sim.hidReadInput(h, in.data(), in.size(), 0), 0);
    sim.pushInput("/dev/hidraw0", {0x70, 0x10, 0x00, 0x20, 0x00});
    // Five bytes were pushed without an id; the read puts id 1 in front and returns 6, although
    // the buffer has room for 16.
    EXPECT_EQ(sim.hidReadInput(h, in.data(), in.size(), 100), 6);
    EXPECT_EQ(Report(in.begin(), in.begin() + 6), (Report{1, 0x70, 0x10, 0x00, 0x20, 0x00}));
}

TEST_F(Backend, DriverRequestsOfTheVendorDriver) {
    auto& c = sim.addDriver({}, test::config("driver_version = 2 3 7\ndriver_port = 2"));
    Handle h = sim.openDriver("/dev/kvuqtxm_api0");
    ASSERT_NE(h, kNoHandle);
    EXPECT_EQ(driver(h, kv::ioctl::kFamilyCode, {}, 4), (Report{0x00, 0x00, 0xE8, 0x03}));
    EXPECT_EQ(driver(h, kv::ioctl::kDriverMajor, {}, 4), (Report{2, 0, 0, 0}));
    EXPECT_EQ(driver(h, kv::ioctl::kDriverMinor, {}, 4), (Report{3, 0, 0, 0}));
    EXPECT_EQ(driver(h, kv::ioctl::kDriverThird, {}, 4), (Report{7, 0, 0, 0}));
    EXPECT_EQ(driver(h, kv::ioctl::kPortNumber, {}, 4), (Report{2, 0, 0, 0}));
    EXPECT_EQ(driver(h, kv::ioctl::kReportMode, {}, 4), (Report{2, 0, 0, 0}));
    // One code serves both directions: with input and no output room it stores the value, with no
    // input and four output bytes it returns it.
    EXPECT_EQ(driver(h, kv::ioctl::kDataReportSwitch, {0, 0, 0, 0}, 0), Report{});
    EXPECT_EQ(driver(h, kv::ioctl::kDataReportSwitch, {}, 4), (Report{0, 0, 0, 0}));
    EXPECT_EQ(driver(h, kv::ioctl::kMonitorId, {7, 1, 2, 3}, 0), Report{});
    EXPECT_EQ(driver(h, kv::ioctl::kMonitorId, {}, 4), (Report{7, 1, 2, 3}));
    // All four bytes are read back as written, while the controller's monitor id is the first one,
    // 7.
    EXPECT_EQ(monitorId(c), 7);
    EXPECT_EQ(driver(h, 0x223FFC, {}, 4), (Report{0xDE, 0xAD}));
    // The value name is the port number from driver_port, so "2" is found and "0" is not.
    auto value = sim.driverServiceValue("Parameters", "2");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value,
              "\\\\?\\hid#vid_2c9a&pid_3500#1-1.4&4#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ(sim.driverServiceValue("Enum", "2"), "USB\\VID_2C9A&PID_3500\\1-1.4");
    EXPECT_FALSE(sim.driverServiceValue("Parameters", "0"));
}

TEST_F(Backend, DriverCommandExchangeWithBothCodePairs) {
    sim.addDriver({.path = "/dev/kvuqtxm_api1"});
    Handle h = sim.openDriver("/dev/kvuqtxm_api1");
    // The old pair takes two steps: the write returns no bytes and the reply is fetched by its own
    // code. The newer write hands back the reply at once, and it can still be read afterwards.
    // Driver frames carry no report id, hence five bytes.
    EXPECT_EQ(driver(h, kv::ioctl::kWriteCommandOld, {0xEE, 0, 0, 0, 0}, 0), Report{});
    EXPECT_EQ(driver(h, kv::ioctl::kReadReplyOld, {}, 5), (Report{0xEE, 0xAC, 0x0D, 0x01, 0x00}));
    EXPECT_EQ(driver(h, kv::ioctl::kWriteCommand, {0xED, 0, 0, 0, 0}, 5),
              (Report{0xED, 0x02, 0x00, 0x59, 0x01}));
    EXPECT_EQ(driver(h, kv::ioctl::kReadReply, {}, 5), (Report{0xED, 0x02, 0x00, 0x59, 0x01}));
    auto calls = sim.log(Op::DriverRequest);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].code, kv::ioctl::kWriteCommandOld);
    EXPECT_EQ(calls[0].bytes, (Report{0xEE, 0, 0, 0, 0}));
    EXPECT_EQ(calls[1].reply, (Report{0xEE, 0xAC, 0x0D, 0x01, 0x00}));
}

TEST_F(Backend, DriverSerialControllerReportsItsRate) {
    sim.addDriver({.path = "/dev/kvsqtxm_api0"}, test::config("baud = 115200"));
    Handle h = sim.openDriver("/dev/kvsqtxm_api0");
    // 115200 is 0x0001C200, sent low byte first as 00 C2 01 00.
    EXPECT_EQ(driver(h, kv::ioctl::kBaudRate, {}, 4), (Report{0x00, 0xC2, 0x01, 0x00}));
    EXPECT_EQ(driver(h, kv::ioctl::kWriteCommand, {0xEE, 0, 0, 0, 0}, 5),
              (Report{0xEE, 0x34, 0x08, 0x01, 0x00}));
    EXPECT_FALSE(sim.driverServiceValue("Parameters", "0"));
}

TEST_F(Backend, DriverRemovalNoticeGoesToTheDriverClass) {
    sim.addDriver({.path = "/dev/kvsqtxm_api3"});
    int serialNotices = 0;
    // The device was added with nothing but its path, and that is enough to place it in the serial
    // driver class.
    sim.registerNotices(NoticeClass::DriverSerial, [&](int, const auto&) { ++serialNotices; });
    sim.unplug("/dev/kvsqtxm_api3");
    EXPECT_EQ(serialNotices, 1);
}

class SerialBackend : public Backend {
  protected:
    // Expects the test to have added /dev/ttySIM3. The state is read first and just its rate
    // changed, so the other line settings stay as the back end gave them.
    Handle openAt(int rate) {
        Handle h = sim.openSerial("/dev/ttySIM3");
        kv::platform::SerialState state;
        EXPECT_TRUE(sim.serialGetState(h, state));
        state.baudRate = rate;
        EXPECT_TRUE(sim.serialSetState(h, state));
        kv::platform::SerialTimeouts t;
        t.readTotalConstant = 30;
        EXPECT_TRUE(sim.serialSetTimeouts(h, t));
        return h;
    }
    Report exchange(Handle h, Report frame) {
        // Clears leftovers of an earlier exchange, which would otherwise be taken for the reply.
        EXPECT_TRUE(sim.serialPurge(h));
        EXPECT_EQ(sim.serialWrite(h, frame.data(), frame.size()), int(frame.size()));
        Report in(6, 0);
        int n = sim.serialRead(h, in.data(), in.size());
        // A read error and silence both come back as an empty report.
        in.resize(n < 0 ? 0 : n);
        return in;
    }
};

TEST_F(SerialBackend, AnswersOnlyAtItsRate) {
    sim.addSerial({.path = "/dev/ttySIM3"});
    EXPECT_EQ(sim.listSerialPorts(), (std::vector<std::string>{"/dev/ttySIM3"}));
    Handle h = openAt(115200);
    EXPECT_EQ(exchange(h, {0xEE, 0, 0, 0, 0, 0x11}), Report{});
    // The port is exclusive, so it must be closed before it can be opened at the other rate.
    sim.close(h);
    h = openAt(38400);
    // The sixth byte is a checksum that brings the sum of the frame to 0xFF in its low byte: EE +
    // 11 is 0xFF, and EE + 34 + 08 + 01 + 00 + D4 is 0x1FF.
    EXPECT_EQ(exchange(h, {0xEE, 0, 0, 0, 0, 0x11}), (Report{0xEE, 0x34, 0x08, 0x01, 0x00, 0xD4}));
    EXPECT_EQ(sim.log(Op::SerialWrite).back().bytes, (Report{0xEE, 0, 0, 0, 0, 0x11}));
    EXPECT_EQ(sim.log(Op::SerialSetState).back().code, 38400u);
}

TEST_F(SerialBackend, PortsAreExclusiveAndConfigureStepsCanFail) {
    sim.addSerial({.path = "/dev/ttySIM3"});
    Handle h = sim.openSerial("/dev/ttySIM3");
    ASSERT_NE(h, kNoHandle);
    EXPECT_EQ(sim.openSerial("/dev/ttySIM3"), kNoHandle);
    sim.failNext("/dev/ttySIM3", Op::SerialSetTimeouts);
    kv::platform::SerialTimeouts t;
    EXPECT_FALSE(sim.serialSetTimeouts(h, t));
    EXPECT_TRUE(sim.serialSetTimeouts(h, t));
    sim.close(h);
    EXPECT_NE(sim.openSerial("/dev/ttySIM3"), kNoHandle);
}

TEST_F(SerialBackend, PortListCanBeReplaced) {
    sim.setSerialPorts(std::vector<std::string>{"/dev/ttySIM7", "/dev/ttySIM8"});
    EXPECT_EQ(sim.listSerialPorts(), (std::vector<std::string>{"/dev/ttySIM7", "/dev/ttySIM8"}));
    // A replaced list changes what is reported, not what exists: a listed name without a device
    // cannot be opened.
    EXPECT_EQ(sim.openSerial("/dev/ttySIM7"), kNoHandle);
    sim.setSerialPorts(std::nullopt);
    // No list at all is a result of its own, distinct from an empty list.
    EXPECT_EQ(sim.listSerialPorts(), std::nullopt);
}

TEST(VirtualClockTest, SleepsAdvanceTimeAtOnce) {
    VirtualClock clock(500);
    clock.sleepMs(30);
    clock.sleepMs(-4);
    clock.advance(5);
    // 500 + 30 + 5 is 535: the negative sleep is ignored. The slept total stays at 30 because
    // advance does not count as sleeping.
    EXPECT_EQ(clock.nowMs(), 535u);
    EXPECT_EQ(clock.sleptMs(), 30u);
}

}  // namespace
}  // namespace kvsim
