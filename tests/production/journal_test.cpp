// The results journal: one JSON line per run, appended by several writers at once without
// losing or mixing a line.
#include "production/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "kvplatform/append_file.h"
#include "kvsim_process.h"

namespace kv::production {
namespace {

// Checks the journal from the single line up to the folder. journalLine gets a filled RunRecord
// and its text is searched for exact JSON fragments. platform::appendRecord is called by several
// processes at once on one file, which is then read back line by line. appendJournal is given a
// folder that cannot be made, no folder at all and one that has yet to be created.
TEST(Journal, ARunIsOneLineOfJson) {
    RunRecord r;
    r.time = 0;
    r.host = "line \"3\"";
    r.model = "KV3500";
    r.versionsBefore = {"KV3500.1.2.345"};
    r.versionsAfter = {"KV3500.1.3.345", "KV3500S.1.3.345"};
    r.steps = {{"firmware", true, {"Firmware Update State", "Firmware Update Success."}},
               {"open/short", false, {"Open / Short Test Failed."}}};
    r.resultFile = "/r/TestFail/KV3500_B_000000.csv";
    const std::string line = journalLine(r);
    ASSERT_EQ(line.back(), '\n');
    // The first line end is also the last character, so no text inside the record breaks the line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_NE(line.find("\"host\":\"line \\\"3\\\"\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"versionsAfter\":[\"KV3500.1.3.345\",\"KV3500S.1.3.345\"]"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("{\"step\":\"open/short\",\"verdict\":\"fail\",\"lines\":[\"Open / "
                        "Short Test Failed.\"],\"durationMs\":0}"),
              std::string::npos)
        << line;
    // One failed step fails the run although the firmware step passed. The brace shows that the
    // result is the last member.
    EXPECT_NE(line.find("\"result\":\"fail\"}"), std::string::npos) << line;
}

TEST(Journal, WritersAppendingAtOnceLoseAndMixNoLine) {
    kvtest::TempDir dir;
    const std::string path = dir.file("results.jsonl");
    constexpr int kWriters = 4, kLines = 100;
    constexpr size_t kLength = 9000;  // longer than a pipe's atomic write
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each writer repeats a letter of its own, writer 2 for example the c, so a mixed line
            // shows as a second letter.
            const std::string line = std::string(kLength, static_cast<char>('a' + w)) + "\n";
            std::string error;
            for (int i = 0; i < kLines; ++i)
                if (!platform::appendRecord(path, line, error)) _exit(1);
            // Leaving with _exit keeps the child from going on with the rest of the test program
            // as a second copy of it.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        ASSERT_EQ(line.size(), kLength) << count;
        // Nothing differs from the first letter only when one writer wrote the whole line.
        ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << count;
    }
    // 4 writers with 100 lines each make 400, so a lost line shows here even if the others are
    // whole.
    EXPECT_EQ(count, kWriters * kLines);
}

TEST(Journal, AFolderThatCannotBeMadeIsReported) {
    kvtest::TempDir dir;
    std::ofstream(dir.file("blocked")) << "x";
    std::string error;
    // A plain file stands where the folder would have to be.
    EXPECT_FALSE(appendJournal(dir.file("blocked"), RunRecord{}, error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
    EXPECT_FALSE(appendJournal("", RunRecord{}, error));
    EXPECT_EQ(error, "no result folder is set");
    // Neither level exists yet, so both have to be created on the way.
    EXPECT_TRUE(appendJournal(dir.file("new/folder"), RunRecord{}, error)) << error;
}

}  // namespace
}  // namespace kv::production
