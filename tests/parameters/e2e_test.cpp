// Parameters end to end: the library against kvsim over a real pty and over the virtual
// HID socket, and qtx params as a user runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim_process.h"
#include "run_command.h"

using kvtest::KvsimProcess;
using kvtest::TempDir;

namespace {

// Drives the library, and then the qtx program, against a kvsim controller running as a separate
// process. Environment variables name the pty or socket, and the tests set them before installing
// the system back end and looking for devices. Both round trips change one finger item, store it,
// reset the controller and read the item again; the serial one also restarts the process on the
// same state file. The last test configures known item values and looks for them in the printed
// output.
void ignore(const char*, const char*, int) {}

class ParametersEndToEnd : public ::testing::Test {
  protected:
    TempDir dir;
    KvsimProcess sim;
    KVParameterFunctionTable table{};

    void SetUp() override {
        table.size = uint32_t(KV_PARAMETER_TABLE_SIZE_38);
        ASSERT_EQ(SetupParameterFunctionPointer(&table), 1);
    }
    // Drops the back end while the controller process is still running, then stops the process.
    // The variables belong to the whole test process and would otherwise carry over into later
    // tests.
    void TearDown() override {
        kv::state().useBackend(nullptr);
        sim.stop();
        unsetenv("KV_VIRTUAL_DEVICES");
        setenv("KV_SERIAL_PORTS", "", 1);
    }
    // Replaces the current back end with a fresh one; the serial test calls it again after
    // restarting the controller.
    void useSystem() { kv::state().useBackend(kv::platform::makeSystemBackend()); }

