/*
 * Tests device notices from their text form to their delivery. Fake device servers on sockets
 * stand in for hardware: starting or stopping one makes the back end call the sinks registered for
 * that device class, and a Collector queues what its sink hears. Because delivery is asynchronous,
 * tests first wait for a notice that must come and then check that other queues stayed empty.
 */
#include "notice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>

#include "fake_device_server.h"
#include "kvplatform/backend.h"
#include "test_support.h"

namespace kv::platform {
namespace {

using testing::FakeDeviceServer;
using testing::ScopedEnv;
using testing::TempDir;

// Owns a copy of the name, so an entry can be examined after the callback has returned.
struct Received {
    int event;
    std::string name;
    uint32_t size;
    uint32_t deviceType;
};

// Collects the notices of one registration.
class Collector {
  public:
    // The returned function holds a bare this pointer, so the Collector must stay alive for as
    // long as the sink can be called.
    NoticeSink sink() {
        return [this](int event, const DeviceNotice& n) {
            std::lock_guard lock(mutex_);
            items_.push_back({event, n.name, n.size, n.deviceType});
            changed_.notify_all();
        };
    }
    // Takes the oldest notice, returning at once if one is already queued. The predicate guards
    // against spurious wake-ups and against a notice that came before the wait; a time-out gives
    // nullopt.
    std::optional<Received> next(int timeoutMs = 3000) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return !items_.empty(); }))
            return std::nullopt;
        Received r = items_.front();
        items_.pop_front();
        return r;
    }
    size_t pending() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Received> items_;
};

TEST(NoticeNameTest, HoldsThePathAndTheIds) {
    const DeviceNotice n = makeNotice("/dev/hidraw3", UsbIds{0x2C9A, 0x3500});
    EXPECT_STREQ(n.name, "/dev/hidraw3#vid_2c9a&pid_3500");
    EXPECT_EQ(n.deviceType, 5u);
    // The size covers the used part of the name and its terminator, not the whole array. Here the
    // path has 12 characters and the ids 18, so it is the offset of name plus 31.
    EXPECT_EQ(n.size, offsetof(DeviceNotice, name) + std::strlen(n.name) + 1);
    EXPECT_STREQ(makeNotice("/dev/ttyS4", std::nullopt).name, "/dev/ttyS4");
    // A path too long for the name is cut, the ids stay.
    const DeviceNotice longOne = makeNotice(std::string(600, 'x'), UsbIds{0x2C9A, 0x6001});
    const std::string name = longOne.name;
    // The name fills the array up to its terminator, and the 18 characters of the ids take their
    // place at the end at the cost of the path.
    EXPECT_EQ(name.size(), sizeof longOne.name - 1);
    EXPECT_EQ(name.substr(name.size() - 18), "#vid_2c9a&pid_6001");
}

// The product id follows from the family part of the node name, and the class from whether the
// name has the USB or the serial form; the trailing number, even one of two digits, changes
// neither.
TEST(NoticeNameTest, DriverNodesByFamily) {
    struct Case {
        const char* path;
        NoticeClass cls;
        uint16_t pid;
    } cases[] = {
        {"/dev/kvuqtxm_api0", NoticeClass::DriverUsb, 0x3500},
        {"/dev/kvulyra_api2", NoticeClass::DriverUsb, 0x6000},
        {"/dev/kvsqtxm_api1", NoticeClass::DriverSerial, 0x3500},
        {"/dev/kvslyra_api15", NoticeClass::DriverSerial, 0x6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(driverNoticeClass(c.path), c.cls);
        EXPECT_EQ(driverNoticeIds(c.path).vendorId, 0x2C9A);
        EXPECT_EQ(driverNoticeIds(c.path).productId, c.pid);
    }
}

// Members are initialised in the order written, which matters here: the servers need the folder,
// the variable needs both socket paths, and the back end is made with the variable already set.
class VirtualNoticeTest : public ::testing::Test {
  protected:
    TempDir dir;
    FakeDeviceServer hid{dir.file("hid.sock"), "kind=hid\nvid=2c9a\npid=3501\nlocation=1-2\n"};
    FakeDeviceServer driver{dir.file("drv.sock"), "kind=driver\npath=/dev/kvsqtxm_api1\n"};
    ScopedEnv env{"KV_VIRTUAL_DEVICES", hid.path() + ":" + driver.path()};
    std::unique_ptr<Backend> backend = makeSystemBackend();
    Collector hidNotices, usbNotices, serialNotices;
    uintptr_t hidToken = 0, usbToken = 0, serialToken = 0;

    void SetUp() override {
        // Both servers run before any sink is registered, so the tests can expect a removal as the
        // first notice.
        ASSERT_TRUE(hid.start());
        ASSERT_TRUE(driver.start());
        hidToken = backend->registerNotices(NoticeClass::Hid, hidNotices.sink());
        usbToken = backend->registerNotices(NoticeClass::DriverUsb, usbNotices.sink());
        serialToken = backend->registerNotices(NoticeClass::DriverSerial, serialNotices.sink());
        ASSERT_NE(hidToken, 0u);
        ASSERT_NE(usbToken, 0u);
        ASSERT_NE(serialToken, 0u);
    }
};

TEST_F(VirtualNoticeTest, SocketRemovalAndReturnAreNotices) {
    hid.stop();
    auto removal = hidNotices.next();
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->event, kEventRemoval);
    EXPECT_EQ(removal->name, hid.path() + "#vid_2c9a&pid_3501");
    EXPECT_EQ(removal->deviceType, 5u);

    ASSERT_TRUE(hid.start());
    auto arrival = hidNotices.next();
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->event, kEventArrival);
    EXPECT_EQ(arrival->name, hid.path() + "#vid_2c9a&pid_3501");

    // A serially attached driver device reports to the serial driver class only.
    driver.stop();
    auto driverRemoval = serialNotices.next();
    ASSERT_TRUE(driverRemoval);
    EXPECT_EQ(driverRemoval->event, kEventRemoval);
    // The name starts with the socket path, while the ids come from the configured driver node:
    // kvsqtxm gives pid 3500.
    EXPECT_EQ(driverRemoval->name, driver.path() + "#vid_2c9a&pid_3500");
    // The driver's notice has been received by now, so a copy sent to the wrong class would
    // probably show up here.
    EXPECT_EQ(hidNotices.pending(), 0u);
    EXPECT_EQ(usbNotices.pending(), 0u);
}

