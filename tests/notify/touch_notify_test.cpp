// Touch notification over the simulated controllers: USB input reports, serial readers of
// the three series, the status capture, the plug-and-play test, and threads that end when
// they must.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "forwarding_backend.h"
#include "kvsim/states.h"
#include "kvsim/touch.h"
#include "sim_fixture.h"
#include "touch_collector.h"

using namespace kvtest;

namespace {

class Touches : public SimFixture {
  protected:
    TouchCollector& got = TouchCollector::instance();

    void SetUp() override {
        SimFixture::SetUp();
        got.clear();
    }
    void TearDown() override {
        UnRegisterTouchNotify();
        SimFixture::TearDown();
    }
    // Input on the device, as the controller would send it.
    void push(const std::string& path, std::vector<uint8_t> report) {
        sim->pushInput(path, std::move(report));
    }
};

TEST_F(Touches, HidReportsCarryWholeRecordsAfterTheReportId) {
    const KVHandle h = findHid("");
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    EXPECT_EQ(RegisterTouchNotify(TouchCollector::basic), 0);  // one registration at a time
    // 10 bytes after the report id: two records; 9 bytes: one (the rest is no record).
    push("/dev/hidraw0", {0x70, 0x10, 0x01, 0x20, 0x02, 0x41, 0x10, 0x01, 0x20, 0x02});
    push("/dev/hidraw0", {0x8A, 0, 0, 1, 0, 0x8F, 7, 0, 0});
    push("/dev/hidraw0", {0, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0});  // an all-zero record is no touch
    const auto events = got.waitFor(4);
    EXPECT_EQ(
        events,
        (std::vector<TouchEvent>{
            {0x10, 0x110, 0x220, h}, {0x21, 0x110, 0x220, h}, {0x40, 0, 1, h}, {0x30, 0, 0, h}}));
}

TEST_F(Touches, BasicCallbackAndForeignTouchScreens) {
    findHid("");
    // A second controller that the library has not opened is still seen, as no device of ours.
    sim->addHid({.path = "/dev/hidraw5", .parentId = "1-2"});
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    push("/dev/hidraw5", {0x72, 1, 0, 2, 0});
    EXPECT_EQ(got.waitFor(1), (std::vector<TouchEvent>{{0x12, 1, 2, -1}}));
    UnRegisterTouchNotify();
    got.clear();
    ASSERT_EQ(RegisterTouchNotify(TouchCollector::basic), 1);
    push("/dev/hidraw0", {0x73, 3, 0, 4, 0});
    EXPECT_EQ(got.waitFor(1), (std::vector<TouchEvent>{{0x13, 3, 4, -2}}));
}

TEST_F(Touches, LastTouchDevice) {
    const KVHandle first = findHid("");
    sim->addHid({.path = "/dev/hidraw1", .parentId = "1-3"});
    KVHandle second = KV_NO_DEVICE;
    ASSERT_EQ(OpenDevice("/dev/hidraw0", &second), 1);
    int out = -5;
    EXPECT_EQ(CheckLastTouchDeviceHandle(first, &out), 1);
    EXPECT_EQ(out, 0);  // no touch yet
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    push("/dev/hidraw0", {0x70, 1, 0, 1, 0});
    got.waitFor(1);
    EXPECT_EQ(CheckLastTouchDeviceHandle(first, &out), 1);
    EXPECT_EQ(out, 1);
    push("/dev/hidraw1", {0x70, 1, 0, 1, 0});
    got.waitFor(2);
    EXPECT_EQ(CheckLastTouchDeviceHandle(first, &out), 1);
    EXPECT_EQ(out, 0);
}

// A controller on the vendor driver reports its touches through its USB HID interface.
TEST_F(Touches, DriverDevicesAreFoundThroughTheirUsbParent) {
    const KVHandle h = findDriver("");
    sim->addHid({.path = "/dev/hidraw2", .parentId = "1-1.4", .manufacturer = "Korvanta Hub"});
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    push("/dev/hidraw2", {0x71, 9, 0, 8, 0});
    EXPECT_EQ(got.waitFor(1), (std::vector<TouchEvent>{{0x11, 9, 8, h}}));
    int out = 0;
    EXPECT_EQ(CheckLastTouchDeviceHandle(h, &out), 1);
    EXPECT_EQ(out, 1);
}

// Controllers found after the registration are recognised, and a closed one no longer is.
TEST_F(Touches, SlotChangesReachTheNotification) {
    sim->addHid({}, simConfig(""));
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    push("/dev/hidraw0", {0x70, 1, 0, 1, 0});
    EXPECT_EQ(got.waitFor(1).back().device, -1);
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    int port;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    push("/dev/hidraw0", {0x70, 2, 0, 1, 0});
    EXPECT_EQ(got.waitFor(2).back().device, h);
    CloseDevice(h);
    push("/dev/hidraw0", {0x70, 3, 0, 1, 0});
    EXPECT_EQ(got.waitFor(3).back().device, -1);
}

// HID handles as the system hands them out: the lowest number not in use, so a closed
// handle's number comes back with the next open (as file descriptors do).
class ReusedHandles : public ForwardingBackend {
  public:
    using ForwardingBackend::ForwardingBackend;
    Handle openHid(const std::string& p) override {
        const Handle inner = inner_.openHid(p);
        if (inner == kv::kNoHandle) return inner;
        std::lock_guard guard(lock_);
        Handle outer = 1;
        while (handles_.count(outer)) ++outer;
        handles_[outer] = inner;
        return outer;
    }
    bool hidSetFeature(Handle h, const uint8_t* d, size_t n) override {
        return inner_.hidSetFeature(inner(h), d, n);
    }
    bool hidGetFeature(Handle h, uint8_t* d, size_t n) override {
        return inner_.hidGetFeature(inner(h), d, n);
    }
    bool hidSetOutput(Handle h, const uint8_t* d, size_t n) override {
        return inner_.hidSetOutput(inner(h), d, n);
    }
    int hidReadInput(Handle h, uint8_t* d, size_t n, int t) override {
        return inner_.hidReadInput(inner(h), d, n, t);
    }
    std::string hidPath(Handle h) override { return inner_.hidPath(inner(h)); }
    void close(Handle h) override {
        const Handle i = inner(h);
        {
            std::lock_guard guard(lock_);
            handles_.erase(h);
        }
        inner_.close(i);
    }

