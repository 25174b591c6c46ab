// Replies of the controller model, byte for byte.
#include <gtest/gtest.h>

#include "kvsim/states.h"
#include "kvsim/touch.h"
#include "kvsim/virtual_clock.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

using test::ask;
using test::config;

// Checks the controller model by handing it five-byte commands and comparing the five bytes it
// gives back. Table-driven cases cover single commands: each builds a new controller from
// configuration text and a link, sends one command and compares one reply. The separate tests
// further down cover what depends on earlier commands or on time, such as routing, resets, item
// writes, handlers and touches. They keep one controller for the whole test, so the order of their
// commands is part of what is checked.
struct Case {
    const char* name;
    const char* config;
    Link link;
    Bytes5 command;
    std::optional<Bytes5> reply;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure; without
// it the parameter would be shown as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ReplyTable : public ::testing::TestWithParam<Case> {};

TEST_P(ReplyTable, AnswersByteExact) {
    const Case& c = GetParam();
    // A new controller per case keeps switches and registers from leaking between rows. Text that
    // does not parse gives the default configuration, so a mistyped row is compared with a default
    // controller.
    Controller device(config(c.config), c.link);
    // Both sides are optionals: a missing reply fails as a plain mismatch and nothing empty is
    // dereferenced.
    EXPECT_EQ(ask(device, c.command), c.reply);
}

constexpr Link kHid = Link::Hid;
constexpr Link kSerial = Link::Serial;

// Numbers travel low byte first: AC 0D is 0x0DAC, product 3500, and 59 01 is build 345. A rejected
// command comes back with 0xAA in place of its opcode and its four arguments unchanged. An item
// write above its limit differs: it keeps 0xF6 and puts 0xFF in the last byte, as with 11 against
// a limit of 10. Panel sizes are decimal digits with flags in the last nibble, so 7.5 with X and W
// gives 07 59: 7, then 5, then 8 + 1. A cover with a single thickness has 0xFF as its second one.
INSTANTIATE_TEST_SUITE_P(
    Standard, ReplyTable,
    ::testing::Values(
        Case{"identify", "", kHid, {0xEE, 0, 0, 0, 0}, Bytes5{0xEE, 0xAC, 0x0D, 0x01, 0x00}},
        Case{"identify_serial_product",
             "",
             kSerial,
             {0xEE, 0, 0, 0, 0},
             Bytes5{0xEE, 0x34, 0x08, 0x01, 0x00}},
        Case{"identify_letter",
             "letter = 1\nmajor = 3",
             kHid,
             {0xEE, 0, 0, 0, 0},
             Bytes5{0xEE, 0xAC, 0x0D, 0x03, 0x01}},
        Case{"version_info", "", kHid, {0xED, 0, 0, 0, 0}, Bytes5{0xED, 0x02, 0x00, 0x59, 0x01}},
        Case{"version_variant",
             "variant = 7",
             kHid,
             {0xED, 0, 0, 0, 0},
             Bytes5{0xED, 0x02, 0x07, 0x59, 0x01}},
        Case{"version_detail", "", kHid, {0xEB, 0, 0, 0, 0}, Bytes5{0xEB, 0x02, 0x00, 0x07, 0x00}},
        Case{"boot_marker",
             "boot = on\nboot_minor = 7",
             kHid,
             {0xED, 0, 0, 0, 0},
             Bytes5{0xED, 0x07, 0x00, 0x55, 0xAA}},
        Case{"boot_identify_gives_boot_version",
             "boot = on\nboot_major = 4",
             kHid,
             {0xEE, 0, 0, 0, 0},
             Bytes5{0xEE, 0xAC, 0x0D, 0x04, 0x00}},
        Case{"configuration",
             "config_r2 = 0xC0\nconfig_code = 3",
             kHid,
             {0xEF, 0, 0, 0, 0},
             Bytes5{0xEF, 0x02, 0xC0, 0x30, 0x00}},
        Case{"configuration_new_boot",
             "slaves = 3\nnew_boot_pending = on",
             kHid,
             {0xEF, 0, 0, 0, 0},
             Bytes5{0xEF, 0x04, 0x00, 0x00, 0xAA}},
        Case{"state_register_usb",
             "",
             kHid,
             {0xE0, 0, 0xF0, 0, 0},
             Bytes5{0xE0, 0x00, 0x00, 0x00, 0x03}},
        Case{"state_register_serial",
             "",
             kSerial,
             {0xE0, 0, 0xF0, 0, 0},
             Bytes5{0xE0, 0x00, 0x00, 0x10, 0x03}},
        Case{"state_register_scanning_off",
             "scanning = off",
             kHid,
             {0xE0, 0, 0xF0, 0, 0},
             Bytes5{0xE0, 0x00, 0x00, 0x00, 0x02}},
        Case{"features_low", "", kHid, {0xE0, 0, 0xF4, 0, 0}, Bytes5{0xE0, 0x82, 0, 0, 0}},
        Case{"features_high", "", kHid, {0xE0, 0, 0xFC, 0, 0}, Bytes5{0xE0, 0x10, 0, 0, 0}},
        Case{"features_configured",
             "features = 1 2 3 4 5 6 7 8",
             kHid,
             {0xE0, 0, 0xFC, 0, 0},
             Bytes5{0xE0, 5, 6, 7, 8}},
        Case{"parameter_crc",
             "parameter_crc = 0xBEEF",
             kHid,
             {0xE0, 0, 0xFA, 0, 0},
             Bytes5{0xE0, 0xEF, 0xBE, 0, 0}},
        Case{"panel_code", "panel_code = 9", kHid, {0xE0, 0, 0x3A, 0, 0}, Bytes5{0xE0, 0, 0, 0, 9}},
        Case{"cover_code", "cover_code = 4", kHid, {0xE0, 0, 0x3B, 0, 0}, Bytes5{0xE0, 0, 0, 0, 4}},
        Case{"monitor_id",
             "monitor_id = 0x21",
             kHid,
             {0xE0, 0, 0x49, 0, 0},
             Bytes5{0xE0, 0, 0, 0, 0x21}},
        Case{"generic_register",
             "reg.0x40 = 0 0 0 0xC0",
             kHid,
             {0xE0, 0, 0x40, 0, 0},
             Bytes5{0xE0, 0, 0, 0, 0xC0}},
        Case{"boot_interface_register",
             "",
             kSerial,
             {0xE0, 0, 0x00, 0, 0},
             Bytes5{0xE0, 0, 0, 0, 0x10}},
        Case{"state_words_page0",
             "state_words = 0x1111 0x2222 0x3333 0x4444",
             kHid,
             {0xE0, 0, 0xFF, 0, 0},
             Bytes5{0xE0, 0x22, 0x22, 0x11, 0x11}},
        Case{"state_words_page1",
             "state_words = 0x1111 0x2222 0x3333 0x4444",
             kHid,
             {0xE0, 0, 0xFF, 0, 1},
             Bytes5{0xE0, 0x44, 0x44, 0x33, 0x33}},
        Case{"other_bank_rejected", "", kHid, {0xE0, 1, 0x40, 0, 0}, Bytes5{0xAA, 1, 0x40, 0, 0}},
        Case{"read_only_register_rejected",
             "",
             kHid,
             {0xE1, 0, 0xF4, 0, 1},
             Bytes5{0xAA, 0, 0xF4, 0, 1}},
        Case{"panel_table_part0", "", kHid, {0xE3, 1, 1, 0, 0}, Bytes5{0xE3, 'P', 'N', 'L', '1'}},
        Case{"panel_table_part1", "", kHid, {0xE3, 1, 1, 0, 1}, Bytes5{0xE3, '5', '6', 'F', 'W'}},
        Case{"panel_table_part2", "", kHid, {0xE3, 1, 1, 0, 2}, Bytes5{0xE3, 0x15, 0x61, 0, 0}},
        Case{"panel_table_short_name",
             "panel.7 = ABC 7.5 X",
             kHid,
             {0xE3, 1, 7, 0, 0},
             Bytes5{0xE3, 'A', 'B', 'C', 0}},
        Case{"panel_table_flags",
             "panel.7 = ABC 7.5 X W",
             kHid,
             {0xE3, 1, 7, 0, 2},
             Bytes5{0xE3, 0x07, 0x59, 0, 0}},
        Case{"panel_table_unknown_code", "", kHid, {0xE3, 1, 2, 0, 0}, Bytes5{0xAA, 1, 2, 0, 0}},
        Case{"cover_table", "", kHid, {0xE3, 2, 1, 0, 0}, Bytes5{0xE3, 0x11, 0xFF, 'G', 0}},
        Case{"cover_table_range",
             "cover.3 = 1.1~1.8 pmma x",
             kHid,
             {0xE3, 2, 3, 0, 0},
             Bytes5{0xE3, 0x11, 0x18, 'P', 1}},
        Case{"cover_table_film",
             "cover.3 = 0.5 film",
             kHid,
             {0xE3, 2, 3, 0, 0},
             Bytes5{0xE3, 0x05, 0xFF, 'A', 0}},
        Case{"buffer_size",
             "buffer_size = 300",
             kHid,
             {0xD3, 0, 0, 0, 1},
             Bytes5{0xD3, 0x2C, 0x01, 0, 0}},
        Case{"new_boot_first",
             "new_boot_wait_ms = 120",
             kHid,
             {0xD4, 0, 0, 0, 0},
             Bytes5{0xD4, 0, 0, 0, 120}},
        Case{"scan_off", "", kHid, {0xF0, 0, 0, 0, 0}, Bytes5{0xF0, 0, 0, 0, 0}},
        Case{"switch_what_unknown", "", kHid, {0xF1, 0, 0, 0, 2}, Bytes5{0xAA, 0, 0, 0, 2}},
        Case{"reset_echo", "", kHid, {0xFE, 0, 0, 0, 0}, Bytes5{0xFE, 0, 0, 0, 0}},
        Case{"lyra_presence_rejected", "", kSerial, {0xFF, 0, 0, 0, 0}, Bytes5{0xAA, 0, 0, 0, 0}},
        Case{"unknown_opcode", "", kHid, {0x77, 1, 2, 3, 4}, Bytes5{0xAA, 1, 2, 3, 4}},
        Case{"route_to_missing_slave", "", kHid, {0xF4, 0, 1, 0, 1}, Bytes5{0xAA, 0, 1, 0, 1}},
        Case{"route_to_slave",
             "slave1.buffer_size = 32",
             kHid,
             {0xF4, 0, 0, 0, 1},
             Bytes5{0xF4, 32, 0, 0, 1}},
        Case{"item_group_mask", "", kHid, {0xF6, 0, 0, 0, 0}, Bytes5{0xF6, 0, 0, 0xFF, 0x7F}},
        Case{"item_interface_flags_serial",
             "",
             kSerial,
             {0xF6, 1, 1, 0, 0},
             Bytes5{0xF6, 1, 1, 0x03, 0x01}},
        Case{"item_unknown", "", kHid, {0xF6, 5, 3, 0, 0}, Bytes5{0xF6, 0xFF, 0xFF, 0, 0}},
        Case{"item_configured",
             "item.3.1 = 7 9",
             kHid,
             {0xF6, 3, 1, 0, 0},
             Bytes5{0xF6, 3, 1, 7, 9}},
        Case{"item_write_above_limit",
             "item.3.16 = 10 1",
             kHid,
             {0xF6, 3, 0x80, 0, 11},
             Bytes5{0xF6, 3, 0x80, 0, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

// This series sends numbers high byte first: 17 70 is 0x1770, product 6000, and build 345 arrives
// as 01 59. Boot details are asked with 0xE7, while 0xEB, which the standard series answers, is
// rejected here. The monitor id sits in the high byte of register 0x7C, hence 5, 0 in the reply.
// Case names such as "identify" may recur because the instantiation prefix keeps the test names
// apart; within one table they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Lyra, ReplyTable,
    ::testing::Values(
        Case{"identify", "series = lyra", kHid, {0xEE, 0, 0, 0, 0}, Bytes5{0xEE, 0x17, 0x70, 0, 1}},
        Case{"version_info",
             "series = lyra",
             kHid,
             {0xED, 0, 0, 0, 0},
             Bytes5{0xED, 0, 0x02, 0x01, 0x59}},
        Case{"boot_marker",
             "series = lyra\nboot = on",
             kHid,
             {0xED, 0, 0, 0, 0},
             Bytes5{0xED, 0, 0x07, 0x55, 0xAA}},
        Case{"version_detail_e7",
             "series = lyra",
             kHid,
             {0xE7, 0, 0, 0, 0},
             Bytes5{0xE7, 0x02, 0x00, 0x07, 0x00}},
        Case{"version_detail_eb_rejected",
             "series = lyra",
             kHid,
             {0xEB, 0, 0, 0, 0},
             Bytes5{0xAA, 0, 0, 0, 0}},
        Case{"presence", "series = lyra", kSerial, {0xFF, 0, 0, 0, 0}, Bytes5{0xFF, 0, 0, 0, 0}},
        Case{"monitor_read",
             "series = lyra\nmonitor_id = 5",
             kHid,
             {0xF3, 0, 0x7C, 0, 0},
             Bytes5{0xF3, 0, 0x7C, 5, 0}},
        Case{"configuration_after_write",
             "series = lyra",
             kHid,
             {0xEF, 0, 0, 0, 0},
             Bytes5{0xEF, 1, 0, 0, 0}},
        Case{"standard_registers_rejected",
             "series = lyra",
             kHid,
             {0xE0, 0, 0xF0, 0, 0},
             Bytes5{0xAA, 0, 0xF0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Identification uses 0xF2 here, the opcode that writes a register in the Lyra series, so what an
// opcode means depends on the configured series. Major, minor and build fill the last three bytes
// directly, one byte each.
INSTANTIATE_TEST_SUITE_P(
    Vega, ReplyTable,
    ::testing::Values(
        Case{"identify",
             "series = vega\nmajor = 2\nminor = 3\nbuild = 0x47",
             kSerial,
             {0xF2, 0, 0, 0, 0},
             Bytes5{0xF2, 0xD9, 2, 3, 0x47}},
        Case{"standard_identify_rejected",
             "series = vega",
             kSerial,
             {0xEE, 0, 0, 0, 0},
             Bytes5{0xAA, 0, 0, 0, 0}},
        Case{"scan_on", "series = vega", kSerial, {0xF1, 0, 0, 0, 0}, Bytes5{0xF1, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Slave indexes in the command count from 0 while configuration keys count from 1, so index 1
// reaches slave2.
TEST(Routing, SlaveAnswersWithBit15UntilRoutedBack) {
    Controller device(config("slaves = 2\nslave2.product = 3600\nslave2.minor = 9"));
    // The second byte of the reply is the slave's buffer size, 64 here because the configuration
    // sets none.
    EXPECT_EQ(ask(device, {0xF4, 0, 1, 0, 1}), (Bytes5{0xF4, 64, 0, 0, 1}));
    // Product 3600 is 0x0E10; with bit 15 set it becomes 0x8E10, sent as 10 8E. The bit tells a
    // slave's answer from the master's.
    EXPECT_EQ(ask(device, {0xEE, 0, 0xF1, 0, 0}), (Bytes5{0xEE, 0x10, 0x8E, 0x01, 0x00}));
    EXPECT_EQ(ask(device, {0xED, 0, 0xF1, 0, 0}), (Bytes5{0xED, 0x09, 0x00, 0x59, 0x01}));
    // F4 reaches the master even while routed.
    EXPECT_EQ(ask(device, {0xF4, 0, 0, 0, 0}), (Bytes5{0xF4, 0, 0, 0, 0}));
    // With the route closed the master answers again, product 3500 without bit 15.
    EXPECT_EQ(ask(device, {0xEE, 0, 0, 0, 0}), (Bytes5{0xEE, 0xAC, 0x0D, 0x01, 0x00}));
}

TEST(Routing, SlaveHasItsOwnScanState) {
    Controller device;
    // From here until the route is closed, the switch and the register read both act on the slave.
    ask(device, {0xF4, 0, 0, 0, 1});
    ask(device, {0xF0, 0, 0, 0, 0});
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x02}));
    ask(device, {0xF4, 0, 0, 0, 0});
    // The master still has both bits set, so the 0xF0 sent while routed did not touch it.
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x03}));
}

// With direct slaves the third command byte picks the slave, 0xF0 being the first. The minor 4 and
// boot minor 8 set for slave1 show that its own values come back, although no 0xF4 was sent.
TEST(Routing, DirectSlavesAnswerSelectorsWithoutRouting) {
    Controller device(config("direct_slaves = on\nslave1.boot_minor = 8\nslave1.minor = 4"));
    EXPECT_EQ(ask(device, {0xEE, 0, 0xF0, 0, 0}), (Bytes5{0xEE, 0x55, 0xAA, 0x01, 0x00}));
    EXPECT_EQ(ask(device, {0xEB, 0, 0xF0, 0, 0}), (Bytes5{0xEB, 0x02, 0x00, 0x08, 0x00}));
    EXPECT_EQ(ask(device, {0xED, 0, 0xF0, 0, 0}), (Bytes5{0xED, 0x04, 0x00, 0x59, 0x01}));
    // A zero selector still means the master.
    EXPECT_EQ(ask(device, {0xEE, 0, 0, 0, 0}), (Bytes5{0xEE, 0xAC, 0x0D, 0x01, 0x00}));
}

// The last byte of a 0xF0 or 0xF1 command picks the switch, 0 for scanning and 1 for data reports;
// 0xF0 turns it off and 0xF1 on. In the state register scanning is bit 0 and data reports bit 1,
// so the value goes 3, 1, 0, 2 and each switch leaves the other's bit alone.
TEST(Switches, DataReportAndScanningShowInStateRegister) {
    Controller device;
    ask(device, {0xF0, 0, 0, 0, 1});
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x01}));
    ask(device, {0xF0, 0, 0, 0, 0});
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x00}));
    ask(device, {0xF1, 0, 0, 0, 1});
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x02}));
}

