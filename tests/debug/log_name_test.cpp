// The file name of a Touch and Halt log: folder, version text up to its boot part, time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "debug/device_log.h"
#include "debug/log_file.h"

namespace kv::debug {
namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(TouchAndHaltLogName, FolderVersionAndTimeWithUnderscores) {
    const struct {
        const char* version;
        const char* expected;
    } cases[] = {
        // Cut just before the character that precedes "Boot".
        {"KV3500.1.2.345   Boot : 1.5 ",
         "/logs/KV3500.1.2.345  2026_03_04_05_06_07_Touch and Halt.csv"},
        {"KV3500.1.2.345", "/logs/KV3500.1.2.3452026_03_04_05_06_07_Touch and Halt.csv"},
        {"Boot", "/logs/2026_03_04_05_06_07_Touch and Halt.csv"},
        // A version text never leads out of the folder.
        {"../../etc/x Boot", "/logs/.._.._etc_x2026_03_04_05_06_07_Touch and Halt.csv"},
        {"..", "/logs/_2026_03_04_05_06_07_Touch and Halt.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceLog::touchAndHaltPath("/logs", c.version, at(2026, 3, 4, 5, 6, 7)),
                  c.expected)
            << c.version;
}

TEST(LogFile, OpensARegularFileButNeverALinkOrAFifo) {
    char pattern[] = "/tmp/kvlog-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    LogFile log;
    ASSERT_TRUE(log.open(dir + "/device.csv"));
    log.print("%s,", "first");
    log.close();
    std::filesystem::create_symlink(dir + "/device.csv", dir + "/link.csv");
    EXPECT_FALSE(log.open(dir + "/link.csv"));
    ASSERT_EQ(::mkfifo((dir + "/fifo.csv").c_str(), 0600), 0);
    EXPECT_FALSE(log.open(dir + "/fifo.csv"));  // at once: no reader needed
    std::ifstream in(dir + "/device.csv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first,");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv::debug
