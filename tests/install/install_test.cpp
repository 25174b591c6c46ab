// cmake --install into a temporary prefix, then everything from that prefix only: the
// installed programs against kvsim, a C program built with pkg-config and one built with
// find_package(KVStandard), and the desktop, metainfo, manual and completion files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kvsim_process.h"
#include "run_command.h"
#include "text_files.h"

namespace fs = std::filesystem;

namespace {

// Installs the build once per suite and then uses the result as a user would, through shell
// commands whose exit code and output are compared with fixed text. KV_ environment variables name
// the build folder and the tools. The prefix lives in static members of Installed, shared with the
// fixtures derived from it; tests only read it and write their own files beside it or in a
// TempDir. A kvsim must serve its socket before the program under test starts.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    // A std::string made from a null pointer is undefined behaviour, so an unset variable becomes
    // an empty string that callers can test.
    return v ? v : "";
}

const char* const kAppId = "com.korvanta.QTXUtility";

// A C program calling the library: prints each HID controller it finds and the result.
const char* const kProgram = R"(#include <kv_standard.h>
#include <stdio.h>
static void seen(const char* path, const char* model, int port) {
    printf("found %s %s %d\n", path, model, port);
}
int main(void) {
    printf("result %d\n", EnumerateHidDevices(seen));
    return 0;
}
)";

// googletest calls SetUpTestSuite once for each suite, and a derived fixture is a suite of its
// own. The installation therefore runs again for InstalledManualPage and for InstalledCompletion,
// each time replacing the static members with a new folder and prefix.
class Installed : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<kvtest::TempDir>();
        prefix_ = dir_->file("prefix");
        const auto r = kvtest::runCommand(env("KV_CMAKE") + " --install '" + env("KV_BUILD_DIR") +
                                          "' --prefix '" + prefix_ + "'");
        installed_ = r.code == 0;
        if (!installed_) installLog_ = r.out;
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A fatal failure in SetUp keeps googletest from running the test body, so no test examines a
    // prefix that is half filled.
    void SetUp() override { ASSERT_TRUE(installed_) << installLog_; }

    static std::string at(const std::string& relative) { return prefix_ + "/" + relative; }

    // The installed qtx, with nothing pointing it at the build tree.
    static kvtest::CommandResult qtx(const std::string& environment, const std::string& args) {
        // env removes the two variables first and then applies the NAME=value words in
        // environment. The shell splits these and args at spaces, so one string can carry several
        // of them.
        return kvtest::runCommand("env -u KV_LIBRARY -u LD_LIBRARY_PATH " + environment + " '" +
                                  at("bin/qtx") + "' " + args);
    }

    // The installed kvsim serving a HID controller on a socket in the temporary folder.
    static bool startKvsim(kvtest::KvsimProcess& sim, const std::string& socket) {
        setenv("KVSIM", at("bin/kvsim").c_str(), 1);
        return sim.startSocket("hid", socket);
    }

    static std::unique_ptr<kvtest::TempDir> dir_;
    static std::string prefix_;
    static bool installed_;
    static std::string installLog_;
};

std::unique_ptr<kvtest::TempDir> Installed::dir_;
std::string Installed::prefix_;
bool Installed::installed_ = false;
std::string Installed::installLog_;

// Debian's multiarch folder for the library.
const char* const kLibDir = "lib/x86_64-linux-gnu";

std::string lib(const std::string& name) {
    return std::string(kLibDir) + "/" + name;
}