TEST(Registers, WriteThenRead) {
    Controller device;
    EXPECT_EQ(ask(device, {0xE1, 0, 0x49, 0, 0x33}), (Bytes5{0xE1, 0, 0x49, 0, 0x33}));
    EXPECT_EQ(ask(device, {0xE0, 0, 0x49, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x33}));
    // Register 0x49 is where the monitor id lives, so a write by command shows through this helper
    // too.
    EXPECT_EQ(monitorId(device), 0x33);
    // The write marks the controller as having state to save.
    EXPECT_TRUE(device.dirty());
}

TEST(Lyra, RegisterWriteThenRead) {
    Controller device(config("series = lyra"));
    EXPECT_EQ(ask(device, {0xF2, 0, 0x7C, 0x12, 0x34}), (Bytes5{0xF2, 0, 0x7C, 0x12, 0x34}));
    EXPECT_EQ(ask(device, {0xF3, 0, 0x7C, 0, 0}), (Bytes5{0xF3, 0, 0x7C, 0x12, 0x34}));
    // The id is the high byte alone: 0x12 out of 0x12, 0x34.
    EXPECT_EQ(monitorId(device), 0x12);
}

TEST(Items, WordAndByteWrites) {
    // Turning off lock_required lets the writes below go through without first opening an update.
    // For item 2.18 the first number is the limit, 50, and the second the current value, 3.
    Controller device(config("item.8.16 = 0x34 0x12\nitem.2.18 = 50 3\nparam.lock_required = 0"));
    // Writes address an item by 0x80 plus its offset from 16, so 0x80 is item 16 and 0x82 is item
    // 18. This one is a word item: both bytes are replaced.
    EXPECT_EQ(ask(device, {0xF6, 8, 0x80, 0x78, 0x56}), (Bytes5{0xF6, 8, 0x80, 0, 0}));
    EXPECT_EQ(ask(device, {0xF6, 8, 16, 0, 0}), (Bytes5{0xF6, 8, 16, 0x78, 0x56}));
    EXPECT_EQ(ask(device, {0xF6, 2, 0x82, 0, 40}), (Bytes5{0xF6, 2, 0x82, 0, 0}));
    // A byte item takes only the last command byte: the limit 50 stays and the value goes from 3
    // to 40.
    EXPECT_EQ(ask(device, {0xF6, 2, 18, 0, 0}), (Bytes5{0xF6, 2, 18, 50, 40}));
    // The panel code item follows the panel register.
    EXPECT_EQ(ask(device, {0xF6, 2, 16, 0, 0}), (Bytes5{0xF6, 2, 16, 0xFF, 1}));
}

