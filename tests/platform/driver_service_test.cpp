/*
 * Checks how values of the driver's service settings are looked up by section and name in an
 * INI-style file. The first two tests go through the system backend, which finds the file by an
 * environment variable, and the last one feeds text straight to findIniValue. A value that cannot
 * be found is an empty optional, never an error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver_device.h"
#include "kvplatform/backend.h"
#include "test_support.h"

namespace kv::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kService =
    "; the driver's service settings\n"
    "[Parameters]\n"
    "0 = \\\\?\\usb#vid_2c9a&pid_3500#6&1a2b3c&0&4#{4d1e55b2}\n"
    "12=\"quoted value\"\n"
    "\n"
    "[ENUM]\n"
    "0=USB\\VID_2C9A&PID_3500\\6&1a2b3c&0&4\n"
    "[Other]\n"
    "5=elsewhere\n";

TEST(DriverServiceTest, ValuesBySectionAndName) {
    TempDir dir;
    const std::string file = dir.file("kvhidusb.conf");
    std::ofstream(file) << kService;
    ScopedEnv env{"KV_DRIVER_SERVICE_FILE", file};
    auto backend = makeSystemBackend();

    struct Case {
        const char* key;
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"Parameters", "0", "\\\\?\\usb#vid_2c9a&pid_3500#6&1a2b3c&0&4#{4d1e55b2}"},
        {"parameters", "0", "\\\\?\\usb#vid_2c9a&pid_3500#6&1a2b3c&0&4#{4d1e55b2}"},
        {"Enum", "0", "USB\\VID_2C9A&PID_3500\\6&1a2b3c&0&4"},
        {"Parameters", "12", "quoted value"},
        {"Parameters", "1", std::nullopt},
        {"Enum", "5", std::nullopt},
        {"Other", "5", "elsewhere"},
    };
    // The section name is matched without regard to case, so Enum finds [ENUM]. Spaces around the
    // equals sign and enclosing quotes are not part of the value. Name 5 exists only in [Other],
    // so asking for it in Enum gives nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + c.name);
        EXPECT_EQ(backend->driverServiceValue(c.key, c.name), c.value);
    }
}

TEST(DriverServiceTest, MissingFileHasNoValues) {
    TempDir dir;
    ScopedEnv env{"KV_DRIVER_SERVICE_FILE", dir.file("absent.conf")};
    EXPECT_EQ(makeSystemBackend()->driverServiceValue("Parameters", "0"), std::nullopt);
}

TEST(DriverServiceTest, KeysOutsideAnySectionAndBrokenLinesAreIgnored) {
    // Three lines must not win: the one before any section, the one after a header without its
    // closing bracket, and the one without an equals sign.
    std::istringstream in("0=top\n[Parameters\n0=broken header\n[Parameters]\nnoequals\n0=ok\n");
    EXPECT_EQ(findIniValue(in, "Parameters", "0"), "ok");
}

}  // namespace
}  // namespace kv::platform
