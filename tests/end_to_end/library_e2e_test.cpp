// The library against kvsim over a real pty and over the virtual HID and driver sockets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "core/library_state.h"
#include "kv_standard.h"
#include "kvsim_process.h"

using kvtest::KvsimProcess;
using kvtest::TempDir;

namespace {

struct Found {
    std::string path, model;
    int port = 0;
};
// The enumeration callback is a plain function with no context argument, so its results go to this
// global. collect() copies the path and model into strings, and servePty() empties the list so
// that each case counts its own controllers.
std::vector<Found> found;
void collect(const char* path, const char* model, int port) { found.push_back({path, model, port}); }

class EndToEnd : public ::testing::Test {
protected:
    TempDir dir;
    KvsimProcess sim;

    void TearDown() override {
        // The back end is dropped before the simulator stops, so the library lets go of the device
        // first. The environment belongs to the whole test process and is reset to keep later
        // tests from looking for this controller.
        kv::state().useBackend(nullptr);
        sim.stop();
        unsetenv("KV_VIRTUAL_DEVICES");
        setenv("KV_SERIAL_PORTS", "", 1);
    }
    std::string config(const std::string& text) {
        const std::string path = dir.file("controller.conf");
        std::ofstream(path) << text;
        return path;
    }
    // The system back end, seeing only what the environment names.
    void useSystem() { kv::state().useBackend(kv::platform::makeSystemBackend()); }

    // Starts kvsim with its built-in settings when configText is empty. The variable is set before
    // useSystem() creates the back end, so the new back end starts with this pty as its serial
    // port.
    std::string servePty(const std::string& configText = "") {
        std::vector<std::string> args;
        if (!configText.empty()) args = {"--config", config(configText)};
        const std::string pty = sim.startSerial(args);
        EXPECT_FALSE(pty.empty());
        setenv("KV_SERIAL_PORTS", pty.c_str(), 1);
        useSystem();
        found.clear();
        return pty;
    }
    void serveSocket(const std::string& kind, const std::string& configText = "") {
        std::vector<std::string> args;
        if (!configText.empty()) args = {"--config", config(configText)};
        // The socket is named after its kind, such as hid.sock. A failed assertion here returns
        // from this helper, not from the test that called it.
        const std::string socket = dir.file(kind + ".sock");
        ASSERT_TRUE(sim.startSocket(kind, socket, args));
        setenv("KV_VIRTUAL_DEVICES", socket.c_str(), 1);
        useSystem();
    }
};

TEST_F(EndToEnd, SerialControllersAreFoundAtTheirRate) {
    struct Case {
        const char* config;
        int rate;
        const char* model;
        uint8_t series;
    };
    const Case cases[] = {{"", 38400, "KV2100", kv::kSeriesStandard},
                          {"baud = 57600\nproduct = 1500\n", 57600, "KV1500", kv::kSeriesStandard},
                          {"series = lyra\nproduct = 6100\nbaud = 9600\n", 9600, "KV6100",
                           kv::kSeriesLyra}};
    for (const auto& c : cases) {
        const std::string pty = servePty(c.config);
        ASSERT_EQ(EnumerateRSDevices(collect), 1);
        ASSERT_EQ(found.size(), 1u) << c.config;
        EXPECT_EQ(found[0].path, pty);
        EXPECT_EQ(found[0].model, c.model);
        KVHandle h = KV_NO_DEVICE;
        // OpenDevice is given the path and no rate, so the rate read back below, 57600 in the
        // second case, is one the library worked out itself.
        ASSERT_EQ(OpenDevice(pty.c_str(), &h), 1);
        int rate = 0;
        ASSERT_EQ(GetBaudRate(h, &rate), 1);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(kv::state().slotOf(h)->seriesFlags, c.series);
        KVVersionRecordA versions{};
        ASSERT_EQ(GetFWVersion(h, &versions), 1);
        EXPECT_EQ(std::string(versions.texts[0]).rfind(c.model, 0), 0u) << versions.texts[0];
        CloseDevice(h);
        sim.stop();
    }
}

TEST_F(EndToEnd, VegaOnSerial) {
    const std::string pty = servePty("series = vega\nbaud = 9600\nmajor = 2\nminor = 3\n");
    // The return value is success, not a count: it is 1 here although the callback was not called.
    // A vega controller is reported by EnumerateVegaDevices instead, on the same pty.
    EXPECT_EQ(EnumerateRSDevices(collect), 1);
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(EnumerateVegaDevices(collect), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].model, "KV9000");
    KVHandle h = KV_NO_DEVICE;
    ASSERT_EQ(OpenDevice(pty.c_str(), &h), 1);
    KVVersionRecordA versions{};
    ASSERT_EQ(GetFWVersion(h, &versions), 1);
    // Major 2 and minor 3 are written side by side as 23, followed by a part in uppercase
    // hexadecimal digits whose value is left open.
    EXPECT_TRUE(std::regex_match(versions.texts[0], std::regex("KV9000\\.23\\.[0-9A-F]+")))
        << versions.texts[0];
}