// The switch takes two 0xD4 commands. The second is the reply to the first with 0xAA put in its
// third byte, and the controller echoes it unchanged.
TEST(NewBoot, SecondCommandSwitchesToTheNewBootLoader) {
    Controller device(config("new_boot_pending = on\nnew_boot_minor = 9"));
    auto first = ask(device, {0xD4, 0, 0, 0, 0});
    // Stops the test here if there was no reply, since the next line dereferences it.
    ASSERT_TRUE(first);
    Bytes5 second = *first;
    second[2] = 0xAA;
    EXPECT_EQ(ask(device, second), second);
    // The last byte is 0 now; while a new boot loader is pending it reads 0xAA. The boot minor
    // then changes to the configured 9.
    EXPECT_EQ(ask(device, {0xEF, 0, 0, 0, 0}), (Bytes5{0xEF, 2, 0, 0, 0}));
    EXPECT_EQ(ask(device, {0xEB, 0, 0, 0, 0}), (Bytes5{0xEB, 2, 0, 9, 0}));
}

// Scanning is turned off and a route opened first, so that a restart has something visible to
// undo. The route is still there after one reset and gone after the second, and the state register
// is back to its power-up value.
TEST(Reset, TwoResetsRestartTheController) {
    Controller device(Config{}, Link::Serial);
    ask(device, {0xF0, 0, 0, 0, 0});
    ask(device, {0xF4, 0, 0, 0, 1});
    ask(device, {0xFE, 0, 0, 0, 0});
    EXPECT_EQ(device.routed(), 1);  // one reset alone does nothing
    ask(device, {0xFE, 0, 0, 0, 0});
    EXPECT_EQ(device.routed(), 0);
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0x10, 0x03}));
    EXPECT_TRUE(device.present());  // a serial controller stays on its port
}