  private:
    Handle inner(Handle outer) {
        std::lock_guard guard(lock_);
        auto it = handles_.find(outer);
        return it == handles_.end() ? kv::kNoHandle : it->second;
    }
    std::mutex lock_;
    std::map<Handle, Handle> handles_;
};

// Waits (in real time) until the log holds n calls of op on path.
bool waitForCalls(kvsim::InProcessBackend& sim, kvsim::Op op, const std::string& path, size_t n) {
    for (int i = 0; i < 500; ++i) {
        size_t count = 0;
        for (const auto& call : sim.log(op)) count += call.path == path && call.ok;
        if (count >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What is known of an input source goes with it: a touch screen that went away leaves no
// answer behind for the next one opened under its handle number.
TEST_F(Touches, AnswersDoNotOutliveTheirInputSource) {
    auto inner = std::make_unique<kvsim::InProcessBackend>(&clock);
    auto& backend = *inner;
    install(std::move(inner), std::make_unique<ReusedHandles>(backend));
    // A controller served by the vendor driver (so not ours over HID), listed first.
    sim->addHid({.path = "/dev/hidraw5", .parentId = "9-9", .manufacturer = "Korvanta Hub"});
    const KVHandle h = findHid("");
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    push("/dev/hidraw5", {0x70, 1, 0, 1, 0});
    ASSERT_EQ(got.waitFor(1).size(), 1u);
    push("/dev/hidraw0", {0x71, 2, 0, 2, 0});
    EXPECT_EQ(got.waitFor(2), (std::vector<TouchEvent>{{0x10, 1, 1, -1}, {0x11, 2, 2, h}}));
    // The foreign screen leaves; the watch loses ours for a moment and opens it again,
    // under the number the foreign one had.
    sim->unplug("/dev/hidraw5");
    ASSERT_TRUE(waitForCalls(*sim, kvsim::Op::Close, "/dev/hidraw5", 1));
    sim->failNext("/dev/hidraw0", kvsim::Op::ReadInput);
    ASSERT_TRUE(waitForCalls(*sim, kvsim::Op::OpenHid, "/dev/hidraw0", 3));
    push("/dev/hidraw0", {0x72, 3, 0, 3, 0});
    EXPECT_EQ(got.waitFor(3).back(), (TouchEvent{0x12, 3, 3, h}));
}

TEST_F(Touches, SerialReadersOfTheThreeSeries) {
    struct Case {
        const char* config;
        std::vector<uint8_t> bytes;
        std::vector<TouchEvent> events;  // device filled in below
    } cases[] = {
        // Vega: five bytes, 7-bit halves.
        {"series = vega\n",
         {0xF1, 0x01, 0x02, 0x03, 0x04, 0xB0, 0, 5, 0, 6},
         {{0x10, 130, 388, 0}, {0x20, 5, 6, 0}}},
        // Standard: with check bytes; a garbage byte in between.
        {"",
         {0x70, 1, 0, 2, 0, 0x8C, 0x33, 0x0A, 0, 0, 0, 0, 0xF5},
         {{0x10, 1, 2, 0}, {0x30, 0, 0, 0}}},
        {"series = lyra\nproduct = 6000\n", {0x35, 4, 0, 4, 0, 0xC2}, {{0x25, 4, 4, 0}}},
    };
    for (auto& c : cases) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        got.clear();
        auto& ctl = sim->addSerial({}, simConfig(c.config));
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        const bool vega = std::string(c.config).find("vega") != std::string::npos;
        ASSERT_EQ(vega ? FindVegaDevice(0, 19200, &h, model) : FindRSDevice(0, 38400, &h, model), 1)
            << c.config;
        EXPECT_EQ(CreateComPortTouchNotify(), 0);  // nothing registered yet
        ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
        ASSERT_EQ(CreateComPortTouchNotify(), 1);
        {
            auto lock = sim->lock();
            ctl.pushInput(c.bytes);
        }
        for (auto& e : c.events) e.device = h;
        EXPECT_EQ(got.waitFor(c.events.size()), c.events) << c.config;
        ASSERT_EQ(UnRegisterTouchNotify(), 1);
    }
}

TEST_F(Touches, SimulatedStrokeArrivesInOrder) {
    auto& ctl = sim->addSerial({}, simConfig(""));
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    ASSERT_EQ(FindRSDevice(0, 38400, &h, model), 1);
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    {
        auto lock = sim->lock();
        kvsim::stroke(ctl, 2, 100, 1000, 1090, 10, 100);
    }
    const auto events = got.waitFor(101);
    ASSERT_EQ(events.size(), 101u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(events[i].event, 0x12);
        EXPECT_EQ(events[i].x, 100 + 10 * i);
        EXPECT_EQ(events[i].y, 1000 - 10 * i);
    }
    EXPECT_EQ(events[100], (TouchEvent{0x22, 1090, 10, h}));
}

TEST_F(Touches, CaptureStopsAt4096) {
    findHid("");
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    int value = 1;
    ASSERT_EQ(GetHeadCnt(1, &value), 1);  // capture on, empty
    std::vector<uint8_t> report;
    for (int i = 0; i < 50; ++i) report.insert(report.end(), {uint8_t(0x70 + i % 3), 1, 0, 1, 0});
    for (int i = 0; i < 83; ++i) push("/dev/hidraw0", report);  // 4150 records
    got.waitFor(4150);
    int count = 0;
    ASSERT_EQ(GetHeadCnt(0, &count), 1);
    EXPECT_EQ(count, 4096);
    uint8_t status = 0;
    EXPECT_EQ(GetTouchHead(4095, &status), 1);
    EXPECT_EQ(status, 0x70 + 4095 % 50 % 3);
    EXPECT_EQ(GetTouchHead(4096, &status), 0);
    EXPECT_EQ(GetTouchHead(-1, &status), 0);
    value = 0;
    ASSERT_EQ(GetHeadCnt(1, &value), 1);  // capture off, emptied
    ASSERT_EQ(GetHeadCnt(0, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DebugCallBackEn(1, 42), 1);
}

TEST_F(Touches, PlugAndPlayTestNeedsTheReaderAndMatchesTheString) {
    struct Case {
        const char* config;
        int result;
    } cases[] = {{"series = lyra\nproduct = 6000\n", 1},
                 {"series = lyra\nproduct = 6000\npnp_id = (01KVL6001)\n", 0},
                 {"series = vega\n", 1}};
    for (const auto& c : cases) {
        install(std::make_unique<kvsim::InProcessBackend>(&clock));
        sim->addSerial({}, simConfig(c.config));
        KVHandle h = KV_NO_DEVICE;
        char model[20];
        const bool vega = std::string(c.config).find("vega") != std::string::npos;
        ASSERT_EQ(vega ? FindVegaDevice(0, 19200, &h, model) : FindRSDevice(0, 38400, &h, model),
                  1);
        int out = -1;
        EXPECT_EQ(RS232PNPTest(h, &out), 0);  // no reader runs
        ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
        ASSERT_EQ(CreateComPortTouchNotify(), 1);
        // The test polls for the reader's answer: on real time here.
        kv::state().useClock(nullptr);
        EXPECT_EQ(RS232PNPTest(h, &out), 1);
        EXPECT_EQ(out, c.result) << c.config;
        kv::state().useClock(&clock);
        ASSERT_EQ(UnRegisterTouchNotify(), 1);
    }
}

// Real sleeps, ten times shorter: the reader thread runs in real time meanwhile.
class QuickClock : public kv::platform::Clock {
  public:
    void sleepMs(int ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10));
    }
    uint64_t nowMs() override { return kv::platform::systemClock().nowMs(); }
};

// A test that ended in the middle of the identification string leaves nothing behind for
// the next one, even when no other byte came in between.
TEST_F(Touches, PlugAndPlayTestStartsAtTheBeginningOfTheString) {
    auto& ctl = sim->addSerial({}, simConfig("series = lyra\nproduct = 6000\n"));
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    ASSERT_EQ(FindRSDevice(0, 38400, &h, model), 1);
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    QuickClock quick;
    kv::state().useClock(&quick);
    // The controller answers no command meanwhile, so no other bytes come in.
    sim->failNext("/dev/ttySIM0", kvsim::Op::SerialWrite, -1);
    {
        auto lock = sim->lock();
        ctl.shared<kvsim::SerialLine>().pnpId = "(01KV";
    }
    int out = -1;
    EXPECT_EQ(RS232PNPTest(h, &out), 1);
    EXPECT_EQ(out, 0);
    {
        auto lock = sim->lock();
        ctl.shared<kvsim::SerialLine>().pnpId = "(01KVL6000)";
    }
    EXPECT_EQ(RS232PNPTest(h, &out), 1);
    EXPECT_EQ(out, 1);
    sim->failNext("/dev/ttySIM0", kvsim::Op::SerialWrite, 0);
    kv::state().useClock(&clock);
}

TEST_F(Touches, ReadersEndWithTheirSlotAndTheRegistration) {
    sim->addSerial({.path = "/dev/ttySIM0"}, simConfig(""));
    sim->addSerial({.path = "/dev/ttySIM1"}, simConfig(""));
    KVHandle a = KV_NO_DEVICE, b = KV_NO_DEVICE;
    char model[20];
    ASSERT_EQ(FindRSDevice(0, 38400, &a, model), 1);
    ASSERT_EQ(FindRSDevice(1, 38400, &b, model), 1);
    const int slotA = kv::state().slotOf(a) - kv::state().slots.data();
    const int slotB = kv::state().slotOf(b) - kv::state().slots.data();
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    EXPECT_TRUE(kv::state().pnp[slotA].readerRunning);
    EXPECT_TRUE(kv::state().pnp[slotB].readerRunning);
    CloseDevice(a);
    EXPECT_FALSE(kv::state().pnp[slotA].readerRunning);
    EXPECT_TRUE(kv::state().pnp[slotB].readerRunning);
    ASSERT_EQ(CloseComPortTouchNotify(), 1);
    EXPECT_FALSE(kv::state().pnp[slotB].readerRunning);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    EXPECT_TRUE(kv::state().pnp[slotB].readerRunning);
    ASSERT_EQ(UnRegisterTouchNotify(), 1);
    EXPECT_FALSE(kv::state().pnp[slotB].readerRunning);
    EXPECT_EQ(CreateComPortTouchNotify(), 0);
    EXPECT_EQ(CloseComPortTouchNotify(), 0);
    // Replacing the back end (as unloading does) stops everything too.
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    kv::state().useBackend(nullptr);
    EXPECT_FALSE(kv::state().pnp[slotB].readerRunning);
    EXPECT_EQ(CreateComPortTouchNotify(), 0);
}

// A serial controller whose line goes (unplugged: every read fails) ends its reader, and the
// library closes its handle at the next call for it. A silent line, or a read or two that
// fail, is no removal; the controller found again is read again.
TEST_F(Touches, ASerialControllerWhoseLineGoesIsClosed) {
    const std::string port = "/dev/ttySIM0";
    auto& ctl = sim->addSerial({.path = port}, simConfig(""));
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    ASSERT_EQ(FindRSDevice(0, 38400, &h, model), 1);
    const int slot = kv::state().slotOf(h) - kv::state().slots.data();
    ASSERT_EQ(RegisterTouchNotifyEx(TouchCollector::extended), 1);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    const auto reads = [&] {
        size_t n = 0;
        for (const auto& call : sim->log(kvsim::Op::SerialRead)) n += call.path == port && call.ok;
        return n;
    };
    int type = 0;

    ASSERT_TRUE(waitForCalls(*sim, kvsim::Op::SerialRead, port, reads() + 20)) << "silence";
    sim->failNext(port, kvsim::Op::SerialRead, 2);
    ASSERT_TRUE(waitForCalls(*sim, kvsim::Op::SerialRead, port, reads() + 5));
    EXPECT_EQ(GetDeviceType(h, &type), 1);
    EXPECT_TRUE(kv::state().pnp[slot].readerRunning);
    {
        auto lock = sim->lock();
        ctl.pushInput({0x70, 1, 0, 2, 0, 0x8C});
    }
    EXPECT_EQ(got.waitFor(1), (std::vector<TouchEvent>{{0x10, 1, 2, h}}));

    sim->unplug(port);
    for (int i = 0; i < 500 && kv::state().pnp[slot].readerRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(kv::state().pnp[slot].readerRunning) << "the reader went on without its line";
    EXPECT_EQ(GetDeviceType(h, &type), 0);
    EXPECT_EQ(kv::state().slots[slot].handle, KV_NO_DEVICE);
    size_t closes = 0;
    for (const auto& call : sim->log(kvsim::Op::Close)) closes += call.path == port;
    EXPECT_EQ(closes, 1u);

    sim->plug(port);
    ASSERT_EQ(FindRSDevice(0, 38400, &h, model), 1);
    ASSERT_EQ(CreateComPortTouchNotify(), 1);
    {
        auto lock = sim->lock();
        ctl.pushInput({0x70, 3, 0, 4, 0, 0x88});
    }
    EXPECT_EQ(got.waitFor(2).back(), (TouchEvent{0x10, 3, 4, h}));
    EXPECT_EQ(GetDeviceType(h, &type), 1);
}

int unregisterFromCallback(int, uint16_t, uint16_t, KVHandle) {
    TouchCollector::instance().extended(UnRegisterTouchNotify(), 0, 0, 0);
    return 1;
}

TEST_F(Touches, CallbackCannotUnregisterItself) {
    findHid("");
    ASSERT_EQ(RegisterTouchNotifyEx(unregisterFromCallback), 1);
    push("/dev/hidraw0", {0x70, 1, 0, 1, 0});
    EXPECT_EQ(got.waitFor(1), (std::vector<TouchEvent>{{0, 0, 0, 0}}));
    EXPECT_EQ(UnRegisterTouchNotify(), 1);
}

}  // namespace
