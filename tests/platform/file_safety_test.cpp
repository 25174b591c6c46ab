// Files the programs create and append to, and read: a planted link or FIFO is never written
// through nor waited for, a full disk leaves nothing half written under a final name, and a
// file larger than its format can hold is refused unread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kvplatform/append_file.h"
#include "kvplatform/files.h"
#include "kvplatform/private_profile.h"
#include "test_support.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::put;
using testing::TempDir;

size_t entries(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Runs body in a child whose files cannot grow beyond limit bytes (a disk that fills up at
// that size); the child's exit code.
int withFileLimit(rlim_t limit, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the program
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CreateFile, NeverReplacesAnythingAtTheName) {
    TempDir dir;
    const std::string path = dir.file("KV_B_120000.csv"), victim = dir.file("victim");
    EXPECT_EQ(createFile(path, "first"), CreateStatus::Created);
    EXPECT_EQ(createFile(path, "second"), CreateStatus::Exists);
    EXPECT_EQ(contentOf(path), "first");
    put(victim, "precious");
    fs::create_symlink(victim, dir.file("link.csv"));
    EXPECT_EQ(createFile(dir.file("link.csv"), "through"), CreateStatus::Exists);
    EXPECT_EQ(contentOf(victim), "precious");
    EXPECT_EQ(entries(dir.path()), 3u);  // no temporary file left behind
    std::string error;
    EXPECT_EQ(createFile("/proc/kv.csv", "x", &error), CreateStatus::Failed);
    EXPECT_FALSE(error.empty());
}

TEST(CreateFile, AFullDiskLeavesNoFileUnderTheName) {
    TempDir dir;
    const std::string path = dir.file("KV_B_120000.csv");
    const int code = withFileLimit(4096, [&] {
        std::string error;
        return createFile(path, std::string(10000, 'x'), &error) == CreateStatus::Failed ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(ReplaceFile, AFullDiskKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("picture.png");
    put(path, "old picture");
    const int code = withFileLimit(4096, [&] {
        return replaceFile(path,
                           [](std::ostream& out) {
                               out << std::string(10000, 'p');
                               return true;
                           })
                   ? 1
                   : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contentOf(path), "old picture");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AppendRecord, RefusesLinksAndWhatIsNoRegularFile) {
    TempDir dir;
    const std::string victim = dir.file("victim");
    put(victim, "precious\n");
    fs::create_symlink(victim, dir.file("results.jsonl"));
    std::string error;
    EXPECT_FALSE(appendRecord(dir.file("results.jsonl"), "{}\n", error));
    EXPECT_NE(error.find("a link"), std::string::npos) << error;
    EXPECT_EQ(contentOf(victim), "precious\n");

    // A FIFO, with and without a reader: refused at once, never waited for.
    const std::string fifo = dir.file("fifo.jsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(appendRecord(fifo, "{}\n", error));
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(appendRecord(fifo, "{}\n", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    char byte;
    EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went into it
    ::close(reader);
    fs::create_directory(dir.file("folder.jsonl"));
    EXPECT_FALSE(appendRecord(dir.file("folder.jsonl"), "{}\n", error));
}

TEST(AppendRecord, ARecordCutShortIsTakenBackAndTheNextStartsOnItsOwnLine) {
    TempDir dir;
    const std::string path = dir.file("results.jsonl");
    put(path, "{\"run\":1}\n");
    // The disk fills in the middle of the second record: nothing of it stays.
    const int code = withFileLimit(20, [&] {
        std::string error;
        if (appendRecord(path, "{\"run\":2,\"long\":\"................\"}\n", error)) return 1;
        return error.find("taken back") != std::string::npos ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(contentOf(path), "{\"run\":1}\n");
    // A line cut short by another cause (a crash) is ended before the next record.
    put(path, "{\"run\":1}\n{\"ru");
    std::string error;
    ASSERT_TRUE(appendRecord(path, "{\"run\":3}\n", error)) << error;
    EXPECT_EQ(contentOf(path), "{\"run\":1}\n{\"ru\n{\"run\":3}\n");
}

TEST(ReadWholeFile, RefusesFifosAndWhatIsLargerThanTheLimit) {
    TempDir dir;
    put(dir.file("small.ini"), "[a]\nb=1\n");
    std::string text, error;
    EXPECT_EQ(readWholeFile(dir.file("small.ini"), 100, text), ReadStatus::Read);
    EXPECT_EQ(text, "[a]\nb=1\n");
    EXPECT_EQ(readWholeFile(dir.file("small.ini"), 4, text, &error), ReadStatus::TooLarge);
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(readWholeFile(dir.file("fifo.ini"), 100, text, &error), ReadStatus::CannotOpen);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(readWholeFile(dir.file("missing.ini"), 100, text), ReadStatus::CannotOpen);
}

TEST(PrivateProfile, AFifoOrAHugeFileIsRefusedUnread) {
    TempDir dir;
    const std::string fifo = dir.file("QTXUtility.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(PrivateProfile::load(fifo));  // returns at once: no writer needed
    // A sparse file far beyond any settings file: not read into memory.
    const std::string huge = dir.file("huge.ini");
    put(huge, "[Default Threshold]\nLevelB=7\n");
    fs::resize_file(huge, 3 * kMaxProfileBytes);
    std::string error;
    EXPECT_FALSE(PrivateProfile::load(huge, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    fs::resize_file(huge, 40);
    EXPECT_EQ(PrivateProfile::load(huge)->value("default threshold", "levelb"), "7");
}

}  // namespace
}  // namespace kv::platform