// The register read between the two resets breaks the pair, so the second 0xFE counts as a first
// one. Scanning therefore stays off and the register ends in 0x02, not 0x03.
TEST(Reset, AnotherCommandBetweenTheTwoStartsAnew) {
    Controller device(Config{}, Link::Serial);
    ask(device, {0xF0, 0, 0, 0, 0});
    ask(device, {0xFE, 0, 0, 0, 0});
    ask(device, {0xE0, 0, 0xF0, 0, 0});
    ask(device, {0xFE, 0, 0, 0, 0});
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0x10, 0x02}));
}

TEST(Reset, UsbControllerDisappearsAfterTheReplyWasRead) {
    VirtualClock clock;
    Controller device(config("reset_ms = 300"), Link::Hid, &clock);
    uint64_t generation = device.generation();
    ask(device, {0xFE, 0, 0, 0, 0});
    // Submitted without reading, unlike ask(), so that the controller's presence can be checked
    // before the reply is taken.
    device.submit({0xFE, 0, 0, 0, 0});
    EXPECT_TRUE(device.present());  // the reply is still to be fetched
    EXPECT_EQ(device.readReply(), (Bytes5{0xFE, 0, 0, 0, 0}));
    EXPECT_FALSE(device.present());
    // A changed generation lets code that holds an old connection notice that this is a new
    // arrival of the device.
    EXPECT_NE(device.generation(), generation);
    // The absence runs from the moment the reply was read, and no time has passed since. At 299 ms
    // the controller is still gone; at exactly 300 ms it is back.
    clock.advance(299);
    EXPECT_FALSE(device.present());
    clock.advance(1);
    EXPECT_TRUE(device.present());
}

