// A station's result folder on a disk that fills up, for real: a 48 KiB tmpfs. The journal
// keeps only whole lines, and no result file is left cut short or empty under its name.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "diagnostics/noise_file.h"
#include "diagnostics/open_short_file.h"
#include "kvsim_process.h"
#include "production/journal.h"

namespace kv::production {
namespace {

namespace fs = std::filesystem;

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        // Mounting takes root, as the test set-up runs (CI and the build machines).
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a 48 KiB tmpfs needs root";
        ASSERT_EQ(::mount("tmpfs", dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=48k,mode=0755"),
                  0)
            << "cannot mount a 48 KiB tmpfs on " << dir.path() << ": " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
    }
    // Fills the disk with a file of its own, which can be removed to make room again.
    void fill() {
        std::ofstream out(dir.file("filler"), std::ios::binary);
        const std::string block(1024, 'f');
        while (out.write(block.data(), block.size())) {
        }
    }
    static std::vector<std::string> lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    kvtest::TempDir dir;
    bool mounted = false;
};

TEST_F(FullDisk, TheJournalKeepsOnlyWholeLines) {
    std::ofstream(dir.file("filler"), std::ios::binary) << std::string(24 * 1024, 'f');
    RunRecord r;
    r.host = "station-1";
    r.model = "KV3500A";
    r.steps = {{"open/short", true, std::vector<std::string>(20, "Open / Short Test Success.")}};
    std::string error;
    int written = 0;
    for (; written < 1000; ++written) {
        r.time = written;
        if (!appendJournal(dir.path(), r, error)) break;
    }
    ASSERT_LT(written, 1000) << "the disk never filled";
    EXPECT_NE(error.find("taken back"), std::string::npos) << error;
    // Room again: the next run's line follows the last whole one.
    fs::remove(dir.file("filler"));
    r.time = 4242;
    ASSERT_TRUE(appendJournal(dir.path(), r, error)) << error;
    const auto journal = lines(dir.file(kJournalName));
    ASSERT_EQ(journal.size(), static_cast<size_t>(written) + 1);
    for (int i = 0; i <= written; ++i) {
        r.time = i < written ? i : 4242;
        EXPECT_EQ(journal[static_cast<size_t>(i)] + "\n", journalLine(r)) << i;
    }
}

TEST_F(FullDisk, NoResultFileIsLeftCutShortOrEmpty) {
    fill();
    const std::string big(60 * 1024, 'r');
    const auto openShort = diag::createFreeFile(
        dir.path(), "KV3500A_B7_120000", [](int k) { return k ? "_" + std::to_string(k) : ""; },
        big);
    EXPECT_EQ(openShort.status, diag::WriteResult::Failed);
    EXPECT_FALSE(openShort.error.empty());
    const auto noise = diag::writeNoiseFile(dir.path(), "KV3500A", "_B7_0101_STDEV", "noise");
    EXPECT_EQ(noise.status, diag::WriteResult::Failed);
    // Only the filler is there: no result file of any size, no temporary file.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"filler"});
    // With room again the same writes succeed.
    fs::remove(dir.file("filler"));
    EXPECT_EQ(diag::writeNoiseFile(dir.path(), "KV3500A", "_B7_0101_STDEV", "noise").status,
              diag::WriteResult::Written);
}

}  // namespace
}  // namespace kv::production
