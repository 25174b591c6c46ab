// Discovery rules: HID filtering, driver templates, serial probing, slots, notices.
#include "discovery/discovery.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kv_standard.h"
#include "kvplatform/ids.h"
#include "scripted_controller.h"
#include "transport/exchange.h"

using namespace kvtest;
using kv::state;

namespace {

// The find and enumerate calls for HID, driver and serial devices run here against a scripted back
// end, with checks on what is reported and what remains in the slots. io's lists decide what
// exists and can be opened, while a scripted controller or a request callback answers the
// identification. Enumerations report through plain callbacks into the two vectors below, which
// SetUp empties; the table tests call SetUp again for each case, before they script io. The last
// part builds device-change notices byte by byte and checks how they are classified.
std::vector<std::string> foundPaths;
std::vector<std::string> foundLocations;
// The callbacks have no context argument, so the results go into file-level vectors. This form
// gets no location and leaves foundLocations alone.
void collect(const char* path, const char*, int) {
    foundPaths.push_back(path);
}
void collectEx(const char* path, const char*, const char* location) {
    foundPaths.push_back(path);
    foundLocations.push_back(location);
}

class Discovery : public ::testing::Test, protected ScriptedLibrary {
  protected:
    // A test scripts just the commands whose answers matter to it; the others fall under the
    // Reject setting.
    ScriptedController ctl{ScriptedController::Unscripted::Reject};

