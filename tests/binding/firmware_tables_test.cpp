// The firmware's panel-size and cover-lens tables kept per firmware in the cache folder:
// read once, given back without asking the controller, read again for another firmware or
// on request, and a cache file that does not read is never believed.
#include "binding/firmware_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvsim_process.h"

namespace kv::binding {
namespace {

using Texts = std::vector<std::optional<std::string>>;

// A firmware table: codes 1 and 3 have texts, the others are rejected.
struct Controller {
    std::map<int, std::string> table{{1, "ABC 1234 15.6\""}, {3, "DEF 5678 21.5\" (W)"}};
    int reads = 0;
    FirmwareTables::Query query() {
        // The lambda holds the controller by pointer and looks in the table when asked, so a test
        // can change the texts between calls. A rejected code gives nullopt, which is not the same
        // as an empty text.
        return [this](int code) -> std::optional<std::string> {
            ++reads;
            const auto it = table.find(code);
            if (it == table.end()) return std::nullopt;
            return it->second;
        };
    }
};

// The index is the code. Asking with last code 4 covers 0 to 4 inclusive, hence five entries and
// five reads.
const Texts kExpected = {std::nullopt, "ABC 1234 15.6\"", std::nullopt, "DEF 5678 21.5\" (W)",
                         std::nullopt};

KVFirmwareInfo firmware(uint16_t minor) {
    KVFirmwareInfo info{};
    info.product = 3500;
    info.major = 1;
    info.minor = minor;
    info.build = 345;
    info.bootMajor = 1;
    info.bootMinor = 5;
    return info;
}

class FirmwareTablesTest : public ::testing::Test {
  protected:
    std::string file() const { return dir.file("cache/Korvanta Utility/firmware-tables"); }
    std::string contents() const {
        std::ifstream in(file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    kvtest::TempDir dir;
    Controller controller;
    const std::string key = FirmwareTables::keyOf(firmware(2));
};

TEST_F(FirmwareTablesTest, KeptTablesAreGivenBackWithoutReadingTheController) {
    FirmwareTables tables(file());
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    // Codes 0 to 4 cost five reads. The second call adds none, so the rejections of 0, 2 and 4 are
    // kept as well as the two texts.
    EXPECT_EQ(controller.reads, 5);
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    EXPECT_EQ(controller.reads, 5);

    // The next run of the program finds them in the file.
    FirmwareTables nextRun(file());
    // The first object is still alive here, so the file has to be written by texts() itself and
    // not at destruction.
    EXPECT_EQ(nextRun.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    EXPECT_EQ(controller.reads, 5);
}

TEST_F(FirmwareTablesTest, EachTableIsKeptOnItsOwn) {
    FirmwareTables tables(file());
    tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query());
    controller.table = {{0, "1.1 mm Glass"}};
    EXPECT_EQ(tables.texts(key, FirmwareTables::kCoverLens, 1, controller.query()),
              (Texts{"1.1 mm Glass", std::nullopt}));
    EXPECT_EQ(controller.reads, 7);
}

TEST_F(FirmwareTablesTest, AnotherFirmwareReadsItsTablesAgain) {
    FirmwareTables tables(file());
    tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query());
    // The new text at code 2 must appear under the new key only: five more reads give 10, and the
    // old key still returns its rejection of code 2.
    controller.table[2] = "NEW 0000 10.1\"";
    const std::string updated = FirmwareTables::keyOf(firmware(3));
    ASSERT_NE(updated, key);
    const Texts now = tables.texts(updated, FirmwareTables::kPanelSize, 4, controller.query());
    EXPECT_EQ(now[2], "NEW 0000 10.1\"");
    EXPECT_EQ(controller.reads, 10);
    // Going back to the first firmware needs no reads: both are kept.
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    EXPECT_EQ(controller.reads, 10);
}

TEST_F(FirmwareTablesTest, TheKeyHoldsTheWholeVersion) {
    KVFirmwareInfo base = firmware(2);
    // Each copy changes one field of the base, so a key that left that field out would give two
    // firmwares the same tables.
    std::vector<KVFirmwareInfo> others(6, base);
    others[0].product = 3501;
    others[1].letter = 1;
    others[2].variant = 3;
    others[3].build = 346;
    others[4].bootMinor = 6;
    others[5].major = 2;
    for (const auto& other : others)
        EXPECT_NE(FirmwareTables::keyOf(other), FirmwareTables::keyOf(base));
}

TEST_F(FirmwareTablesTest, ReadAgainReadsEveryTableOnceMore) {
    FirmwareTables tables(file());
    tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query());
    tables.readAgain();
    // Erased after readAgain(), so nullopt for code 3 can come only from a fresh read: 5 + 5 = 10.
    // The call after that adds none, so readAgain() does not switch keeping off.
    controller.table.erase(3);
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query())[3],
              std::nullopt);
    EXPECT_EQ(controller.reads, 10);
    tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query());
    EXPECT_EQ(controller.reads, 10);
}

