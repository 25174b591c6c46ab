// A FIFO or a folder given where a parameter or firmware file belongs: every reader refuses
// it at once with its "cannot open" verdict instead of blocking in the open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kvsim_process.h"
#include "run_command.h"

namespace {

struct Case {
    const char* name;
    const char* command;  // qtx command taking the file last
    const char* file;     // the name the FIFO or folder gets
    bool fifo;
    int exit;
    const char* text;
};

class NotAFile : public ::testing::TestWithParam<Case> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new kvtest::TempDir;
        sim_ = new kvtest::KvsimProcess;
        ASSERT_TRUE(sim_->startSocket("hid", dir_->file("hid.sock")));
    }
    static void TearDownTestSuite() {
        delete sim_;
        delete dir_;
    }
    static kvtest::TempDir* dir_;
    static kvtest::KvsimProcess* sim_;
};
kvtest::TempDir* NotAFile::dir_ = nullptr;
kvtest::KvsimProcess* NotAFile::sim_ = nullptr;

TEST_P(NotAFile, IsRefusedAsACannotOpenFile) {
    const Case& c = GetParam();
    const std::string path = dir_->file(std::string(c.name) + "-" + c.file);
    if (c.fifo)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        ASSERT_TRUE(std::filesystem::create_directory(path));
    // A reader that blocks in the open is stopped and fails the exit code.
    const auto r = kvtest::runQtx(
        "timeout 5 env KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir_->file("hid.sock"),
        std::string(c.command) + " " + path + " </dev/null");
    EXPECT_EQ(r.code, c.exit) << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    // Nothing is said about a file that could not be read.
    EXPECT_EQ(r.out.find("combined file"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("programming file"), std::string::npos) << r.out;
}

constexpr const char* kParamText = "Load Parameter File Failed.";
constexpr const char* kFirmwareText = "the file cannot be opened";

INSTANTIATE_TEST_SUITE_P(
    Readers, NotAFile,
    ::testing::Values(
        Case{"ParamsCheckFifo", "params check", "p.kvp", true, 14, kParamText},
        Case{"ParamsCheckFolder", "params check", "p.kvp", false, 14, kParamText},
        Case{"ParamsImportFifo", "params import", "p.kvp", true, 14, kParamText},
        Case{"ParamsImportFolder", "params import", "p.kvp", false, 14, kParamText},
        Case{"FirmwareCheckFifo", "firmware check", "f.kvf", true, 20, kFirmwareText},
        Case{"FirmwareCheckFolder", "firmware check", "f.kvc", false, 20, kFirmwareText},
        Case{"FirmwareUpdateFifo", "firmware update", "f.kvc", true, 20, kFirmwareText},
        Case{"FirmwareUpdateFolder", "firmware update", "f.kvf", false, 20, kFirmwareText}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is no firmware file has no kind: nothing is said before it is refused.
TEST(NotFirmware, IsRefusedWithoutAKind) {
    const auto text = kvtest::runQtx("", "firmware check /etc/passwd --no");
    EXPECT_EQ(text.code, 21) << text.out;
    EXPECT_EQ(text.out, "qtx: firmware file refused: not a firmware file\n");
    const auto json = kvtest::runQtx("", "firmware check /etc/passwd --no --json");
    EXPECT_EQ(json.out,
              "{\"file\":\"/etc/passwd\",\"valid\":false,\"images\":[],"
              "\"reason\":\"not a firmware file\"}\n");
}

// An export that cannot be written gives the system's reason after the program's text.
TEST(ParamsExport, NamesWhyTheFileCouldNotBeWritten) {
    kvtest::TempDir dir;
    kvtest::KvsimProcess sim;
    ASSERT_TRUE(sim.startSocket("hid", dir.file("hid.sock")));
    const auto r = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + dir.file("hid.sock"),
                                  "params export " + dir.file("missing/p.kvp"));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out, "qtx: Export Parameter File Failed. cannot create a file in " +
                         dir.file("missing") + ": No such file or directory\n");
}

}  // namespace
