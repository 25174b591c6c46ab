// The device library's exports against the simulated controllers of the in-process back
// end: the model answers what the library asks the way a controller does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim_test_util.h"
#include "simulated_library.h"

namespace kvsim {
namespace {

// Runs the exported device functions end to end against simulated controllers, with no hardware
// behind them. Each test first adds a controller to the simulator over HID, serial or the driver,
// then finds it through the matching search function, which fills in the handle that later calls
// use. Results are checked at the library's side, and in places on the simulated controller as
// well. Time moves by the shared clock, so waiting for a restart costs no real delay.
class LibraryOverSimulator : public ::testing::Test, protected kvtest::SimulatedLibrary {};

TEST_F(LibraryOverSimulator, HidControllerVersionsAndInformation) {
    sim->addHid();
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV3500");
    EXPECT_EQ(port, 4);
    KVVersionRecordA versions{};
    ASSERT_EQ(GetFWVersionA(h, &versions), 1);
    EXPECT_STREQ(versions.texts[0], "KV3500.1.2.345   Boot : 2.7 ");  // a current loader
    EXPECT_STREQ(versions.texts[1], "KV3500S.1.2.345   Boot : 2.7 ");
    EXPECT_EQ(versions.slaveCount, 1);
    KVFirmwareInfo info{};
    info.size = 100;
    ASSERT_EQ(GetFWInformationA(h, &info), 1);
    EXPECT_EQ(info.product, 3500);
    EXPECT_STREQ(info.panelText, "PNL156FW 15.6\" (W)");
    EXPECT_STREQ(info.coverText, "1.1 mm Glass");
    // The routing and the scanning switch are back as they were.
    EXPECT_EQ(sim->controller("/dev/hidraw0")->routed(), 0);
    int enabled = -1;
    ASSERT_EQ(GetDataReportState(h, &enabled), 1);
    EXPECT_EQ(enabled, 1);
}

TEST_F(LibraryOverSimulator, ResetAndReopenAfterReEnumeration) {
    sim->addHid();
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    ASSERT_EQ(ResetMPU(h), 1);
    EXPECT_FALSE(sim->controller("/dev/hidraw0")->present());
    // The restarted controller is absent until simulated time has passed; without this step the
    // search below would run while it is still gone.
    clock.advance(400);
    KVHandle again = KV_NO_DEVICE;
    ASSERT_EQ(FindPreDevice(&again), 1);
    EXPECT_NE(again, KV_NO_DEVICE);
    int product = 0;
    EXPECT_EQ(GetProductID(again, &product), 1);
    EXPECT_EQ(product, 3500);
}

TEST_F(LibraryOverSimulator, SerialControllerFoundAtItsRate) {
    // The number in the path is the port number that the search takes, here 5.
    sim->addSerial({.path = "/dev/ttySIM5"}, test::config("baud = 19200\nproduct = 2200"));
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    ASSERT_EQ(FindRSDevice(5, 19200, &h, model), 1);
    EXPECT_STREQ(model, "KV2200");
    int rate = 0;
    EXPECT_EQ(GetBaudRate(h, &rate), 1);
    EXPECT_EQ(rate, 19200);
    EXPECT_EQ(CloseDevice(h), 1);
    // The same port at 38400 finds nothing, because the controller answers only at its configured
    // 19200.
    EXPECT_EQ(FindRSDevice(5, 38400, &h, model), 0);
}

TEST_F(LibraryOverSimulator, DriverControllerAndItsMonitorId) {
    sim->addDriver();
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindKVDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV3500");
    const uint8_t id[4] = {9, 0, 0, 0};
    ASSERT_EQ(SetMonitorID(h, id), 1);
    int read = 0;
    ASSERT_EQ(GetMonitorID(h, &read), 1);
    // Only the low byte is compared, which holds the first of the four bytes written.
    EXPECT_EQ(read & 0xFF, 9);
    uint32_t versions[3] = {};
    ASSERT_EQ(GetKVDriverVersion(h, versions), 1);
    EXPECT_EQ(versions[0], 2u);
    EXPECT_EQ(versions[1], 4u);
}

TEST_F(LibraryOverSimulator, RejectionReachesTheCaller) {
    auto& c = sim->addHid();
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    c.faults().rejectNext = 1;
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0};
    // Filled with other values beforehand, so the 0xAA below must have come from the controller's
    // reply even though the call returns 0.
    uint8_t reply[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(SendCmd(h, cmd, reply), 0);
    EXPECT_EQ(reply[0], 0xAA);
    // The fault covers one command, so the same request now succeeds; 0xAC is the low byte of
    // product 3500 (0x0DAC).
    EXPECT_EQ(SendCmd(h, cmd, reply), 1);
    EXPECT_EQ(reply[1], 0xAC);
}

}  // namespace
}  // namespace kvsim