// A host that does not fetch the reply cannot hold up the restart: by 60 ms the controller is gone
// anyway.
TEST(Reset, UnreadReplyStillEndsInADisappearance) {
    VirtualClock clock;
    Controller device(Config{}, Link::DriverUsb, &clock);
    ask(device, {0xFE, 0, 0, 0, 0});
    device.submit({0xFE, 0, 0, 0, 0});
    clock.advance(60);
    EXPECT_FALSE(device.present());
}

// A handler added for an opcode the model already answers is asked first. Returning pass() hands
// the command on to the built-in one, so a test can replace a single form of a command and leave
// the rest as it was.
TEST(Dispatch, LaterHandlersComeFirstAndMayPass) {
    Controller device;
    device.dispatch().on(0xEE, [](Request& r) {
        if (r.command[4] == 9) return Response::reply(0xEE, 9, 9, 9, 9);
        return Response::pass();
    });
    EXPECT_EQ(ask(device, {0xEE, 0, 0, 0, 9}), (Bytes5{0xEE, 9, 9, 9, 9}));
    EXPECT_EQ(ask(device, {0xEE, 0, 0, 0, 0}), (Bytes5{0xEE, 0xAC, 0x0D, 0x01, 0x00}));
}

// Silence is not rejection: an opcode with no handler gets an 0xAA reply, while this one leaves
// nothing to read.
TEST(Dispatch, SilentHandlerGivesNoReply) {
    Controller device;
    device.dispatch().on(0x42, [](Request&) { return Response::silent(); });
    EXPECT_EQ(ask(device, {0x42, 0, 0, 0, 0}), std::nullopt);
}