TEST_F(FirmwareTablesTest, AWiderRangeReadsOnlyTheNewCodes) {
    FirmwareTables tables(file());
    tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query());
    controller.table[6] = "GHI 9 7.0\"";
    // Codes 0 to 4 are already known, so last code 6 asks only for 5 and 6: 5 + 2 = 7 reads.
    const Texts wider = tables.texts(key, FirmwareTables::kPanelSize, 6, controller.query());
    EXPECT_EQ(wider.size(), 7u);
    EXPECT_EQ(wider[6], "GHI 9 7.0\"");
    EXPECT_EQ(controller.reads, 7);
}

TEST_F(FirmwareTablesTest, AControllerThatGaveNothingIsNotKept) {
    FirmwareTables tables(file());
    // With an empty table all five codes are rejected. If that were stored, a controller that once
    // failed to answer would show no texts from then on.
    controller.table.clear();
    tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query());
    controller.table = {{1, "ABC 1234 15.6\""}, {3, "DEF 5678 21.5\" (W)"}};
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    EXPECT_EQ(controller.reads, 10);
}

TEST_F(FirmwareTablesTest, TextsWithAnyByteButZeroSurviveTheFile) {
    // Covers what a text file could lose: an empty text as against a rejection, a tab, a quote, a
    // byte above 127 and a text of 40 bytes. The second object adds no reads, so the count stays
    // at 3.
    controller.table = {{0, ""}, {1, "a b\tc\"\xB0"}, {2, std::string(40, 'x')}};
    FirmwareTables(file()).texts(key, FirmwareTables::kCoverLens, 2, controller.query());
    EXPECT_EQ(FirmwareTables(file()).texts(key, FirmwareTables::kCoverLens, 2, controller.query()),
              (Texts{"", "a b\tc\"\xB0", std::string(40, 'x')}));
    EXPECT_EQ(controller.reads, 3);
}

TEST_F(FirmwareTablesTest, OnlyTheMostRecentlyUsedFirmwaresAreKept) {
    FirmwareTables tables(file());
    // The bound is inclusive, so one firmware more than the limit is stored and the least recently
    // used, minor 0, drops out. Code 1 has a text, so none of these results is skipped as empty.
    for (uint16_t minor = 0; minor <= FirmwareTables::kMaxFirmwares; ++minor)
        tables.texts(FirmwareTables::keyOf(firmware(minor)), FirmwareTables::kCoverLens, 1,
                     controller.query());
    EXPECT_EQ(contents().find(FirmwareTables::keyOf(firmware(0))), std::string::npos);
    EXPECT_NE(contents().find(FirmwareTables::keyOf(firmware(1))), std::string::npos);
    const int before = controller.reads;
    FirmwareTables(file()).texts(FirmwareTables::keyOf(firmware(1)), FirmwareTables::kCoverLens, 1,
                                 controller.query());
    EXPECT_EQ(controller.reads, before);
}

struct BadFile {
    const char* name;
    // A std::string, because the NotText case holds a zero byte that a C string would end at.
    std::string text;
};

class FirmwareTablesBadFileTest : public FirmwareTablesTest,
                                  public ::testing::WithParamInterface<BadFile> {};

