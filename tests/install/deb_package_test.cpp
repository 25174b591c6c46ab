// cpack -G DEB: Debian's split into the run-time library, its development files and the
// programs, each with its copyright and changelog, and lintian --pedantic finding no
// error and no warning in any of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "kvsim_process.h"
#include "run_command.h"
#include "text_files.h"

namespace {

// An unset variable reads as an empty string, because building a std::string from the null that
// getenv returns is undefined.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

const char* const kLibPackage = "libkv-standard1";
const char* const kDevPackage = "libkv-standard-dev";
const char* const kProgramsPackage = "korvanta-utility";

class DebPackages : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (env("KV_DPKG_DEB").empty()) return;
        dir_ = std::make_unique<kvtest::TempDir>();
        const auto pack =
            kvtest::runCommand(env("KV_CPACK") + " -G DEB -B " + dir_->path() + " --config " +
                               env("KV_BUILD_DIR") + "/CPackConfig.cmake");
        log_ = pack.out;
        for (const auto& e : std::filesystem::directory_iterator(dir_->path())) {
            if (e.path().extension() != ".deb") continue;
            const auto name =
                kvtest::runCommand(env("KV_DPKG_DEB") + " -f " + e.path().string() + " Package");
            debs_[name.out.substr(0, name.out.find('\n'))] = e.path();
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (env("KV_DPKG_DEB").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
        ASSERT_EQ(debs_.size(), 3u) << log_;
    }

    static std::string deb(const std::string& package) { return debs_.at(package); }
    static std::string field(const std::string& package, const std::string& name) {
        return kvtest::runCommand(env("KV_DPKG_DEB") + " -f " + deb(package) + " " + name).out;
    }
    static std::string contents(const std::string& package) {
        return kvtest::runCommand(env("KV_DPKG_DEB") + " -c " + deb(package)).out;
    }

    static std::unique_ptr<kvtest::TempDir> dir_;
    static std::map<std::string, std::string> debs_;
    static std::string log_;
};

std::unique_ptr<kvtest::TempDir> DebPackages::dir_;
std::map<std::string, std::string> DebPackages::debs_;
std::string DebPackages::log_;

TEST_F(DebPackages, LibraryPackageHoldsTheLibraryInTheMultiarchFolder) {
    const std::string files = contents(kLibPackage);
    EXPECT_NE(files.find("./usr/lib/x86_64-linux-gnu/libKV_Standard.so.1.2.0"), std::string::npos)
        << files;
    EXPECT_NE(
        files.find("./usr/lib/x86_64-linux-gnu/libKV_Standard.so.1 -> libKV_Standard.so.1.2.0"),
        std::string::npos)
        << files;
    // Only the SONAME link: the development link belongs to the -dev package.
    EXPECT_EQ(files.find("libKV_Standard.so -> "), std::string::npos) << files;
    EXPECT_EQ(files.find("./usr/include"), std::string::npos) << files;
    const std::string depends = field(kLibPackage, "Depends");
    for (const char* package : {"libc6", "libhidapi-hidraw0", "libudev1"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << ": " << depends;
    EXPECT_EQ(field(kLibPackage, "Section"), "libs\n");
    EXPECT_EQ(field(kLibPackage, "Version"), "1.2.0\n");
}

// dpkg-shlibdeps of a program linking the library finds the package through these; the
// loader's cache is refreshed by the trigger, not by maintainer scripts.
TEST_F(DebPackages, LibraryPackageCarriesShlibsSymbolsAndTheLdconfigTrigger) {
    kvtest::TempDir control;
    ASSERT_EQ(
        kvtest::runCommand(env("KV_DPKG_DEB") + " -e " + deb(kLibPackage) + " " + control.path())
            .code,
        0);
    EXPECT_EQ(kvtest::readText(control.file("shlibs")),
              "libKV_Standard 1 libkv-standard1 (>= 1.2.0)\n");
    EXPECT_EQ(kvtest::readText(control.file("triggers")), "activate-noawait ldconfig\n");
    const std::string symbols = kvtest::readText(control.file("symbols"));
    EXPECT_EQ(symbols.rfind("libKV_Standard.so.1 libkv-standard1 #MINVER#\n"
                            "* Build-Depends-Package: libkv-standard-dev\n",
                            0),
              0u)
        << symbols;
    for (const char* symbol : {" EnumerateHidDevices@Base 1.2.0\n", " CloseDevice@Base 1.2.0\n"})
        EXPECT_NE(symbols.find(symbol), std::string::npos) << symbol;
    EXPECT_EQ(symbols.find("@Base 1.2.0\n _Z"), std::string::npos) << "C++ names leaked";
    for (const char* script : {"postinst", "postrm", "preinst", "prerm"})
        EXPECT_FALSE(std::filesystem::exists(control.file(script))) << script;
}

TEST_F(DebPackages, DevPackageHoldsHeadersLinkPkgConfigAndCMakePackage) {
    const std::string files = contents(kDevPackage);
    for (const char* file :
         {"./usr/include/kv_standard/kv_standard.h", "./usr/include/kv_standard/kv_notify.h",
          "./usr/lib/x86_64-linux-gnu/libKV_Standard.so -> libKV_Standard.so.1",
          "./usr/lib/x86_64-linux-gnu/pkgconfig/kv_standard.pc",
          "./usr/lib/x86_64-linux-gnu/cmake/KVStandard/KVStandardConfig.cmake"})
        EXPECT_NE(files.find(file), std::string::npos) << file;
    EXPECT_EQ(files.find("libKV_Standard.so.1.2.0"), std::string::npos) << files;
    EXPECT_EQ(field(kDevPackage, "Depends"), "libkv-standard1 (= 1.2.0)\n");
}

TEST_F(DebPackages, ProgramsPackageHoldsTheProgramsAndTheirFiles) {
    const std::string files = contents(kProgramsPackage);
    for (const char* file :
         {"./usr/bin/qtx", "./usr/bin/kvsim", "./usr/bin/QTXUtility",
          "./usr/lib/udev/rules.d/70-kv-standard.rules",
          "./usr/share/applications/com.korvanta.QTXUtility.desktop",
          "./usr/share/icons/hicolor/48x48/apps/com.korvanta.QTXUtility.png",
          "./usr/share/man/man1/qtx.1.gz", "./usr/share/man/man1/kvsim.1.gz",
          "./usr/share/man/man1/QTXUtility.1.gz", "./usr/share/bash-completion/completions/qtx"})
        EXPECT_NE(files.find(file), std::string::npos) << file;
    EXPECT_EQ(files.find("libKV_Standard"), std::string::npos) << files;
    const std::string depends = field(kProgramsPackage, "Depends");
    // The programs load the library at run time: the dependency is named, not found.
    for (const char* package : {"libkv-standard1 (= 1.2.0)", "libc6", "libqt6widgets6"})
        EXPECT_NE(depends.find(package), std::string::npos) << package << ": " << depends;
    EXPECT_EQ(depends.find("libkv-standard-dev"), std::string::npos) << depends;
}

TEST_F(DebPackages, EveryPackageHasItsCopyrightAndChangelog) {
    for (const char* package : {kLibPackage, kDevPackage, kProgramsPackage}) {
        const std::string files = contents(package);
        const std::string doc = std::string("./usr/share/doc/") + package + "/";
        EXPECT_NE(files.find(doc + "copyright\n"), std::string::npos) << package;
        EXPECT_NE(files.find(doc + "changelog.gz\n"), std::string::npos) << package;
        EXPECT_EQ(field(package, "Version"), "1.2.0\n") << package;
    }
}

// Where lintian is installed (scripts/bootstrap installs it): no error, no warning.
TEST_F(DebPackages, LintianFindsNoErrorOrWarning) {
    if (env("KV_LINTIAN").empty()) GTEST_SKIP() << "lintian is not installed";
    for (const char* package : {kLibPackage, kDevPackage, kProgramsPackage}) {
        const auto r = kvtest::runCommand(env("KV_LINTIAN") +
                                          " --pedantic --no-tag-display-limit " + deb(package));
        for (const auto& line : kvtest::textLines(r.out)) {
            EXPECT_NE(line.rfind("E: ", 0), 0u) << package << ": " << line;
            EXPECT_NE(line.rfind("W: ", 0), 0u) << package << ": " << line;
        }
        std::printf("lintian --pedantic %s:\n%s", package,
                    r.out.empty() ? "(clean)\n" : r.out.c_str());
    }
}

}  // namespace
