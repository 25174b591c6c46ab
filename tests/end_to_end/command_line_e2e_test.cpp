// The programs' command lines as a Linux user expects them: --version and --help on every
// program, a command's own help, --name=VALUE and "--", global options anywhere, group
// names in any case, and qtx list succeeding with nothing to list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// Runs the built programs as separate processes and compares exit codes and printed text, in many
// cases the whole text, so an additional line is a failure too. The QTX variable has to name the
// qtx program; the others are looked for in the same directory. Most checks need no controller, as
// help, versions and usage errors are answered before one is looked for. The later tests start a
// simulated controller and show that different spellings of a command line lead to the same
// answer.
std::string program(const char* name) {
    return (std::filesystem::path(std::getenv("QTX")).parent_path() / name).string();
}

// The test's name is kept apart from the program's, so the report can read "Qtx" while the file is
// called qtx.
struct VersionCase {
    const char* name;
    const char* program;
};

class ProgramVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(ProgramVersion, PrintsTheOneVersionAndEnds) {
    // No display and a platform that needs one: an answer proves no window was made.
    const auto r = kvtest::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                      program(GetParam().program) + " --version");
    EXPECT_EQ(r.code, 0) << r.out;
    // All three programs are held to one version text, so a new version number has to be entered
    // here as well.
    EXPECT_EQ(r.out, std::string(GetParam().program) + " 1.2.0\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramVersion,
                         testing::Values(VersionCase{"Qtx", "qtx"}, VersionCase{"Kvsim", "kvsim"},
                                         VersionCase{"QTXUtility", "QTXUtility"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(QTXUtilityCommandLine, HelpIsPrintedWithoutOpeningTheWindow) {
    const auto r = kvtest::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                      program("QTXUtility") + " --help");
    EXPECT_EQ(r.code, 0) << r.out;
    // rfind with position 0 can only match at the very start, so this is a test for "begins with".
    EXPECT_EQ(r.out.rfind("Usage: QTXUtility [options] [FILE]\n", 0), 0u) << r.out;
    for (const char* option : {"--version", "-m, -M", "-e, -E", "FILE"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(QTXUtilityCommandLine, AnUnknownOptionIsAUsageErrorNotAFirmwareFile) {
    // The program takes an optional FILE, so a word it does not know could be mistaken for one;
    // exit code 2 shows it was judged as an option. With no display to open, going on to the
    // window would fail differently.
    const auto r = kvtest::runCommand("env -u DISPLAY QT_QPA_PLATFORM=xcb " +
                                      program("QTXUtility") + " --frob");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("QTXUtility: Unknown option 'frob'."), std::string::npos) << r.out;
}

// args is the command line after the program's name, one way of asking for the same help.
struct HelpCase {
    const char* name;
    const char* args;
};

class CommandHelp : public testing::TestWithParam<HelpCase> {};

TEST_P(CommandHelp, PrintsThatCommandsUsageAndEnds) {
    const auto r = kvtest::runQtx("", GetParam().args);
    EXPECT_EQ(r.code, 0) << r.out;
    // The four ways share this one text, so they cannot drift apart. The usage line is also the
    // one quoted by usage errors of that command.
    EXPECT_EQ(r.out,
              "Usage: qtx params show [GROUP...] [--json]\n\n"
              "parameter groups: every supported item with value, limit, default\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, CommandHelp,
                         testing::Values(HelpCase{"OptionAfter", "params show --help"},
                                         HelpCase{"ShortOption", "params show -h"},
                                         HelpCase{"HelpCommand", "help params show"},
                                         HelpCase{"OptionBefore", "--help params show"}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(QtxCommandLine, MainHelpNamesTheEnvironment) {
    const auto r = kvtest::runQtx("", "--help");
    EXPECT_EQ(r.code, 0);
    for (const char* variable :
         {"KV_VIRTUAL_DEVICES", "KV_SERIAL_PORTS", "KV_TRACE", "KV_SNAPSHOTS"})
        EXPECT_NE(r.out.find("\n  " + std::string(variable)), std::string::npos) << variable;
}

// said leaves out the "qtx: " in front and the newline at the end, which the test adds.
struct UsageError {
    const char* name;
    const char* args;
    const char* said;
};

class QtxUsageError : public testing::TestWithParam<UsageError> {};

TEST_P(QtxUsageError, IsRefusedWithTheCommandsUsage) {
    const auto r = kvtest::runQtx("", GetParam().args);
    EXPECT_EQ(r.code, 2) << r.out;
    // Comparing the whole output also shows that the error stays on one line and that no part of
    // the command ran.
    EXPECT_EQ(r.out, std::string("qtx: ") + GetParam().said + "\n");
}

// The cases separate a missing value, a value too many and an option the command does not know. In
// the third, --json stands before the command's words and is still judged by what params export
// accepts. The fourth is the counterpart of the test below: without "--" a file name with dashes
// is taken as an option.
INSTANTIATE_TEST_SUITE_P(
    Lines, QtxUsageError,
    testing::Values(
        UsageError{"ValueMissing", "frame --count",
                   "--count needs a value; usage: qtx frame [--mode raw|baseline|diff|MODE] "
                   "[--count N] [--csv]"},
        UsageError{"FlagWithValue", "list --json=yes",
                   "--json takes no value; usage: qtx list [--json]"},
        UsageError{"JsonWhereTheCommandHasNone", "--json params export x.kvp",
                   "unknown option --json; usage: qtx params export FILE"},
        UsageError{"OptionLikeFileName", "params check --odd.kvp",
                   "unknown option --odd.kvp; usage: qtx params check FILE [--json]"}),
    [](const auto& i) { return std::string(i.param.name); });

// After "--" a word beginning with dashes is the file, which then cannot be read.
TEST(QtxCommandLine, DoubleDashEndsTheOptions) {
    const auto r = kvtest::runQtx("", "params check -- --odd.kvp");
    // Exit code 14 instead of 2 shows that the word got past the option check and failed only when
    // the file was loaded.
    EXPECT_EQ(r.code, 14) << r.out;
    EXPECT_EQ(r.out, "qtx: Load Parameter File Failed.\n");
}

TEST(QtxList, NoControllerIsASuccessfulEmptyList) {
    const auto json = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=", "list --json");
    EXPECT_EQ(json.code, 0) << json.out;
    // A script gets a valid, empty array, while the plain listing below prints nothing at all, not
    // even a heading.
    EXPECT_EQ(json.out, "[]\n");
    const auto text = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=", "list");
    EXPECT_EQ(text.code, 0) << text.out;
    EXPECT_EQ(text.out, "");
}

// A serial controller's location is the device path a Linux user knows, not "COM1".
TEST(QtxList, SerialControllerIsLocatedByItsDevicePath) {
    kvtest::KvsimProcess sim;
    const std::string pty = sim.startSerial({"--no-pacing"});
    // startSerial() gives the path of the terminal to connect to; an empty one means there is
    // nothing to test against.
    ASSERT_FALSE(pty.empty());
    const auto r = kvtest::runQtx("KV_VIRTUAL_DEVICES= KV_SERIAL_PORTS=" + pty, "list --json");
    EXPECT_EQ(r.code, 0) << r.out;
    // The terminal's path is expected twice, once as the path and once as the location.
    EXPECT_NE(
        r.out.find("\"path\":\"" + pty + "\",\"model\":\"KV2100\",\"location\":\"" + pty + "\""),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("COM"), std::string::npos) << r.out;
}

// Gives each test a fresh HID controller and the environment that leads qtx to it.
class QtxOverKvsim : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // a controller.
        ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock")));
        env = "KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock");
    }
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    std::string env;
};

// The same answer however the line is written: options before or after the command's
// words, --name=VALUE or --name VALUE, group names in any case.
TEST_F(QtxOverKvsim, EveryWayOfWritingTheLineGivesTheSameAnswer) {
    const auto reference = kvtest::runQtx(env, "params show finger --json");
    ASSERT_EQ(reference.code, 0) << reference.out;
    // Makes sure the reference holds real parameters; otherwise equal but empty answers would pass
    // the comparisons below.
    ASSERT_NE(reference.out.find("\"group\""), std::string::npos) << reference.out;
    // Parameters do not change between the runs, so the answers can be compared in full. In the
    // last line "--" follows --json, and finger after it is still the group.
    for (const char* line : {"--json params show finger", "params show Finger --json",
                             "params show FINGER --json", "params show --json -- finger"}) {
        const auto r = kvtest::runQtx(env, line);
        EXPECT_EQ(r.code, 0) << line << ": " << r.out;
        EXPECT_EQ(r.out, reference.out) << line;
    }
    const auto spaced = kvtest::runQtx(env, "frame --count 1 --mode raw");
    const auto joined = kvtest::runQtx(env, "frame --count=1 --mode=raw");
    EXPECT_EQ(spaced.code, 0) << spaced.out;
    EXPECT_EQ(joined.code, 0) << joined.out;
    // The two commands read separate frames, whose values may differ, so only the lengths are
    // compared.
    EXPECT_EQ(joined.out.size(), spaced.out.size());
}

TEST_F(QtxOverKvsim, TraceMayStandAnywhere) {
    // In the first form "list" follows --trace directly and must remain the command, not become
    // the option's value.
    for (const char* line : {"--trace list", "list --trace"}) {
        const auto r = kvtest::runQtx(env, line);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("hid.sock"), std::string::npos) << line;
        // The trace goes into the same captured output as the listing, so both are looked for
        // there.
        EXPECT_NE(r.out.find("\"direction\":\"open\""), std::string::npos) << line << ": " << r.out;
    }
}

}  // namespace