TEST_F(Installed, LibraryHasItsSonameAndProgramsTheirRunPath) {
    EXPECT_TRUE(fs::is_regular_file(at(lib("libKV_Standard.so.1.2.0"))));
    EXPECT_EQ(fs::read_symlink(at(lib("libKV_Standard.so.1"))), "libKV_Standard.so.1.2.0");
    EXPECT_EQ(fs::read_symlink(at(lib("libKV_Standard.so"))), "libKV_Standard.so.1");
    const auto soname =
        kvtest::runCommand(env("KV_READELF") + " -d " + at(lib("libKV_Standard.so.1.2.0")));
    EXPECT_NE(soname.out.find("Library soname: [libKV_Standard.so.1]"), std::string::npos)
        << soname.out;
    for (const char* program : {"bin/qtx", "bin/QTXUtility"}) {
        const auto r = kvtest::runCommand(env("KV_READELF") + " -d " + at(program));
        // The loader replaces $ORIGIN with the program's own folder, so bin/qtx looks in bin and
        // then in bin/../lib/x86_64-linux-gnu, wherever the prefix lies. The closing bracket rules
        // out a further entry.
        EXPECT_NE(r.out.find("runpath: [$ORIGIN:$ORIGIN/../lib/x86_64-linux-gnu]\n"),
                  std::string::npos)
            << program << ": " << r.out;
        EXPECT_EQ(r.out.find(env("KV_BUILD_DIR")), std::string::npos) << program;
    }
    for (const char* header :
         {"kv_standard.h", "kv_diagnostics.h", "kv_notify.h", "kv_parameters.h"})
        EXPECT_TRUE(fs::is_regular_file(at(std::string("include/kv_standard/") + header)))
            << header;
}

// An empty entry in a run path searches the current folder.
TEST(BuildTree, ProgramsRunPathHasNoEmptyEntry) {
    for (const char* program : {"/bin/qtx", "/bin/QTXUtility"}) {
        const auto r =
            kvtest::runCommand(env("KV_READELF") + " -d " + env("KV_BUILD_DIR") + program);
        const auto at = r.out.find("runpath: [");
        // Going on with npos would make at + 10 wrap round to 9 and cut the path out of unrelated
        // text.
        ASSERT_NE(at, std::string::npos) << r.out;
        // The searched text is 10 characters long. With at = 50 and the bracket at 90, the path
        // starts at 60 and has 90 - 50 - 10 = 30 characters.
        const std::string path = r.out.substr(at + 10, r.out.find(']', at) - at - 10);
        EXPECT_EQ(path, "$ORIGIN:$ORIGIN/../lib/x86_64-linux-gnu") << program;
    }
}

