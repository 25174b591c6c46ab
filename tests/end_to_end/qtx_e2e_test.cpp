// qtx as a user runs it, against kvsim.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// Runs the qtx program as a child process and checks its exit code and captured output, since both
// are what a script sees. The tests that need a controller start kvsim on a socket in a temporary
// directory and name that socket in KV_VIRTUAL_DEVICES; the simulator has to be up before qtx
// runs. The others give qtx no device, a bad command line or a library path that does not exist,
// which separates exit code 2 for usage, 3 for the library and 4 for no controller.
TEST(Qtx, ListAndInfoOverTheVirtualHidSocket) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    // The empty KV_SERIAL_PORTS keeps real serial ports of the test machine out of the search,
    // leaving the simulated controller as the one qtx can find.
    const std::string env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket;

    const kvtest::CommandResult list = kvtest::runQtx(env, "list --json");
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find("\"type\":\"hid\""), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\"model\":\"KV3500\""), std::string::npos) << list.out;

    const kvtest::CommandResult info = kvtest::runQtx(env, "info --json");
    EXPECT_EQ(info.code, 0) << info.out;
    // These are matched as plain substrings, so the spacing and key order inside each one are
    // pinned too. For "major" and "bootMajor" only the presence of the key is checked, not its
    // value.
    for (const char* key : {"\"product\":3500", "\"major\":", "\"bootMajor\":",
                            "\"master\":{\"text\":\"KV3500.1.2.345   Boot : 2.7\"}",
                            "\"slaves\":[{\"text\":\"KV3500S.1.2.345   Boot : 2.7\"}]",
                            "\"featureFlags\":[130,0,0,0,16,0,0,0]"})
        EXPECT_NE(info.out.find(key), std::string::npos) << key << " in " << info.out;

    const kvtest::CommandResult text = kvtest::runQtx(env, "info");
    EXPECT_NE(text.out.find("Master  Firmware Version  KV3500."), std::string::npos) << text.out;
}

TEST(Qtx, NoControllerAndBadUsageHaveTheirOwnExitCodes) {
    const kvtest::CommandResult none =
        kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=", "info");
    EXPECT_EQ(none.code, 4);
    // The comparison covers the whole output, so any extra line printed on this path fails the
    // test.
    EXPECT_EQ(none.out, "qtx: no controller found\n");
    EXPECT_EQ(kvtest::runQtx("", "frobnicate").code, 2);
    // An option the command does not take is refused before anything is opened.
    const auto unknown = kvtest::runQtx("KV_SERIAL_PORTS=", "params show --jsno");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(unknown.out,
              "qtx: unknown option --jsno; usage: qtx params show [GROUP...] [--json]\n");
    // A library that cannot be loaded has to stay distinguishable from an empty search, which
    // exits with 4.
    const kvtest::CommandResult broken = kvtest::runQtx("KV_LIBRARY=/nonexistent.so", "list");
    EXPECT_EQ(broken.code, 3);
}

struct UsageCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    const char* args;
};

class QtxUsage : public ::testing::TestWithParam<UsageCase> {};

// Refused before any controller is looked for: no controller is listed, so a command that
// went on would exit 4 (or with a file's code), not 2.
TEST_P(QtxUsage, IsRefusedWithExitTwo) {
    const kvtest::CommandResult r =
        kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=", GetParam().args);
    EXPECT_EQ(r.code, 2) << r.out;
    // rfind with position 0 can match only at the very start, so this is a prefix test; any other
    // output gives npos.
    EXPECT_EQ(r.out.rfind("qtx: ", 0), 0u) << r.out;
}

TEST(Qtx, AGroupWithoutItsSubcommandNamesThem) {
    const auto r = kvtest::runQtx("KV_SERIAL_PORTS=", "firmware");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "qtx: missing subcommand; qtx firmware takes: update, check\n");
    const auto unknown = kvtest::runQtx("KV_SERIAL_PORTS=", "test opne-short");
    EXPECT_EQ(unknown.code, 2);
    // Only the beginning is compared, so the list of test subcommands can grow without touching
    // this check.
    EXPECT_EQ(unknown.out.rfind("qtx: unknown subcommand opne-short; qtx test takes: ", 0), 0u)
        << unknown.out;
}

// Neither file name is created here, so each refusal must come from the arguments alone. The inner
// quotes in ' 2' keep the blank inside the argument, and 99999999999 is beyond the 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Qtx, QtxUsage,
    ::testing::Values(UsageCase{"ListWithAStrayWord", "list extra"},
                      UsageCase{"ListJsonWithAStrayWord", "list --json extra"},
                      UsageCase{"TouchesWithAStrayWord", "touches --seconds 1 extra"},
                      UsageCase{"TouchesWithOnlyAStrayWord", "touches extra"},
                      UsageCase{"YesAndNoTogether", "firmware check /nonexistent.kvf --yes --no"},
                      UsageCase{"UpdateWithYesAndNo",
                                "firmware update /nonexistent.kvf --no --yes"},
                      UsageCase{"CountWithABlank", "frame --count ' 2'"},
                      UsageCase{"CountWithASign", "frame --count +2"},
                      UsageCase{"SecondsInHexWithoutDigits", "touches --seconds 0x"},
                      UsageCase{"SecondsOutOfRange", "touches --seconds 99999999999"},
                      UsageCase{"SecondsNegative", "touches --seconds -1"},
                      UsageCase{"WaitOutOfRange", "params import x.kvp --wait 99999999999"},
                      UsageCase{"WaitZero", "params import x.kvp --wait 0"},
                      UsageCase{"WaitNotANumber", "params import x.kvp --wait 5s"},
                      UsageCase{"InfoWithAStrayWord", "info extra"},
                      UsageCase{"MissingSubcommand", "firmware"},
                      UsageCase{"UnknownSubcommand", "params frob"}),
    [](const auto& info) { return std::string(info.param.name); });

// A count typed with a leading zero is the decimal number a technician means.
TEST(Qtx, ALeadingZeroIsNoOctalPrefix) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    const std::string socket = dir.file("hid.sock");
    ASSERT_TRUE(sim.startSocket("hid", socket));
    // Read as octal, 010 would be 8 and the output would end before frame 10.
    const kvtest::CommandResult r = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket,
                                                   "frame --mode baseline --count 010 --csv");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\n10,11,"), std::string::npos) << r.out;  // frame 10, its last row
    // Together with the check above this pins the count from both sides: frame 10 is complete and
    // no frame 11 begins. The leading newline ties the match to the start of a CSV line.
    EXPECT_EQ(r.out.find("\n11,0,"), std::string::npos) << r.out;
}

}  // namespace