// Nothing waits between stop and start, so the back end must not merge the two changes into
// "nothing happened", nor swap their order.
TEST_F(VirtualNoticeTest, QuickReplugGivesBothNotices) {
    hid.stop();
    ASSERT_TRUE(hid.start());
    auto first = hidNotices.next();
    auto second = hidNotices.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->event, kEventRemoval);
    EXPECT_EQ(second->event, kEventArrival);
}

TEST_F(VirtualNoticeTest, UnregisteredSinkHearsNothingMore) {
    backend->unregisterNotices(hidToken);
    // A second sink of the same class serves as the signal that the removal has been delivered,
    // which makes the empty queue below meaningful.
    Collector other;
    const uintptr_t otherToken = backend->registerNotices(NoticeClass::Hid, other.sink());
    hid.stop();
    // The sink still registered sees the removal; by then the other one would have too.
    ASSERT_TRUE(other.next());
    EXPECT_EQ(hidNotices.pending(), 0u);
    backend->unregisterNotices(otherToken);
    backend->unregisterNotices(otherToken);  // twice is harmless
}

TEST_F(VirtualNoticeTest, SinkMayUnregisterItself) {
    Collector seen;
    // Declared ahead of the registration because the callback reads it by reference, and atomic
    // because that read can happen on the notice thread.
    std::atomic<uintptr_t> token{0};
    token = backend->registerNotices(NoticeClass::Hid, [&](int event, const DeviceNotice& n) {
        // Unregistering from inside the callback must not wait for that same callback to end; if
        // it did, nothing would be recorded and seen.next() would time out.
        backend->unregisterNotices(token);
        seen.sink()(event, n);
    });
    hid.stop();
    ASSERT_TRUE(seen.next());
    ASSERT_TRUE(hid.start());
    // The fixture's own sink is still registered, so taking both of its notices shows that the
    // arrival went out before seen is checked.
    ASSERT_TRUE(hidNotices.next());  // the removal
    ASSERT_TRUE(hidNotices.next());  // the arrival
    EXPECT_EQ(seen.pending(), 0u);
}

TEST_F(VirtualNoticeTest, BackendEndsWithRegistrationsLeft) {
    // The three registrations from SetUp are still active at this point.
    backend.reset();  // joins the notice thread; a hang here fails by time-out
    hid.stop();
    EXPECT_EQ(hidNotices.pending(), 0u);
}

TEST(VirtualNoticeFolderTest, SocketInAFolderCreatedLater) {
    TempDir dir;
    const std::string folder = dir.file("later");
    FakeDeviceServer hid{folder + "/hid.sock", "kind=hid\nvid=2c9a\npid=3500\n"};
    ScopedEnv env{"KV_VIRTUAL_DEVICES", hid.path()};
    auto backend = makeSystemBackend();
    Collector notices;
    ASSERT_NE(backend->registerNotices(NoticeClass::Hid, notices.sink()), 0u);
    // The folder is missing at registration, so the back end has to notice the folder appearing as
    // well as the socket inside it. The server can bind only once the folder exists.
    std::filesystem::create_directory(folder);
    ASSERT_TRUE(hid.start());
    auto arrival = notices.next();
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->event, kEventArrival);
    EXPECT_EQ(arrival->name, hid.path() + "#vid_2c9a&pid_3500");
    hid.stop();
    auto removal = notices.next();
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->event, kEventRemoval);
}

TEST(NoticeRegistrationTest, RepeatedRegisteringStartsAndStopsCleanly) {
    ScopedEnv env{"KV_VIRTUAL_DEVICES", ""};
    auto backend = makeSystemBackend();
    // A null sink is refused with 0, the value that stands for no registration.
    EXPECT_EQ(backend->registerNotices(NoticeClass::Hid, nullptr), 0u);
    // Each round goes from no registrations to two and back to none, so whatever the back end sets
    // up for the first and tears down after the last is repeated 20 times.
    for (int i = 0; i < 20; ++i) {
        const uintptr_t a =
            backend->registerNotices(NoticeClass::Hid, [](int, const DeviceNotice&) {});
        const uintptr_t b =
            backend->registerNotices(NoticeClass::DriverUsb, [](int, const DeviceNotice&) {});
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        EXPECT_NE(a, b);
        backend->unregisterNotices(a);
        backend->unregisterNotices(b);
    }
}

}  // namespace
}  // namespace kv::platform
