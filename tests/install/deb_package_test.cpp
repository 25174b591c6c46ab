// cpack -G DEB: the package holds the installed tree under /usr and depends on the Debian
// packages of the libraries the programs link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// An unset variable reads as an empty string, because building a std::string from the null that
// getenv returns is undefined.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

TEST(DebPackage, HoldsTheProgramsAndDependsOnTheirLibraries) {
    if (env("KV_DPKG_DEB").empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    kvtest::TempDir out;
    const auto pack = kvtest::runCommand(env("KV_CPACK") + " -G DEB -B " + out.path() +
                                         " --config " + env("KV_BUILD_DIR") + "/CPackConfig.cmake");
    ASSERT_EQ(pack.code, 0) << pack.out;
    std::string deb;
    // The name cpack gives the package is not assumed: the extension picks it out of the folder,
    // and an empty deb means that none was written.
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    // The field is searched by substring, so version constraints behind a package name do not
    // matter.
    const auto depends = kvtest::runCommand(env("KV_DPKG_DEB") + " -f " + deb + " Depends");
    for (const char* package : {"libc6", "libhidapi-hidraw0", "libudev1", "libqt6widgets6"})
        EXPECT_NE(depends.out.find(package), std::string::npos) << package << ": " << depends.out;

    // The listing shows a symbolic link as "name -> target", so the one string with an arrow
    // checks both the link and where it points.
    const auto contents = kvtest::runCommand(env("KV_DPKG_DEB") + " -c " + deb);
    for (const char* file :
         {"./usr/bin/qtx", "./usr/bin/kvsim", "./usr/bin/QTXUtility",
          "./usr/lib/libKV_Standard.so.1.0.0", "./usr/lib/libKV_Standard.so -> libKV_Standard.so.1",
          "./usr/include/kv_standard.h", "./usr/lib/pkgconfig/kv_standard.pc",
          "./usr/lib/udev/rules.d/70-kv-standard.rules",
          "./usr/share/applications/com.korvanta.QTXUtility.desktop",
          "./usr/share/man/man1/qtx.1.gz", "./usr/share/bash-completion/completions/qtx"})
        EXPECT_NE(contents.out.find(file), std::string::npos) << file;
}

}  // namespace
