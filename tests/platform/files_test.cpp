// Reading only regular files, and replacing a file as a whole.
#include "kvplatform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::put;
using testing::TempDir;

// Puts openInputFile and replaceFile to work on real entries in a temporary folder. The open test
// offers one plain file and then a FIFO, a folder, a missing name and a device, which must all be
// refused. The replace tests pass a callback that writes the new content and returns whether it
// succeeded, then look at the target, at what else lies in the folder and at the reported error.
// The helper here is the body of a callback that succeeds.
bool writes(std::ostream& out, const std::string& text) {
    out << text;
    return true;
}

TEST(InputFile, OnlyARegularFileOpens) {
    TempDir dir;
    put(dir.file("file.kvp"), "KV data");
    auto in = openInputFile(dir.file("file.kvp"));
    ASSERT_TRUE(in);
    std::string word;
    *in >> word;
    EXPECT_EQ(word, "KV");

    ASSERT_EQ(::mkfifo(dir.file("fifo.kvp").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.kvp"));
    EXPECT_FALSE(openInputFile(dir.file("fifo.kvp")));  // returns at once, no writer needed
    EXPECT_FALSE(openInputFile(dir.file("folder.kvp")));
    EXPECT_FALSE(openInputFile(dir.file("missing.kvp")));
    EXPECT_FALSE(openInputFile("/dev/null"));
}

TEST(ReplaceFile, PlantedLinksAreNeverFollowed) {
    TempDir dir;
    const std::string target = dir.file("export.kvp"), victim = dir.file("victim");
    put(victim, "precious");
    // A link at the name an earlier version used for its temporary file, and the target
    // itself a link to the victim.
    fs::create_symlink(victim, target + ".part");
    fs::create_symlink(victim, target);
    std::string error;
    ASSERT_TRUE(replaceFile(
        target, [](std::ostream& out) { return writes(out, "new"); }, &error))
        << error;
    EXPECT_EQ(contentOf(victim), "precious");
    // The link itself gave way to a regular file. Writing through it would have left it a link and
    // changed the victim.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contentOf(target), "new");
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string target = dir.file("export.kvp");
    put(target, "old");
    ::chmod(target.c_str(), 0640);
    // The callback has already written when it returns false, so partial output has to be thrown
    // away too.
    EXPECT_FALSE(replaceFile(target, [](std::ostream& out) {
        out << "half";
        return false;
    }));
    EXPECT_EQ(contentOf(target), "old");
    // One entry is the target alone; a temporary file left beside it would make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(replaceFile(target, [](std::ostream& out) { return writes(out, "whole"); }));
    EXPECT_EQ(contentOf(target), "whole");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask keeps only the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions stay
}

TEST(ReplaceFile, AFolderThatTakesNoFileIsReported) {
    std::string error;
    EXPECT_FALSE(replaceFile(
        "/proc/kv-export.kvp", [](std::ostream& out) { return writes(out, "x"); }, &error));
    // rfind from position 0 matches only at the start, which leaves the system's own reason after
    // the colon free to vary.
    EXPECT_EQ(error.rfind("cannot create a file in /proc: ", 0), 0u) << error;
    TempDir dir;
    fs::create_directory(dir.file("folder.kvp"));
    EXPECT_FALSE(replaceFile(
        dir.file("folder.kvp"), [](std::ostream& out) { return writes(out, "x"); }, &error));
    EXPECT_TRUE(fs::is_directory(dir.file("folder.kvp")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kv::platform