    // Also run once per case by the table tests: a fresh back end each time.
    void SetUp() override {
        // Settings made on io before this call belong to the previous case, so scripting has to
        // follow SetUp, not precede it.
        install();
        foundPaths.clear();
        foundLocations.clear();
    }
    kv::platform::HidInterface hid(const std::string& path, uint16_t pid,
                                   const std::string& manufacturer = "Acme",
                                   const std::string& parent = "1-1.4") {
        // Listing an interface also makes it openable. A device missing from the results was
        // therefore turned down by a rule, not by a failed open.
        io->openable.push_back(path);
        return {path, kv::platform::kVendorId, pid, parent, 4, manufacturer};
    }
};

TEST_F(Discovery, HidFilterReportIdAndSeries) {
    // Three entries must drop out. hidraw0 has a product number outside the accepted ones, and
    // hidraw1 has 0x3500, which other tests accept, but a manufacturer text that excludes it.
    // hidraw5 has that same accepted number and an ordinary manufacturer, but an empty parent.
    io->hidList = [this] {
        return std::vector<kv::platform::HidInterface>{
            hid("/dev/hidraw0", 0x4500), hid("/dev/hidraw1", 0x3500, "Korvanta Corp"),
            hid("/dev/hidraw2", 0x3501), hid("/dev/hidraw3", 0x3508),
            hid("/dev/hidraw4", 0x6001), hid("/dev/hidraw5", 0x3500, "Acme", "")};
    };
    ctl.attach(*io);
    // The same answer serves all accepted interfaces, so the differing report id flags and series
    // below stem from the USB product number, not from the reply.
    ctl.on({0xEE, 0, 0, 0, 0}, {0xAD, 0x0D, 1, 0});
    ASSERT_EQ(EnumerateHidDevicesEx(collectEx), 1);
    EXPECT_EQ(foundPaths,
              (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw3", "/dev/hidraw4"}));
    EXPECT_EQ(foundLocations.at(0), "1-1.4");
    // The slots are searched by path, so the check does not depend on which slot a device landed
    // in.
    for (const auto& slot : state().slots) {
        if (slot.devicePath == "/dev/hidraw2" || slot.devicePath == "/dev/hidraw3") {
            EXPECT_EQ(slot.reportIdFlag, 1);
        }
        if (slot.devicePath == "/dev/hidraw4") {
            EXPECT_EQ(slot.seriesFlags, kv::kSeriesLyra);
        }
    }
    // The enumeration leaves no current device but every controller open in its slot.
    EXPECT_EQ(state().current.handle, KV_NO_DEVICE);
    // The product number and the manufacturer are judged from the listing alone, before anything
    // is opened.
    EXPECT_TRUE(io->named("openHid:/dev/hidraw0").empty());
    EXPECT_TRUE(io->named("openHid:/dev/hidraw1").empty());
}

TEST_F(Discovery, FindHidIdentifiesAndReadsFeatureFlags) {
    io->hidList = [this] { return std::vector{hid("/dev/hidraw0", 0x3500)}; };
    ctl.attach(*io);
    // The product number is low byte first: 0xAC, 0x0D is 0x0DAC = 3500. A last byte of 2 gives
    // the suffix B; the tests with 0 there get the plain name.
    ctl.on({0xEE, 0, 0, 0, 0}, {0xAC, 0x0D, 1, 2});
    // The eight feature flags come from two reads of four bytes, 0xF4 for flags 0 to 3 and 0xFC
    // for flags 4 to 7.
    ctl.on({0xE0, 0, 0xF4, 0, 0}, {0x82, 1, 2, 3});
    ctl.on({0xE0, 0, 0xFC, 0, 0}, {0x10, 5, 6, 7});
    ctl.on({0xF6, 0, 0, 0, 0}, {0, 0, 0xFF, 0x3F});
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    int port = 0;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV3500B");
    EXPECT_EQ(port, 4);
    uint8_t flags[8];
    ASSERT_EQ(GetFeatureFlag(h, flags), 1);
    EXPECT_EQ(Bytes(flags, flags + 8), (Bytes{0x82, 1, 2, 3, 0x10, 5, 6, 7}));
    EXPECT_EQ(state().slotOf(h)->itemProtocol, 1);
}

TEST_F(Discovery, RoutedProductNumberIsTakenBackToTheMaster) {
    io->hidList = [this] { return std::vector{hid("/dev/hidraw0", 0x3500)}; };
    ctl.attach(*io);
    // The high byte 0x8D is 0x0D with the top bit set, which marks the routed state. The script
    // keeps answering this way, so the name KV3500 must come from the number without that bit:
    // 0x8DAC becomes 0x0DAC = 3500.
    ctl.on({0xEE, 0, 0, 0, 0}, {0xAC, 0x8D, 1, 0});
    ctl.on({0xF4, 0, 0, 0, 0}, {0, 0, 0, 0});
    KVHandle h;
    char model[20];
    int port;
    ASSERT_EQ(FindHidDevice(&h, model, &port), 1);
    EXPECT_STREQ(model, "KV3500");
    // The command that leads back to the master is the second one sent, straight after the first
    // identification.
    EXPECT_EQ(ctl.sent.at(1), (Cmd{0xF4, 0, 0, 0, 0}));
}

TEST_F(Discovery, DriverTemplatesByMask) {
    // Unit 0 of the standard USB template and unit 3 of the standard serial template.
    io->openable = {"/dev/kvuqtxm_api0", "/dev/kvsqtxm_api3", "/dev/kvulyra_api0"};
    // One callback plays both drivers, so it accepts both pairs of exchange codes. A write counts
    // as good if it carries input; a read returns product 0x0DAC = 3500. The 2 given for 0x223C40
    // matches the name under which the service entries below are found.
    io->request = [](uint32_t code, const Bytes& in, uint8_t* out, size_t n, size_t* got) {
        uint32_t v = 0;
        if (code == 0x223CA8) v = 1500u << 16;
        if (code == 0x223C40) v = 2;
        if (code == 0x223D48 || code == 0x223D88) return !in.empty();
        if (code == 0x223D4C || code == 0x223D8C) {
            const uint8_t reply[5] = {0xEE, 0xAC, 0x0D, 1, 0};
            std::memcpy(out, reply, 5);
            *got = 5;
            return true;
        }
        std::memcpy(out, &v, std::min<size_t>(n, 4));
        *got = 4;
        return true;
    };
    io->service = [](const std::string& key,
                     const std::string& name) -> std::optional<std::string> {
        if (key == "Parameters" && name == "2")
            return std::string("\\\\?\\usb#vid_2c9a&pid_3500#6&1a2b3c&0&17#{guid}");
        if (key == "Enum" && name == "2")
            return std::string("USB\\VID_2C9A&PID_3500\\6&1a2b3c&0&17");
        return std::nullopt;
    };
    // The result has a bit for each template kind that gave a device, so 0x05 means that both
    // requested kinds were found. The third path could be opened too, but its kind is not in the
    // mask and it is never tried.
    EXPECT_EQ(EnumerateKVDevicesEx(collectEx, 0x05), 0x05);
    EXPECT_EQ(foundPaths, (std::vector<std::string>{"/dev/kvuqtxm_api0", "/dev/kvsqtxm_api3"}));
    // The USB location is the field between the second and third # of the interface path, and its
    // last part, 17, becomes the port index. The serial device has the text "2" as its location.
    EXPECT_EQ(foundLocations, (std::vector<std::string>{"6&1a2b3c&0&17", "2"}));
    EXPECT_TRUE(io->named("openDriver:/dev/kvulyra_api0").empty());
    for (const auto& slot : state().slots) {
        if (slot.devicePath == "/dev/kvuqtxm_api0") {
            EXPECT_EQ(slot.portIndex, 17);
            EXPECT_EQ(slot.productId, 3500);
            EXPECT_EQ(slot.instanceId, "USB\\VID_2C9A&PID_3500\\6&1a2b3c&0&17");
        }
    }
    // With just the serial device left to open, a mask for the USB kind must give 0.
    io->openable = {"/dev/kvsqtxm_api3"};
    EXPECT_EQ(EnumerateKVDevices(collect, 0x01), 0);
}

TEST_F(Discovery, DriverInterfacePathsThatGiveNoPortIndex) {
    const std::string paths[] = {
        "\\\\?\\usb#vid_2c9a&pid_3500#6&1a2b3c&0&99999999999#{guid}",  // beyond an int
        "\\\\?\\usb#vid_2c9a&pid_3500#6&1a2b3c&0&#{guid}",             // no digits
        "usb-vid_2c9a-pid_3500",                                       // no fields
    };
    // A port index that cannot be read does not cost the device: it is still reported, with a
    // fixed text as location and -1 in its slot.
    for (const auto& path : paths) {
        // A new start per path makes the device land in slot 0 again, where the check below looks.
        SetUp();
        io->openable = {"/dev/kvuqtxm_api0"};
        io->request = [](uint32_t code, const Bytes& in, uint8_t* out, size_t n, size_t* got) {
            uint32_t v = code == 0x223CA8 ? 1500u << 16 : 2;
            if (code == 0x223D48 || code == 0x223D88) return !in.empty();
            if (code == 0x223D4C || code == 0x223D8C) {
                const uint8_t reply[5] = {0xEE, 0xAC, 0x0D, 1, 0};
                std::memcpy(out, reply, 5);
                *got = 5;
                return true;
            }
            std::memcpy(out, &v, std::min<size_t>(n, 4));
            *got = 4;
            return true;
        };
        io->service = [&](const std::string& key, const std::string&) {
            // No instance id is supplied here, and the device must be found all the same.
            return key == "Parameters" ? std::optional<std::string>(path) : std::nullopt;
        };
        ASSERT_EQ(EnumerateKVDevicesEx(collectEx, 0x01), 0x01) << path;
        EXPECT_EQ(foundLocations.back(), "Failed Port Index") << path;
        EXPECT_EQ(state().slots[0].portIndex, -1) << path;
    }
}

TEST_F(Discovery, SerialSeriesAndProductRanges) {
    struct Case {
        bool lyra;
        uint16_t product;
        bool found;
        uint8_t series;
    };
    // The cases sit on both sides of the limits: 2999 is taken as a standard product and 3000 is
    // not, while 5999 is refused for the Lyra series.
    const Case cases[] = {{true, 6500, true, kv::kSeriesLyra},
                          {false, 2999, true, kv::kSeriesStandard},
                          {false, 3000, false, 0},
                          {true, 5999, false, 0}};
    for (const auto& c : cases) {
        SetUp();
        // A controller per case keeps the 0xFF answer of a Lyra case from reaching the next one.
        ScriptedController serial{ScriptedController::Unscripted::Reject};
        io->serialPorts = std::vector<std::string>{"/dev/ttyUSB7"};
        io->openable = {"/dev/ttyUSB7"};
        serial.attachSerial(*io);
        serial.baudRate = 19200;
        // The two series send the number in opposite byte order: 6500 = 0x1964 goes out as 0x19,
        // 0x64, and 2999 = 0x0BB7 as 0xB7, 0x0B.
        const Reply id = c.lyra ? Reply{uint8_t(c.product >> 8), uint8_t(c.product), 0, 1}
                                : Reply{uint8_t(c.product), uint8_t(c.product >> 8), 1, 0};
        serial.on({0xEE, 0, 0, 0, 0}, id);
        if (c.lyra) serial.on({0xFF, 0, 0, 0, 0}, {0, 0, 0, 0});
        // The return value is 1 even when no product qualifies; it tells that the port list could
        // be read, not that a device was found.
        ASSERT_EQ(EnumerateRSDevices(collect), 1);
        EXPECT_EQ(foundPaths.size(), c.found ? 1u : 0u) << c.product;
        if (!c.found) continue;
        const auto* slot = &state().slots[0];
        EXPECT_EQ(slot->seriesFlags, c.series);
        EXPECT_EQ(slot->baudRate, 19200);
        EXPECT_EQ(slot->portIndex, 7);
        // The rates were tried in order up to the one that answered.
        std::vector<uint32_t> rates;
        for (const auto& call : io->named("setState")) rates.push_back(call.code);
        // The controller runs at 19200, third in the order, so two rates fail first and none is
        // tried after it.
        EXPECT_EQ(rates, (std::vector<uint32_t>{38400, 115200, 19200}));
    }
}

TEST_F(Discovery, SerialPortListIsCutAtSixteen) {
    std::vector<std::string> ports;
    for (int i = 0; i < 20; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
    io->serialPorts = ports;
    // Numbering starts at 0, so ttyUSB15 is the sixteenth and last port tried. None of them can be
    // opened, yet the call returns 1.
    EXPECT_EQ(EnumerateRSDevices(collect), 1);
    EXPECT_EQ(io->named("openSerial:/dev/ttyUSB15").size(), 1u);
    EXPECT_TRUE(io->named("openSerial:/dev/ttyUSB16").empty());
    // No list at all, as opposed to a list without devices, is the case that returns 0.
    io->serialPorts = std::nullopt;
    EXPECT_EQ(EnumerateRSDevices(collect), 0);
}

TEST_F(Discovery, ComNumbers) {
    EXPECT_EQ(kv::discovery::comNumber("COM12"), 12);
    EXPECT_EQ(kv::discovery::comNumber("COM7"), 7);
    EXPECT_EQ(kv::discovery::comNumber("/dev/ttyUSB3"), 3);
    // At most the last two digits count, so 123 gives 23; a name that ends without a digit gives
    // -1.
    EXPECT_EQ(kv::discovery::comNumber("/dev/ttyS123"), 23);
    EXPECT_EQ(kv::discovery::comNumber("/dev/ttyX"), -1);
}

TEST_F(Discovery, FullSlotTableRefusesAndClosesTheNewDevice) {
    // A slot counts as taken by its handle alone, so no other field needs filling.
    for (int i = 0; i < kv::kSlotCount; ++i) state().slots[i].handle = 1000 + i;
    io->hidList = [this] { return std::vector{hid("/dev/hidraw0", 0x3500)}; };
    ctl.attach(*io);
    ctl.on({0xEE, 0, 0, 0, 0}, {0xAC, 0x0D, 1, 0});
    KVHandle h = KV_NO_DEVICE;
    char model[20];
    int port;
    EXPECT_EQ(FindHidDevice(&h, model, &port), 0);
    EXPECT_EQ(h, KV_NO_DEVICE);
    // The device had to be opened to be identified. With no slot to own it, it must be closed
    // again, or its handle would stay open with nobody to release it.
    EXPECT_EQ(io->named("close").size(), 1u);
}

TEST_F(Discovery, LongLocationIsCutToNineteenCharacters) {
    io->hidList = [this] {
        return std::vector{hid("/dev/hidraw0", 0x3500, "Acme", "3-1.2.3.4.5.6.7.8.9.10.11")};
    };
    ctl.attach(*io);
    ctl.on({0xEE, 0, 0, 0, 0}, {0xAC, 0x0D, 1, 0});
    ASSERT_EQ(EnumerateHidDevicesEx(collectEx), 1);
    // The full text has 25 characters; the cut after 19 drops ".10.11".
    EXPECT_EQ(foundLocations.at(0), "3-1.2.3.4.5.6.7.8.9");
}

TEST_F(Discovery, OpenAndCloseByPath) {
    KVHandle h = 55;
    EXPECT_EQ(OpenDevice("/dev/nothing", &h), 0);
    EXPECT_TRUE(io->calls.empty());
    // This is the state a slot has when its device is known but not open: path and type without a
    // handle. OpenDevice goes by the path, so a path found in no slot fails above without any
    // back-end call.
    auto& slot = state().slots[3];
    slot.devicePath = "/dev/hidraw9";
    slot.deviceType = kv::kDeviceHid;
    io->openable = {"/dev/hidraw9"};
    ASSERT_EQ(OpenDevice("/dev/hidraw9", &h), 1);
    EXPECT_EQ(slot.handle, h);
    EXPECT_EQ(CloseDevice(h), 1);
    // Closing clears the handle in the slot, and the number the caller still holds then matches
    // nothing.
    EXPECT_EQ(slot.handle, KV_NO_DEVICE);
    // A closed handle is no longer selectable.
    uint8_t cmd[5] = {0xEE, 0, 0, 0, 0};
    io->calls.clear();
    EXPECT_EQ(SendCmd(h, cmd, cmd), 0);
    EXPECT_TRUE(io->calls.empty());
}

// A find or enumeration that finds nothing of its kind leaves the device the caller holds
// reachable over its own transport.
TEST_F(Discovery, HeldDeviceKeepsItsTransportAfterAFruitlessSearch) {
    struct Case {
        int heldType;
        const char* transport;  // the call the held device's exchange starts with
        std::function<void()> search;
    };
    KVHandle h;
    char model[20];
    int port;
    // Each search is of another kind than the held device, and after SetUp nothing is listed or
    // openable, so it comes back empty. What must survive is the held device's type, since that
    // decides which transport SendCmd uses.
    const Case cases[] = {
        {kv::kDeviceSerial, "serialWrite", [&] { FindHidDevice(&h, model, &port); }},
        {kv::kDeviceSerial, "serialWrite", [&] { EnumerateHidDevicesEx(collectEx); }},
        {kv::kDeviceSerial, "serialWrite", [&] { EnumerateKVDevices(collect, 0x0F); }},
        {kv::kDeviceHid, "setFeature", [&] { FindKVDevice(&h, model, &port); }},
        {kv::kDeviceHid, "setFeature", [&] { FindRSDevice(3, 38400, &h, model); }},
        {kv::kDeviceHid, "setFeature", [&] { EnumerateRSDevices(collect); }},
        {kv::kDeviceDriverUsb, "request", [&] { FindVegaDevice(3, 19200, &h, model); }},
        {kv::kDeviceDriverUsb, "request", [&] { EnumerateVegaDevices(collect); }},
    };
    for (const auto& c : cases) {
        SetUp();
        auto& slot = state().slots[2];
        slot.handle = 42;
        slot.deviceType = c.heldType;
        // The device has to be current before the search starts, because the search works on that
        // same shared state.
        ASSERT_TRUE(kv::selectDevice(42));
        c.search();
        io->calls.clear();
        uint8_t cmd[5] = {0xEE, 0, 0, 0, 0};
        // No answer is scripted, so the result is ignored; what counts is the call the exchange
        // begins with.
        SendCmd(42, cmd, cmd);
        std::string used;
        // Other back-end calls may come first, so the loop stops at the first of the three that
        // carry a command.
        for (const auto& call : io->calls) {
            if (call.what == "setFeature" || call.what == "request" || call.what == "serialWrite") {
                used = call.what;
                break;
            }
        }
        EXPECT_EQ(used, c.transport) << c.heldType;
    }
}

std::vector<uint8_t> notice(const std::string& name, uint32_t type = 5) {
    // Layout of a notice: total size in bytes 0 to 3, type in bytes 4 to 7, and from byte 28 the
    // name with its terminating zero. The vector starts zeroed, so the bytes between stay 0.
    std::vector<uint8_t> h(28 + name.size() + 1);
    const uint32_t size = static_cast<uint32_t>(h.size());
    std::memcpy(h.data(), &size, 4);
    std::memcpy(h.data() + 4, &type, 4);
    std::memcpy(h.data() + 28, name.c_str(), name.size() + 1);
    return h;
}

std::vector<uint8_t> wideNotice(const std::string& name) {
    std::vector<uint8_t> h(28 + 2 * (name.size() + 1));
    const uint32_t size = static_cast<uint32_t>(h.size()), type = 5;
    std::memcpy(h.data(), &size, 4);
    std::memcpy(h.data() + 4, &type, 4);
    // Two bytes per character, low byte first. The high bytes and the two-byte terminator are the
    // zeros the vector began with, so this fits plain ASCII names.
    for (size_t i = 0; i < name.size(); ++i) h[28 + 2 * i] = static_cast<uint8_t>(name[i]);
    return h;
}

TEST(DeviceChange, Classification) {
    struct Case {
        int event;
        std::vector<uint8_t> header;
        int expected;
    };
    // An accepted name gives 1 for event 0x8000 and 0 for 0x8004. Everything else gives -1:
    // another event or type, a foreign vendor, product 3700, or an accepted product whose name
    // carries &col01. Letter case does not matter, and a name in two-byte characters is recognised
    // as well.
    const Case cases[] = {
        {0x8000, notice("/dev/hidraw3#VID_2C9A&PID_3500"), 1},
        {0x8004, notice("/dev/hidraw3#vid_2c9a&pid_3500"), 0},
        {0x8004, notice("\\\\?\\hid#vid_2c9a&pid_3500&col01#x"), -1},
        {0x8000, notice("/dev/hidraw3#vid_2c9a&pid_3700"), -1},
        {0x8000, notice("/dev/hidraw3#vid_1234&pid_3500"), -1},
        {0x8000, notice("/dev/hidraw3#vid_2c9a&pid_6001"), 1},
        {0x8000, notice("/dev/hidraw3#vid_2c9a&pid_3500", 3), -1},
        {0x0007, notice("/dev/hidraw3#vid_2c9a&pid_3500"), -1},
        {0x8000, wideNotice("\\\\?\\HID#VID_2C9A&PID_3591#1"), 1},
    };
    for (const auto& c : cases) {
        // The start value 5 is none of the possible results, so a call that left out unwritten
        // would show.
        int out = 5;
        EXPECT_EQ(KVDeviceChange(c.event, c.header.data(), &out), 1);
        EXPECT_EQ(out, c.expected) << (const char*)(c.header.data() + 28);
    }
    int out = 5;
    // A missing header is no error: the call still returns 1 and reports -1.
    EXPECT_EQ(KVDeviceChange(0x8000, nullptr, &out), 1);
    EXPECT_EQ(out, -1);
}

}  // namespace