TEST_F(EndToEnd, HidControllerWithItsSlave) {
    serveSocket("hid");
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV3500");
    KVVersionRecordA versions{};
    ASSERT_EQ(GetFWVersion(h, &versions), 1);
    // slaveCount leaves out the master: texts[0] is the master and texts[1] the one slave. The dot
    // in the prefix matters, because "KV3500" alone would also match the slave's "KV3500S.".
    EXPECT_EQ(versions.slaveCount, 1);
    EXPECT_EQ(std::string(versions.texts[0]).rfind("KV3500.", 0), 0u) << versions.texts[0];
    EXPECT_EQ(std::string(versions.texts[1]).rfind("KV3500S.", 0), 0u) << versions.texts[1];
    KVFirmwareInfo info{};
    // The structure carries its own size, filled in before the call.
    info.size = sizeof info;
    ASSERT_EQ(GetFWInformation(h, &info), 1);
    EXPECT_EQ(info.product, 3500);
    int type = 0;
    ASSERT_EQ(GetDeviceType(h, &type), 1);
    EXPECT_EQ(type, KV_DEVICE_HID);

    // A reset re-enumerates the controller; the library opens it again.
    ASSERT_EQ(ResetMPU(h), 1);
    CloseDevice(h);
    KVHandle again = KV_NO_DEVICE;
    // The controller may be away for a moment after the reset, so the search is repeated up to 100
    // times with 20 ms between tries, about 2 seconds of waiting. The equal version text below
    // shows that the same controller came back.
    for (int i = 0; i < 100 && FindPreDevice(&again) != 1; ++i) usleep(20000);
    ASSERT_NE(again, KV_NO_DEVICE);
    KVVersionRecordA after{};
    EXPECT_EQ(GetFWVersion(again, &after), 1);
    EXPECT_STREQ(after.texts[0], versions.texts[0]);
}

TEST_F(EndToEnd, DriverController) {
    serveSocket("driver");
    KVHandle h = KV_NO_DEVICE;
    char model[20] = {};
    int port = -1;
    ASSERT_EQ(FindKVDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV3500");
    int type = 0;
    // The model is the same KV3500 as over HID, so the device type is what shows that the driver
    // path was taken.
    ASSERT_EQ(GetDeviceType(h, &type), 1);
    EXPECT_EQ(type, KV_DEVICE_DRIVER_USB);
    uint32_t versions[3] = {};
    EXPECT_EQ(GetKVDriverVersion(h, versions), 1);
    KVVersionRecordA texts{};
    ASSERT_EQ(GetFWVersion(h, &texts), 1);
    EXPECT_EQ(std::string(texts.texts[0]).rfind("KV3500.", 0), 0u);
}

}  // namespace
