// The picture run of headless make run: QTXUtility with KV_SNAPSHOTS against kvsim saves a
// picture of every page, the Process List page included, and closes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

// Starts kvsim, runs QTXUtility offscreen with private XDG directories, and then checks that each
// listed page was reported on the output and saved as a picture.
TEST(SnapshotRun, PicturesEveryPageTheProcessListIncluded) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock")));
    for (const char* sub : {"config", "etc", "data", "runtime"})
        std::filesystem::create_directory(dir.file(sub));
    ::chmod(dir.file("runtime").c_str(), 0700);
    // The QTX environment variable must hold the path of the qtx program; QTXUtility is looked for
    // in the same directory.
    const std::string program =
        (std::filesystem::path(std::getenv("QTX")).parent_path() / "QTXUtility").string();
    // If the program does not close by itself, timeout ends it after 120 seconds and returns 124,
    // which fails the exit code check.
    const auto r = kvtest::runCommand(
        "env KV_SNAPSHOTS=1 QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=" + dir.file("config") +
        " XDG_CONFIG_DIRS=" + dir.file("etc") + " XDG_DATA_HOME=" + dir.file("data") +
        " XDG_RUNTIME_DIR=" + dir.file("runtime") +
        " KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock") + " timeout 120 " + program);
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string folder = dir.file("data") + "/Korvanta Utility/Screenshots/";
    for (const char* page :
         {"diagnostic", "parameters", "field-update", "debug", "process-list", "information"}) {
        const std::string picture = folder + "QTXUtility-" + page + ".png";
        EXPECT_NE(r.out.find("screenshot: " + picture + "\n"), std::string::npos) << page;
        // file_size throws when the picture is missing, which also fails the test.
        EXPECT_GT(std::filesystem::file_size(picture), 1000u) << page;
    }
}

}  // namespace
