/*
 * Runs the system backend against fake HID and driver servers that listen on Unix sockets in a
 * temporary folder. KV_VIRTUAL_DEVICES names the sockets, and the backend finds each device by the
 * greeting its server sends. The tests then follow a handle through open, reports or driver
 * requests, and close, and check what happens when a server vanishes or answers nonsense. Input
 * reports travel over a separate subscription, so a test must read once and wait for the
 * subscriber before it pushes a report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "fake_device_server.h"
#include "handle_table.h"
#include "kvplatform/backend.h"
#include "kvplatform/ids.h"
#include "test_support.h"

namespace kv::platform {
namespace {

using testing::FakeDeviceServer;
using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kHidHello =
    "kind=hid\nvid=2c9a\npid=3501\nmanufacturer=Acme Touch\nlocation=1-1.4\n";
constexpr const char* kDriverHello = "kind=driver\npath=/dev/kvuqtxm_api3\n";

class VirtualDeviceTest : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse: the servers need the folder for
    // their sockets, and the environment value needs the servers' paths.
    TempDir dir;
    FakeDeviceServer hid{dir.file("hid.sock"), kHidHello};
    FakeDeviceServer driver{dir.file("drv.sock"), kDriverHello};
    // The third path has no server behind it, so each test on this fixture also runs with a dead
    // entry in the list.
    ScopedEnv env{"KV_VIRTUAL_DEVICES",
                  hid.path() + ":" + driver.path() + ":" + dir.file("absent.sock")};
    std::unique_ptr<Backend> backend = makeSystemBackend();

    void SetUp() override {
        ASSERT_TRUE(hid.start());
        ASSERT_TRUE(driver.start());
    }

    std::vector<HidInterface> listedVirtual(uint16_t vendorId) {
        auto all = backend->listHid(vendorId);
        // Real hardware with the same vendor id may be plugged into the test machine. Only paths
        // that begin with the temporary folder are kept, which rfind checks by searching at
        // position 0 alone.
        std::erase_if(all, [&](const HidInterface& i) { return i.path.rfind(dir.path(), 0) != 0; });
        return all;
    }
};

TEST_F(VirtualDeviceTest, ListsTheHidSocketWithItsHello) {
    auto listed = listedVirtual(kVendorId);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, hid.path());
    EXPECT_EQ(listed[0].vendorId, 0x2C9A);
    EXPECT_EQ(listed[0].productId, 0x3501);
    EXPECT_EQ(listed[0].parentId, "1-1.4");
    // Derived from the location: the last port number in 1-1.4 is 4.
    EXPECT_EQ(listed[0].portIndex, 4);
    EXPECT_EQ(listed[0].manufacturer, "Acme Touch");
    EXPECT_TRUE(listedVirtual(0x1234).empty());
}

TEST_F(VirtualDeviceTest, FeatureAndOutputReportsGoToTheServer) {
    const Handle h = backend->openHid(hid.path());
    ASSERT_NE(h, kNoHandle);
    EXPECT_LT(h, HandleTable::kFirstPlainHandle);  // a socket's descriptor
    EXPECT_EQ(backend->hidPath(h), hid.path());

    const uint8_t command[6] = {0x00, 0xEE, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(backend->hidSetFeature(h, command, sizeof command));
    // The first byte selects the report to fetch, here id 0, which is the id the command was set
    // under. The server hands back the bytes it was given.
    uint8_t reply[6] = {0x00};
    ASSERT_TRUE(backend->hidGetFeature(h, reply, sizeof reply));
    EXPECT_TRUE(std::equal(reply, reply + 6, command));

    uint8_t unknown[6] = {0x05};  // no report with id 5 was set
    EXPECT_FALSE(backend->hidGetFeature(h, unknown, sizeof unknown));

    const uint8_t output[3] = {0x01, 0xAB, 0xCD};
    EXPECT_TRUE(backend->hidSetOutput(h, output, sizeof output));
    ASSERT_EQ(hid.outputs().size(), 1u);
    EXPECT_EQ(hid.outputs()[0], (std::vector<uint8_t>{0x01, 0xAB, 0xCD}));

    // A HID device takes no driver requests.
    size_t returned = 99;
    uint8_t out[4];
    EXPECT_FALSE(backend->driverRequest(h, 0x223C00, nullptr, 0, out, 4, &returned));
    // Started at 99 so that the zero proves a refused request still writes the count.
    EXPECT_EQ(returned, 0u);
    backend->close(h);
    // A closed handle is refused, although the server is still running.
    EXPECT_FALSE(backend->hidSetFeature(h, command, sizeof command));
}

TEST_F(VirtualDeviceTest, DriverSocketAnswersRequestsForItsPathOnly) {
    // One digit away from the path in the greeting, so the match has to be on the whole path.
    EXPECT_EQ(backend->openDriver("/dev/kvuqtxm_api2"), kNoHandle);
    // The socket is listed and its server is running, but its greeting says driver, so it does not
    // open as a HID device.
    EXPECT_EQ(backend->openHid(driver.path()), kNoHandle);
    const Handle h = backend->openDriver("/dev/kvuqtxm_api3");
    ASSERT_NE(h, kNoHandle);

    const uint8_t command[5] = {0xEE, 0x00, 0x00, 0x00, 0x00};
    uint8_t out[9] = {};
    size_t returned = 0;
    ASSERT_TRUE(backend->driverRequest(h, 0x223D88, command, 5, out, sizeof out, &returned));
    EXPECT_EQ(returned, 9u);
    // The fake answer depends on the request code, the input bytes and the output size, so a match
    // shows that all three crossed the socket intact.
    const auto expected = testing::fakeDriverAnswer(0x223D88, {command, command + 5}, 9);
    EXPECT_TRUE(std::equal(out, out + 9, expected.begin()));

    returned = 99;
    // A request with no output buffer still succeeds and reports zero bytes.
    EXPECT_TRUE(backend->driverRequest(h, 0x223D48, command, 5, nullptr, 0, &returned));
    EXPECT_EQ(returned, 0u);

    // A driver device has no HID reports.
    uint8_t report[6] = {};
    EXPECT_FALSE(backend->hidGetFeature(h, report, sizeof report));
    EXPECT_EQ(backend->hidPath(h), "");
    backend->close(h);
}

TEST_F(VirtualDeviceTest, InputReportsArriveOverTheSubscription) {
    const Handle h = backend->openHid(hid.path());
    ASSERT_NE(h, kNoHandle);
    uint8_t buffer[64];
    EXPECT_EQ(backend->hidReadInput(h, buffer, sizeof buffer, 10), 0);  // subscribes, nothing yet
    // A report pushed before the server has registered the subscriber could be missed, so the test
    // waits for it first.
    ASSERT_TRUE(hid.waitForSubscribers(1, 2000));
    hid.pushInput({0x01, 0x10, 0x20, 0x30});
    // The length counts the leading id byte: four bytes pushed, four returned.
    ASSERT_EQ(backend->hidReadInput(h, buffer, sizeof buffer, 2000), 4);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[3], 0x30);
    // A report longer than the buffer is cut to it.
    hid.pushInput({0x01, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(backend->hidReadInput(h, buffer, 3, 2000), 3);
}

TEST_F(VirtualDeviceTest, ReadingInputWhileExchangingFeaturesOnTheSameHandle) {
    const Handle h = backend->openHid(hid.path());
    ASSERT_NE(h, kNoHandle);
    uint8_t buffer[8];
    // Subscribes before the reader thread starts, so the first pushed report already has a
    // receiver.
    ASSERT_EQ(backend->hidReadInput(h, buffer, sizeof buffer, 0), 0);
    ASSERT_TRUE(hid.waitForSubscribers(1, 2000));

    constexpr int kReports = 50;
    std::atomic<int> received{0};
    std::atomic<bool> orderOk{true};
    std::thread reader([&] {
        uint8_t data[8];
        while (received < kReports) {
            const int n = backend->hidReadInput(h, data, sizeof data, 2000);
            // Zero is a timeout and a negative number a failure. Leaving the loop on either lets
            // join return, and the count check below then fails.
            if (n <= 0) break;
            // Byte 1 carries the push number, so it equals the count received so far as long as
            // nothing is lost, doubled or reordered.
            if (data[1] != received) orderOk = false;
            ++received;
        }
    });
    for (int i = 0; i < kReports; ++i) {
        hid.pushInput({0x00, uint8_t(i)});
        const uint8_t command[6] = {0x00, 0xE0, 0x00, uint8_t(i), 0x00, 0x00};
        ASSERT_TRUE(backend->hidSetFeature(h, command, sizeof command));
        uint8_t reply[6] = {0x00};
        ASSERT_TRUE(backend->hidGetFeature(h, reply, sizeof reply));
        // The loop number comes back in byte 3, which shows that each reply belongs to the command
        // just sent and that no input report was taken for it.
        ASSERT_EQ(reply[3], i);
    }
    reader.join();
    EXPECT_EQ(received, kReports);
    EXPECT_TRUE(orderOk);
}

TEST_F(VirtualDeviceTest, VanishedServerMakesCallsFail) {
    const Handle h = backend->openHid(hid.path());
    const Handle d = backend->openDriver("/dev/kvuqtxm_api3");
    ASSERT_NE(h, kNoHandle);
    ASSERT_NE(d, kNoHandle);
    uint8_t buffer[8] = {};
    // Sets up the subscription while the server is alive, so the later read meets a broken
    // connection and not a first attempt to connect.
    ASSERT_EQ(backend->hidReadInput(h, buffer, sizeof buffer, 0), 0);
    hid.stop();
    driver.stop();

    const uint8_t command[6] = {0x00, 0xEE, 0, 0, 0, 0};
    // Writing into a closed socket must neither raise SIGPIPE nor hang.
    EXPECT_FALSE(backend->hidSetFeature(h, command, sizeof command));
    EXPECT_FALSE(backend->hidGetFeature(h, buffer, 6));
    EXPECT_FALSE(backend->hidSetOutput(h, command, sizeof command));
    // A lost server gives -1, so a caller can tell it from a quiet device, which gives 0.
    EXPECT_EQ(backend->hidReadInput(h, buffer, sizeof buffer, 1000), -1);
    size_t returned = 0;
    EXPECT_FALSE(backend->driverRequest(d, 0x223C00, nullptr, 0, buffer, 4, &returned));
    EXPECT_TRUE(listedVirtual(kVendorId).empty());
    EXPECT_EQ(backend->openHid(hid.path()), kNoHandle);

    // The old handle stays dead when the server comes back; a new open works.
    ASSERT_TRUE(hid.start());
    EXPECT_FALSE(backend->hidSetFeature(h, command, sizeof command));
    const Handle again = backend->openHid(hid.path());
    ASSERT_NE(again, kNoHandle);
    EXPECT_TRUE(backend->hidSetFeature(again, command, sizeof command));
    backend->close(h);
    backend->close(d);
    backend->close(again);
}

TEST_F(VirtualDeviceTest, ForeignAnswerBreaksTheConnection) {
    const Handle h = backend->openHid(hid.path());
    ASSERT_NE(h, kNoHandle);
    hid.answerGarbage();
    const uint8_t command[6] = {0x00, 0xEE, 0, 0, 0, 0};
    EXPECT_FALSE(backend->hidSetFeature(h, command, sizeof command));
    // Repeated on the same handle to show that it does not recover after the foreign answer.
    EXPECT_FALSE(backend->hidSetFeature(h, command, sizeof command));
}

TEST_F(VirtualDeviceTest, SocketsNotNamedInTheListAreNotVirtual) {
    // The backend already exists at this point, so the test passes only if the list is read at
    // each call and not once at construction. The fixture's value returns at the end of the scope.
    ScopedEnv none{"KV_VIRTUAL_DEVICES", ""};
    EXPECT_TRUE(listedVirtual(kVendorId).empty());
    // Not listed: the path goes to hidapi, which cannot open a socket.
    EXPECT_EQ(backend->openHid(hid.path()), kNoHandle);
    EXPECT_EQ(backend->openDriver("/dev/kvuqtxm_api3"), kNoHandle);
}

TEST(SystemBackendTest, MissingDevicesDoNotOpen) {
    // There is no fixture here, so the variable is emptied to keep a value from the surrounding
    // environment out of the test.
    ScopedEnv none{"KV_VIRTUAL_DEVICES", ""};
    auto backend = makeSystemBackend();
    EXPECT_EQ(backend->openHid("/nonexistent/hidraw0"), kNoHandle);
    EXPECT_EQ(backend->openDriver("/nonexistent/kvuqtxm_api0"), kNoHandle);
    EXPECT_EQ(backend->openSerial("/nonexistent/ttyUSB0"), kNoHandle);
    uint8_t data[6] = {};
    EXPECT_FALSE(backend->hidGetFeature(kNoHandle, data, 6));
    // No open call gave out this number. Reading from it fails with -1 at once instead of timing
    // out with 0.
    EXPECT_EQ(backend->hidReadInput(12345, data, 6, 0), -1);
    backend->close(kNoHandle);
}

}  // namespace
}  // namespace kv::platform