TEST(Bulk, StreamStopsAtTheNextCommand) {
    Controller device;
    device.dispatch().on(0xFA, [](Request& r) {
        // The stream is started while its own command is being handled and is still active
        // afterwards, so a command ends only a stream begun before it.
        r.device.bulk().start({1, 2, 3});
        return Response::reply(0xFA, 3, 0, 0, 0);
    });
    ask(device, {0xFA, 0, 0, 0, 0});
    EXPECT_TRUE(device.bulk().active());
    // Reading past the data pads with zeros: three bytes are there, four are asked for, and the
    // last comes back as 0.
    EXPECT_EQ(device.bulk().read(4), (std::vector<uint8_t>{1, 2, 3, 0}));
    ask(device, {0xEE, 0, 0, 0, 0});
    EXPECT_FALSE(device.bulk().active());
}

// Scanning is switched off before the unplugging. The register reads 0x03 afterwards because
// plugging in starts from the configured switches, not from the last ones used.
TEST(Plug, ReplugPowersTheControllerUp) {
    Controller device;
    ask(device, {0xF0, 0, 0, 0, 0});
    device.unplug();
    EXPECT_FALSE(device.present());
    device.plug();
    EXPECT_TRUE(device.present());
    EXPECT_EQ(ask(device, {0xE0, 0, 0xF0, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x03}));
}

}  // namespace
}  // namespace kvsim