// A file with the right tables for the key but something wrong elsewhere: nothing of it is
// believed, the controller is read and the file is written anew.
TEST_P(FirmwareTablesBadFileTest, IsIgnoredAndReplaced) {
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
    {
        std::ofstream out(file(), std::ios::binary);
        out << GetParam().text;
    }
    FirmwareTables tables(file());
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    // Five reads mean that even the lines in good order were dropped. The size check below shows
    // that the old content was replaced, not appended to.
    EXPECT_EQ(controller.reads, 5);
    const std::string written = contents();
    EXPECT_EQ(written.rfind("Korvanta Utility firmware tables 1\n", 0), 0u) << written;
    EXPECT_LT(written.size(), 400u);
    EXPECT_EQ(FirmwareTables(file()).texts(key, FirmwareTables::kPanelSize, 4, controller.query()),
              kExpected);
    EXPECT_EQ(controller.reads, 5);
}

// Lies about the tables of the key: code 3 without a text, the others rejected.
std::string kept(const std::string& extra) {
    const std::string key = FirmwareTables::keyOf(firmware(2));
    // A line gives table, code and then the text as hex bytes, or - for a rejected code: 0 1 41 is
    // table 0, code 1, text A. The controller has other texts, so an answer shows where it came
    // from.
    return "Korvanta Utility firmware tables 1\nfirmware 1 " + key +
           "\n0 0 -\n0 1 41\n0 2 -\n0 3 -\n0 4 -\n" + extra;
}

// The same file without the fault is believed: the controller is not asked.
TEST_F(FirmwareTablesTest, AFileThatReadsIsBelieved) {
    std::filesystem::create_directories(std::filesystem::path(file()).parent_path());
    { std::ofstream(file(), std::ios::binary) << kept("0 5 -     \n"); }
    const Texts texts =
        FirmwareTables(file()).texts(key, FirmwareTables::kPanelSize, 5, controller.query());
    EXPECT_EQ(texts,
              (Texts{std::nullopt, "A", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(controller.reads, 0);
}

// The first line is 35 bytes with its newline, which substr(35) cuts off. 82 hex digits make 41
// bytes, one more than the 40 that survive in an earlier test. Several added lines belong to table
// 1, which is not asked for, so one bad line has to reject the whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareTablesBadFileTest,
    ::testing::Values(
        BadFile{"WrongFirstLine", "firmware tables 1\n" + kept("").substr(35)},
        BadFile{"Empty", ""}, BadFile{"NotText", std::string("\0\1\2\3", 4)},
        BadFile{"OddHex", kept("1 0 414\n")}, BadFile{"NotHex", kept("1 0 4g\n")},
        BadFile{"ZeroByte", kept("1 0 4100\n")},
        BadFile{"TextTooLong", kept("1 0 " + std::string(82, '4') + "\n")},
        BadFile{"CodeTooBig", kept("1 256 41\n")}, BadFile{"NegativeCode", kept("1 -1 41\n")},
        BadFile{"UnknownTable", kept("2 0 41\n")}, BadFile{"CodeTwice", kept("0 1 42\n")},
        BadFile{"TrailingWord", kept("1 0 41 42\n")},
        BadFile{"CodeBeforeFirmware",
                "Korvanta Utility firmware tables 1\n0 0 41\n" + kept("").substr(35)},
        BadFile{"FirmwareTwice", kept("firmware 2 " + FirmwareTables::keyOf(firmware(2)) + "\n")},
        BadFile{"Oversized", kept("0 5 -" + std::string(FirmwareTables::kMaxFileBytes, ' '))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwareTablesTest, AFileThatCannotBeWrittenStillGivesTheTexts) {
    // The cache folder's place is taken by a file.
    { std::ofstream(dir.file("cache")) << "x"; }
    // The folder cannot be created beneath a plain file, so nothing is saved. The second call
    // still adds no reads: the texts are held in memory too.
    FirmwareTables tables(file());
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    EXPECT_EQ(tables.texts(key, FirmwareTables::kPanelSize, 4, controller.query()), kExpected);
    EXPECT_EQ(controller.reads, 5);
}

TEST(FirmwareTablesFile, LivesInTheUsersCacheFolder) {
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied before setenv(), which may invalidate the pointer getenv() returned.
    const std::string saved = old ? old : "";
    setenv("XDG_CACHE_HOME", "/some/cache", 1);
    EXPECT_EQ(FirmwareTables::defaultFile(), "/some/cache/Korvanta Utility/firmware-tables");
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace kv::binding
