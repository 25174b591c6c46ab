// qtx's update output: the terminal bar follows the engine's position to the end; plain
// output gives a line per tenth.
#include "update_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using kv::firmware::StatusKind;

// Plays one successful ten-block update through UpdateConsole and returns all it printed. The
// console sits in an inner scope, so it is destroyed while its stream is still open.
std::string drive(bool terminal) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    {
        qtx::UpdateConsole console(out, terminal);
        // The range is the highest block number, so 9 stands for ten blocks and the positions
        // below run from 1 to 10.
        console.progressRange(9);
        console.status("Programming Master...", StatusKind::ProgressFirst);
        for (int block = 1; block <= 10; ++block) {
            console.status("Programming Master...", StatusKind::ProgressUpdate);
            console.progressPosition(block);
        }
        console.finished(true);
        EXPECT_EQ(console.result(), 1);
    }
    // open_memstream guarantees buffer and size only after a flush or close, so the text is copied
    // after fclose. The buffer then belongs to the caller, hence the free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(UpdateConsole, TerminalBarReachesTheEnd) {
    const std::string text = drive(true);
    // The last carriage return starts the final redraw.
    const size_t last = text.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    const std::string full = "\r[##############################] 100% Programming Master...";
    EXPECT_EQ(text.substr(last, full.size()), full);
    EXPECT_EQ(text.back(), '\n');
}

TEST(UpdateConsole, PlainOutputHasNoControlCharacters) {
    const std::string text = drive(false);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\033'), std::string::npos);
    EXPECT_NE(text.find("Programming Master... (0/10)\n"), std::string::npos) << text;
}

}  // namespace