namespace kvsim {
namespace {

// Simulated time makes the report count exact. A held finger reports every 10 ms, so the ticks at
// 5, 15, 25 and 35 ms add nothing.
TEST(Touches, AHeldFingerReportsUntilItsTimeIsUpThenLifts) {
    VirtualClock clock;
    Controller device(Config{}, Link::Hid, &clock);
    // An empty string means the command was accepted; otherwise the text says what was wrong.
    ASSERT_EQ(touchControl(device, "hold 300 1700 50 2"), std::string());
    std::vector<std::vector<uint8_t>> reports;
    // Moves all waiting reports into the list, which keeps growing over the test, so the sizes
    // checked below are running totals.
    auto drain = [&] {
        while (auto r = device.takeInput()) reports.push_back(*r);
    };
    drain();
    ASSERT_EQ(reports.size(), 1u);  // the first report at once
    for (int t = 0; t < 8; ++t) {
        clock.advance(5);
        tickTouches(device);
    }
    drain();
    ASSERT_EQ(reports.size(), 5u);  // 0, 10, 20, 30, 40 ms, no release before 50 ms
    clock.advance(10);
    tickTouches(device);
    // The second tick at the same moment must add nothing: the release is sent once.
    tickTouches(device);
    drain();
    ASSERT_EQ(reports.size(), 6u);
    // X 300 is 0x012C and Y 1700 is 0x06A4, both low byte first. The low nibble of the first byte
    // is the id, 2; the high nibble is 7 while touching and 4 on release.
    const std::vector<uint8_t> touch = {0x72, 0x2C, 0x01, 0xA4, 0x06};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(reports[i], touch) << i;
    EXPECT_EQ(reports[5], (std::vector<uint8_t>{0x42, 0x2C, 0x01, 0xA4, 0x06}));
    EXPECT_EQ(touchControl(device, "hold 1 2"), std::string("hold takes X Y MS [ID]"));
}

}  // namespace
}  // namespace kvsim