TEST_F(Installed, QtxHelpAndListAgainstKvsimUseTheInstalledLibrary) {
    const auto help = qtx("", "--help");
    EXPECT_EQ(help.code, 0) << help.out;
    EXPECT_EQ(help.out.rfind("Usage: qtx COMMAND", 0), 0u) << help.out;

    kvtest::TempDir run;
    kvtest::KvsimProcess sim;
    const std::string socket = run.file("hid.sock");
    ASSERT_TRUE(startKvsim(sim, socket));
    // The dynamic loader names every object it loads: the library must come from the prefix.
    const auto list = qtx("LD_DEBUG=files KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket, "list");
    // The loader writes its LD_DEBUG lines to standard error, so the searches below depend on out
    // holding that stream too.
    EXPECT_EQ(list.code, 0) << list.out;
    EXPECT_NE(list.out.find(socket), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("KV3500"), std::string::npos) << list.out;
    // Loaded by its SONAME, so that the programs run without the development link.
    EXPECT_NE(list.out.find("calling init: " + at("bin/../" + lib("libKV_Standard.so.1\n"))),
              std::string::npos)
        << list.out;
    EXPECT_EQ(list.out.find(env("KV_BUILD_DIR")), std::string::npos) << list.out;
}

TEST_F(Installed, PkgConfigBuildsACProgramThatFindsTheController) {
    kvtest::TempDir work;
    kvtest::writeText(work.file("enumerate.c"), kProgram);
    const std::string flags = "PKG_CONFIG_PATH='" + at(lib("pkgconfig")) + "' pkg-config";
    // Run by itself first, because the exit code of a command inside $(...) is lost once its
    // output is pasted into the compiler's command line.
    const auto cflags = kvtest::runCommand(flags + " --cflags --libs kv_standard");
    ASSERT_EQ(cflags.code, 0) << cflags.out;
    EXPECT_NE(cflags.out.find("-lKV_Standard"), std::string::npos) << cflags.out;
    const auto build = kvtest::runCommand(env("KV_CC") + " " + work.file("enumerate.c") + " -o " +
                                          work.file("enumerate") + " $(" + flags +
                                          " --cflags --libs kv_standard)");
    ASSERT_EQ(build.code, 0) << build.out;

    kvtest::KvsimProcess sim;
    const std::string socket = work.file("hid.sock");
    ASSERT_TRUE(startKvsim(sim, socket));
    const auto r =
        kvtest::runCommand("LD_LIBRARY_PATH='" + at(kLibDir) + "' KV_VIRTUAL_DEVICES=" + socket +
                           " " + work.file("enumerate"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.rfind("found " + socket + " KV3500", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nresult 1\n"), std::string::npos) << r.out;
}

TEST_F(Installed, CMakePackageGivesAnImportedTarget) {
    kvtest::TempDir work;
    kvtest::writeText(work.file("enumerate.c"), kProgram);
    kvtest::writeText(work.file("CMakeLists.txt"),
                      "cmake_minimum_required(VERSION 3.25)\nproject(user C)\n"
                      "find_package(KVStandard 1 REQUIRED)\n"
                      "add_executable(enumerate enumerate.c)\n"
                      "target_link_libraries(enumerate PRIVATE KVStandard::KV_Standard)\n");
    const std::string cmake = env("KV_CMAKE");
    // find_package also reads CMAKE_PREFIX_PATH from the environment; it is removed so that an
    // installation named there cannot be picked up instead.
    const auto configure = kvtest::runCommand(
        "env -u CMAKE_PREFIX_PATH " + cmake + " -S " + work.path() + " -B " + work.file("b") +
        " -G Ninja -DCMAKE_C_COMPILER=" + env("KV_CC") + " -DCMAKE_PREFIX_PATH=" + prefix_);
    ASSERT_EQ(configure.code, 0) << configure.out;
    const auto build = kvtest::runCommand(cmake + " --build " + work.file("b"));
    ASSERT_EQ(build.code, 0) << build.out;
    // The imported target carries the installed library's location as the run path.
    kvtest::KvsimProcess sim;
    const std::string socket = work.file("hid.sock");
    ASSERT_TRUE(startKvsim(sim, socket));
    const auto r = kvtest::runCommand("env -u LD_LIBRARY_PATH KV_VIRTUAL_DEVICES=" + socket + " " +
                                      work.file("b/enumerate"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "found " + socket + " KV3500 4\nresult 1\n");
}

TEST_F(Installed, DesktopEntryValidatesAndNamesInstalledProgramAndIcon) {
    const std::string desktop = at(std::string("share/applications/") + kAppId + ".desktop");
    const std::string validate = env("KV_DESKTOP_FILE_VALIDATE");
    ASSERT_FALSE(validate.empty()) << "desktop-file-validate missing (desktop-file-utils)";
    const auto r = kvtest::runCommand(validate + " " + desktop);
    EXPECT_EQ(r.code, 0) << r.out;
    // Warnings and hints leave the exit code at zero, so the output has to be empty as well.
    EXPECT_EQ(r.out, "");
    const std::string text = kvtest::readText(desktop);
    EXPECT_NE(text.find("\nExec=QTXUtility\n"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(at("bin/QTXUtility")));
    EXPECT_NE(text.find(std::string("\nIcon=") + kAppId + "\n"), std::string::npos);
}

// Reads four bytes, highest first, as PNG stores its numbers: 00 00 01 00 gives 1 << 8 = 256. The
// caller makes sure that at + 3 lies inside the string.
uint32_t be32(const std::string& s, size_t at) {
    // char may be signed, and a byte such as 0x80 would then widen to 0xFFFFFF80 and spoil the
    // upper bits.
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

TEST_F(Installed, IconIsRenderedAtEveryThemeSize) {
    for (uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png =
            kvtest::readText(at("share/icons/hicolor/" + name + "/apps/" + kAppId + ".png"));
        // The signature takes 8 bytes and the first chunk's length and type 8 more, so width is at
        // 16 to 19 and height at 20 to 23. Stopping here keeps be32 in range when an icon is cut
        // short.
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        EXPECT_EQ(be32(png, 16), size) << name;  // IHDR width and height
        EXPECT_EQ(be32(png, 20), size) << name;
    }
}

TEST_F(Installed, MetainfoValidates) {
    const std::string appstream = env("KV_APPSTREAMCLI");
    if (appstream.empty()) GTEST_SKIP() << "appstreamcli is not installed (package appstream)";
    const std::string file = at(std::string("share/metainfo/") + kAppId + ".metainfo.xml");
    const auto r = kvtest::runCommand(appstream + " validate --no-net " + file);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(kvtest::readText(file).find(std::string(kAppId) + ".desktop</launchable>"),
              std::string::npos);
}

// Only the output is returned, not the exit code; a page that cannot be unpacked shows up in the
// callers, whose searches then fail.
std::string manualPage(const std::string& prefix, const std::string& name) {
    return kvtest::runCommand("gzip -dc '" + prefix + "/share/man/man1/" + name + ".1.gz'").out;
}

TEST_F(Installed, ManualPagesComeFromTheProgramsHelp) {
    const std::string qtxPage = manualPage(prefix_, "qtx");
    EXPECT_NE(qtxPage.find(".TH QTX \"1\""), std::string::npos);
    EXPECT_NE(qtxPage.find("params export"), std::string::npos);
    const std::string kvsimPage = manualPage(prefix_, "kvsim");
    EXPECT_NE(kvsimPage.find(".TH KVSIM \"1\""), std::string::npos);
    // The page writes each hyphen of an option as a backslash and a hyphen, so a search for plain
    // --socket would not match.
    EXPECT_NE(kvsimPage.find("\\-\\-socket"), std::string::npos);
    EXPECT_NE(kvsimPage.find("\\-\\-replay"), std::string::npos);
    EXPECT_NE(qtxPage.find("\\-\\-trace"), std::string::npos);
    const std::string programPage = manualPage(prefix_, "QTXUtility");
    EXPECT_NE(programPage.find(".TH QTXUTILITY \"1\""), std::string::npos);
    EXPECT_NE(programPage.find("\\-\\-version"), std::string::npos);
}

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// beside the one from Installed.
class InstalledManualPage : public Installed, public testing::WithParamInterface<const char*> {};

// Every page has the sections a reader looks for, the environment the programs read, and
// the one version of the build.
TEST_P(InstalledManualPage, HasTheUsualSectionsAndTheVersion) {
    const std::string page = manualPage(prefix_, GetParam());
    // roff takes a heading of several words in quotes, hence those around EXIT STATUS. The line
    // breaks keep a mention in running text from counting.
    for (const char* section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH \"EXIT STATUS\"",
          ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES"})
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char* variable :
         {"KV_VIRTUAL_DEVICES", "KV_SERIAL_PORTS", "KV_TRACE", "KV_SNAPSHOTS"})
        EXPECT_NE(page.find(variable), std::string::npos) << variable;
    EXPECT_NE(page.find(std::string("\"") + GetParam() + " 1.2.0\""), std::string::npos)
        << page.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Programs, InstalledManualPage,
                         testing::Values("qtx", "kvsim", "QTXUtility"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

// words is pasted into the script as shell source, so '' in it is an empty last word, as after a
// typed space.
struct Completion {
    const char* name;
    const char* words;  // after the program: the command line so far, the last word being completed
    const char* offered;
};

class InstalledCompletion : public Installed, public testing::WithParamInterface<Completion> {};

// The completion reads the commands from the installed qtx's --help.
TEST_P(InstalledCompletion, OffersTheCommandsWords) {
    // Does what bash does on Tab: fills COMP_WORDS and the index of the word being completed, then
    // calls the completion function. With params '' the array has three elements, so COMP_CWORD is
    // 3 - 1 = 2. The [*] form joins the offered words with spaces into one line.
    const std::string script = "source '" + at("share/bash-completion/completions/qtx") +
                               "'; COMP_WORDS=('" + at("bin/qtx") + "' " + GetParam().words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qtx; "
                               "printf '%s\\n' \"${COMPREPLY[*]}\"";
    // A file spares the script, which has single quotes of its own, a second round of quoting.
    // Each case overwrites it.
    kvtest::writeText(dir_->file("complete.sh"), script);
    const auto r = kvtest::runCommand("bash " + dir_->file("complete.sh"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, std::string(GetParam().offered) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Words, InstalledCompletion,
    testing::Values(
        Completion{"CommandPrefix", "f", "firmware frame"},
        Completion{"ParamsSubcommands", "params ''", "show list check diff export import set"},
        Completion{"ParamsImportOptions", "params import x.kvp --", "--wait --trace"},
        Completion{"FirmwareCheckOptions", "firmware check --", "--yes --no --json --trace"},
        Completion{"FrameOptions", "frame --", "--mode --count --csv --trace"},
        Completion{"FrameModes", "frame --mode ''", "raw baseline diff"},
        Completion{"ValueOfCount", "frame --count ''", ""},
        Completion{"ListOptions", "list ''", "--json --trace"},
        Completion{"GlobalOptions", "--", "--help --trace"}),
    [](const testing::TestParamInfo<Completion>& i) { return std::string(i.param.name); });

// A process setting is a file to complete, as the FILE of other commands is.
TEST_F(Installed, CompletionOffersTheFilesForAProcessSetting) {
    kvtest::writeText(dir_->file("station.ini"), "");
    // The words are qtx, process, run and the partial path, counted from 0, so index 3 is the one
    // being completed.
    const std::string script = "source '" + at("share/bash-completion/completions/qtx") +
                               "'; COMP_WORDS=('" + at("bin/qtx") + "' process run '" +
                               dir_->file("stat") +
                               "'); COMP_CWORD=3; _qtx; printf '%s\\n' \"${COMPREPLY[*]}\"";
    kvtest::writeText(dir_->file("setting.sh"), script);
    const auto r = kvtest::runCommand("bash " + dir_->file("setting.sh"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, dir_->file("station.ini") + "\n");
}

TEST_F(Installed, CompletionOffersEveryCommandOfTheHelp) {
    // The [@] form makes printf repeat its format, which puts each offered word on a line of its
    // own.
    const std::string script = "source '" + at("share/bash-completion/completions/qtx") +
                               "'; COMP_WORDS=('" + at("bin/qtx") +
                               "' ''); COMP_CWORD=1; _qtx; printf '%s\\n' \"${COMPREPLY[@]}\"";
    kvtest::writeText(dir_->file("commands.sh"), script);
    const auto offered = kvtest::runCommand("bash " + dir_->file("commands.sh"));
    ASSERT_EQ(offered.code, 0) << offered.out;
    const auto help = qtx("", "--help");
    // Every command line of the help ("  NAME ...") names a word that is offered.
    const auto lines = kvtest::textLines(help.out);
    size_t commands = 0;
    for (const auto& line : lines) {
        // Options and deeper indented lines have no lower-case letter in the third column and are
        // passed over. The size test comes first so that all three indexes exist.
        if (line.size() < 3 || line[0] != ' ' || line[1] != ' ' || !std::islower(line[2])) continue;
        // In a line such as "  frame ..." the next space is at 7, so 7 - 2 = 5 characters from
        // index 2 give frame. With nothing after the name, find gives npos and substr stops at the
        // line's end.
        const std::string word = line.substr(2, line.find(' ', 2) - 2);
        // The added line break lets the first offered word match too, while still demanding whole
        // words.
        EXPECT_NE(("\n" + offered.out).find("\n" + word + "\n"), std::string::npos) << word;
        ++commands;
    }
    // If the help's layout changed, the loop might match no line and check nothing; the lower
    // bound makes that a failure.
    EXPECT_GE(commands, 8u) << help.out;
}

}  // namespace