    // Reads every group, changes finger item 2, writes and stores it. Returns the new value.
    uint8_t changeAndStore(KVHandle h) {
        KVGeneralInfo general{};
        general.size = sizeof general;
        EXPECT_EQ(table.GetParameterGeneralInfo(h, &general), 1);
        // Bits 0 to 14 are set, so all fifteen groups are reported, including debug as group 14.
        EXPECT_EQ(general.groupMask, 0x7FFF);
        KVFinger finger{};
        finger.header.size = sizeof finger;
        EXPECT_EQ(table.GetParameterFinger(h, general.groupMask, &finger), 1);
        // The cast wraps 255 to 0, so the new value differs from the old one in every case and a
        // later match cannot come from an unchanged item.
        finger.item2.value = uint8_t(finger.item2.value + 1);
        // Argument 1 opens the update and 0 closes it; the changed item has to be sent between the
        // two calls.
        EXPECT_EQ(table.ParameterUpdateLock(h, 1), 1);
        EXPECT_EQ(table.SetParameterFinger(h, &finger), 1);
        EXPECT_EQ(table.ParameterUpdateLock(h, 0), 1);
        uint8_t status = 0xFF;
        // Storing comes after the update is closed and before the callers reset the controller,
        // which is when the value has to survive.
        EXPECT_EQ(table.FlushParameter(h, &status), 1);
        // The controller refuses writes outside an update: a second Set that succeeds
        // without one has sent none.
        EXPECT_EQ(table.SetParameterFinger(h, &finger), 1);
        return finger.item2.value;
    }
    // Starts from a zeroed record with only its size set, so the result owes nothing to the record
    // used for writing.
    uint8_t readBack(KVHandle h) {
        KVFinger finger{};
        finger.header.size = sizeof finger;
        EXPECT_EQ(table.GetParameterFinger(h, 0x7FFF, &finger), 1);
        return finger.item2.value;
    }
};

TEST_F(ParametersEndToEnd, SerialPtyRoundTrip) {
    // Both controller processes get this path, which is how the value passes from the first to the
    // second.
    const std::string state = dir.file("state.txt");
    const std::string pty = sim.startSerial({"--state", state});
    ASSERT_FALSE(pty.empty());
    setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
    useSystem();
    KVHandle h = KV_NO_DEVICE;
    ASSERT_EQ(EnumerateRSDevices(ignore), 1);
    ASSERT_EQ(OpenDevice(pty.c_str(), &h), 1);
    const uint8_t value = changeAndStore(h);
    ASSERT_EQ(ResetMPU(h), 1);  // a serial controller restarts on its port
    EXPECT_EQ(readBack(h), value);

    // The stored value also survives a restart of the controller.
    CloseDevice(h);
    sim.stop();
    // The new process opens its own pty, whose name may differ, so the variable, back end and
    // handle are all renewed.
    const std::string again = sim.startSerial({"--state", state});
    setenv("KV_SERIAL_PORTS", again.c_str(), 1);
    useSystem();
    ASSERT_EQ(EnumerateRSDevices(ignore), 1);
    ASSERT_EQ(OpenDevice(again.c_str(), &h), 1);
    EXPECT_EQ(readBack(h), value);
}

TEST_F(ParametersEndToEnd, VirtualHidRoundTrip) {
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
    useSystem();
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    const uint8_t value = changeAndStore(h);

    ASSERT_EQ(ResetMPU(h), 1);
    CloseDevice(h);
    KVHandle again = KV_NO_DEVICE;
    // Polls for the controller's return up to 100 times, 20 ms apart, about two seconds of
    // sleeping in all. Success ends the loop without another sleep.
    for (int i = 0; i < 100 && FindPreDevice(&again) != 1; ++i) usleep(20000);
    ASSERT_NE(again, KV_NO_DEVICE);
    EXPECT_EQ(readBack(again), value);

    // The raw list reads over the socket, slave block included.
    KVParameterList list{};
    ASSERT_EQ(GetParameterList(again, &list), 1);
    EXPECT_EQ(list.lenA, 64);
    EXPECT_NE(list.slaveBlocks[0], nullptr);
    // The list goes back just as it was read, so this checks that the write is accepted, not that
    // it changes anything.
    EXPECT_EQ(SetParameterList(again, &list), 1);
}

TEST_F(ParametersEndToEnd, QtxParamsShowAndList) {
    const std::string socket = dir.file("hid.sock");
    const std::string config = dir.file("controller.conf");
    // Item 18 of group 3 is 16 + 2, shown below as finger item 2 with limit 60 and value 42. The 9
    // in the second entry appears as a default of anti-noise. The temporary stream closes at the
    // end of the statement, before kvsim reads the file.
    std::ofstream(config) << "item.3.18 = 60 42\nitem.7.32 = 0 9\n";
    ASSERT_TRUE(sim.startSocket("hid", socket, {"--config", config}));
    // These assignments are handed to each qtx run; this process keeps its own environment and
    // opens no device here.
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;

    const kvtest::CommandResult json = kvtest::runQtx(env, "params show finger anti-noise --json");
    EXPECT_EQ(json.code, 0) << json.out;
    // The mask 32767 is 0x7FFF: it still covers all groups although only two were asked for. The
    // missing palm entry below shows that the names do filter the records.
    for (const char* key : {"\"groupMask\":32767", "\"name\":\"finger\"",
                            "{\"item\":2,\"value\":42,\"upperLimit\":60,\"deviceValue\":42,"
                            "\"name\":\"finger.reserved2\"",
                            "\"name\":\"anti-noise\"", "\"default\":9"})
        EXPECT_NE(json.out.find(key), std::string::npos) << key << " in " << json.out;
    EXPECT_EQ(json.out.find("\"name\":\"palm\""), std::string::npos);

    const kvtest::CommandResult text = kvtest::runQtx(env, "params show");
    EXPECT_EQ(text.code, 0) << text.out;
    EXPECT_NE(text.out.find("Parameter version 1.20  groups 0x7FFF"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("[ 3] finger"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("item  2  value    42  limit    60"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("[14] debug"), std::string::npos) << text.out;

    // An unknown group name has an exit code of its own, distinct from the 0 of a successful run.
    EXPECT_EQ(kvtest::runQtx(env, "params show nosuchgroup").code, 2);

    const kvtest::CommandResult list = kvtest::runQtx(env, "params list --json");
    EXPECT_EQ(list.code, 0) << list.out;
    // The blocks are lists of byte values.
    for (const char* key : {"\"A\":[0,100,30,40,", "\"B\":[16,0,", "\"C\":[", "\"slave1\":[0,100,"})
        EXPECT_NE(list.out.find(key), std::string::npos) << key << " in " << list.out;
    const kvtest::CommandResult listText = kvtest::runQtx(env, "params list");
    EXPECT_NE(listText.out.find("A (64 bytes)"), std::string::npos) << listText.out;
}

}  // namespace
