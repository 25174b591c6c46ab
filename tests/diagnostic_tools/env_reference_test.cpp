// The environment reference build's fixed pieces: result texts, the boundary map, the
// raw-data-near and base-flat checks, and both logs byte for byte.
#include "diagnostics/env_reference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kvsim_process.h"

namespace kv::diag {
namespace {

// Codes 0 to 13 are results; 14 and -1 lie just outside on either side and must give the bare
// prefix, so the lookup has to be bounded at both ends. The spelling "frequence" belongs to the
// compared text, and correcting it in one place alone breaks the match.
TEST(EnvResultText, TextsOfTheCodes) {
    EXPECT_STREQ(envResultText(0), "Result : Build complete.");
    EXPECT_STREQ(envResultText(1),
                 "Result : Build failed. Can not get information for frequence hopping.");
    EXPECT_STREQ(envResultText(6), "Result : Build failed. Environment too noisy.");
    EXPECT_STREQ(envResultText(13),
                 "Result : Build failed. Can not change frequency hopping mode or frequence.");
    EXPECT_STREQ(envResultText(14), "Result :");
    EXPECT_STREQ(envResultText(-1), "Result :");
}

// Bit 0: no reference initialized; bit 8: a build runs. Other bits change nothing.
TEST(EnvStatusText, EveryCombinationOfTheTwoBits) {
    EXPECT_STREQ(envStatusText(0x0000), "Status [Active]");
    EXPECT_STREQ(envStatusText(0x0001), "Status [Not Initialized]");
    EXPECT_STREQ(envStatusText(0x0100), "Status [Active, Building]");
    EXPECT_STREQ(envStatusText(0x0101), "Status [Not Initialized, Building]");
    // 0xFEFE sets all 16 bits except bits 0 and 8, so a comparison of the whole word instead of
    // the two masked bits would fail here.
    EXPECT_STREQ(envStatusText(0xFEFE), "Status [Active]");
}

// Makes a chip record from line counts in panel order. The count and every entry are narrowed to a
// byte, so values above 255 would wrap.
KVDriveIC chips(const std::vector<int>& lines) {
    KVDriveIC d{};
    d.count = uint8_t(lines.size());
    int i = 0;
    for (int n : lines) d.lines[i++] = uint8_t(n);
    return d;
}

// One map entry is expected for each column: 1 marks the last line of a chip, 2 an edge entry
// without a chip end, 0 anything else.
struct BoundaryCase {
    const char* name;
    int columns, skip;
    std::vector<int> lines;
    std::vector<uint8_t> expected;
};

class Boundary : public ::testing::TestWithParam<BoundaryCase> {};

// Chip ends come from the running sum of lines, less the skipped lines, less one. With lines {4,
// 4} and skip 1 that gives 4 - 1 - 1 = 2 and 8 - 1 - 1 = 6.
TEST_P(Boundary, MarksChipEndsAndEdges) {
    const auto& c = GetParam();
    EXPECT_EQ(boundaryMap(c.columns, c.skip, chips(c.lines)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Boundary,
    ::testing::Values(
        // Two chips of 4 lines end at columns 3 and 7; edges at 0 and G − 2.
        BoundaryCase{"TwoChips", 8, 0, {4, 4}, {2, 0, 0, 1, 0, 0, 2, 1}},
        // One skipped line moves the chip ends one column left; the edge entry keeps 1.
        BoundaryCase{"SkippedLine", 8, 1, {4, 4}, {2, 0, 1, 0, 0, 0, 1, 0}},
        // A chip end on an edge entry keeps 1.
        BoundaryCase{"EndOnEdge", 6, 0, {5, 4}, {2, 0, 0, 0, 1, 0}},
        // Lines beyond the panel are not marked; no chips leaves only the edges.
        BoundaryCase{"BeyondThePanel", 4, 0, {9}, {2, 0, 2, 0}},
        BoundaryCase{"NoChips", 5, 0, {}, {2, 0, 0, 2, 0}}),
    [](const auto& info) { return info.param.name; });

// Values are listed row by row, so node (r, c) is at r * columns + c. The caller must pass rows *
// columns of them.
Matrix matrix(int rows, int columns, std::vector<uint16_t> v) {
    return Matrix{rows, columns, std::move(v)};
}

// The outer pairs differ by 400, which is within half of 1000 but not within half of 600. They
// come once falling and once rising, so the share may not be taken from the smaller value in
// either order.
TEST(RawDataNear, EdgeRowPairsAllowHalfInnerPairsAQuarter) {
    // Four rows of one column: edge pairs differ by 40 %, the inner pair by 20 %.
    auto base = matrix(4, 1, {1000, 600, 600, 1000});
    std::vector<uint8_t> flags(4, 0), boundary{2};
    EXPECT_TRUE(checkRawDataNear(base, boundary, flags));
    // An inner pair differing by 30 % fails; the flag sits on the upper node.
    base = matrix(4, 1, {1000, 1000, 700, 700});
    // The inner difference of 300 exceeds a quarter of 1000, which is 250. The passing call before
    // left the flags at zero, so the one flag found is from this call.
    EXPECT_FALSE(checkRawDataNear(base, boundary, flags));
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, kSensorNearFault, 0, 0}));
}

// With a single row there are no row pairs, so only the column check can decide the result.
TEST(RawDataNear, ColumnPairsAcrossABoundaryAllowHalf) {
    auto base = matrix(1, 3, {1000, 600, 1000});
    std::vector<uint8_t> flags(3, 0);
    EXPECT_TRUE(checkRawDataNear(base, {1, 1, 0}, flags));
    // Entry c of the map governs the pair of columns c and c + 1. With entry 1 cleared, the second
    // pair's 400 is held to 250 and fails, and the flag goes to its left node.
    EXPECT_FALSE(checkRawDataNear(base, {1, 0, 0}, flags));
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, kDriverNearFault, 0}));
}

TEST(RawDataNear, ValuesAreSigned) {
    // 0xFFFF is −1: far from 100 whatever the share.
    auto base = matrix(1, 2, {100, 0xFFFF});
    // The signed difference is 101, more than even half of 100.
    std::vector<uint8_t> flags(2, 0);
    EXPECT_FALSE(checkRawDataNear(base, {2, 0}, flags));
}

TEST(BaseFlat, InnerStepsCountAgainstTheFingerThreshold) {
    // 3 × 5: inner nodes are row 1, columns 1 and 2.
    auto base = matrix(3, 5, {0, 0, 0, 0, 0, 0, 100, 160, 100, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> flags(15, 0);
    std::vector<uint8_t> boundary(5, 0);
    // A step belongs to its left node: 100 to 160 is flagged at index 6 and 160 to 100 at index 7.
    // The flag depends on the mode, so one flag array can hold the results of several modes.
    auto m = checkBaseFlat(1, base, boundary, 40, flags);
    EXPECT_EQ(m.largest, 60);
    EXPECT_EQ(m.count, 3);  // (60 + 60) / 40
    EXPECT_TRUE(m.failed);  // 60 > 4 · 40 / 3 = 53
    EXPECT_EQ(flags[6], baseFlatFlag(1));
    EXPECT_EQ(flags[7], baseFlatFlag(1));
    // Across a boundary the step counts two thirds: 40, below the limit.
    boundary = {0, 1, 1, 0, 0};
    std::fill(flags.begin(), flags.end(), 0);
    // Both steps shrink from 60 to 40, so the count becomes (40 + 40) / 40 = 2.
    m = checkBaseFlat(0, base, boundary, 40, flags);
    EXPECT_EQ(m.largest, 40);
    EXPECT_EQ(m.count, 2);
    EXPECT_FALSE(m.failed);
}

TEST(BaseFlat, TooManyStepsFailTheCount) {
    // 3 rows × 30 columns, inner steps of 40 alternate: 27 steps ≥ T_F.
    std::vector<uint16_t> v(90, 0);
    // Only the middle row varies. Its steps start at columns 1 to 27, and 27 * 40 / 40 gives the
    // count of 27. The largest step of 40 stays below the limit of 53, so the count alone fails
    // the mode.
    for (int c = 0; c < 30; ++c) v[size_t(30 + c)] = uint16_t(c % 2 ? 40 : 0);
    std::vector<uint8_t> flags(90, 0);
    const auto m = checkBaseFlat(0, matrix(3, 30, v), std::vector<uint8_t>(30, 0), 40, flags);
    EXPECT_EQ(m.largest, 40);
    EXPECT_EQ(m.count, 27);
    EXPECT_TRUE(m.failed);
}

// A threshold of zero must not be used as a divisor. An even panel has no step and passes; raising
// one node by 1 makes a step up and a step down, hence the count of 2.
TEST(BaseFlat, ZeroFingerThresholdFailsAnyStep) {
    std::vector<uint8_t> flags(15, 0);
    auto m = checkBaseFlat(0, matrix(3, 5, std::vector<uint16_t>(15, 7)),
                           std::vector<uint8_t>(5, 0), 0, flags);
    EXPECT_FALSE(m.failed);
    auto bumpy = matrix(3, 5, std::vector<uint16_t>(15, 7));
    bumpy.values[7] = 8;
    m = checkBaseFlat(0, bumpy, std::vector<uint8_t>(5, 0), 0, flags);
    EXPECT_TRUE(m.failed);
    EXPECT_EQ(m.count, 2);
}

// The slave version is filled in even without slaves, so a log that prints it must be following
// hasSlaves and not the text.
LogHeaderInfo header(bool slaves) {
    LogHeaderInfo h;
    h.logTime = "2026/12/25 09:30:05";
    h.function = "Build Environment Reference";
    h.firmwareVersion = "KV3500 1.2.345";
    h.hasSlaves = slaves;
    h.slaveVersion = "KV3500 1.2.345";
    h.panel = "PNL156FW";
    h.coverLens = "1.1 mm glass";
    return h;
}

TEST(EnvLogs, FirstGenerationLogListsTheModesMeasured) {
    FirstGenerationLog log;
    // Measures are stored mode by mode, 3 modes of 2 frequencies making 6. Only one mode was
    // started, so the log ends after its two rows.
    log.threshold = 11;
    log.modes = 3;
    log.frequencies = 2;
    log.modesStarted = 1;
    log.measures.resize(6);
    // The differences are stored rising from 1 to 15, while the log prints them from the largest
    // down.
    for (int i = 0; i < 15; ++i) log.measures[0].largest[size_t(i)] = i + 1;
    log.measures[0].mean = 10;
    log.measures[1].mean = 12;
    const std::string expected =
        "\nWrite Log Time : 2026/12/25 09:30:05\n"
        "\nApplication Version : Korvanta QTXUtility 1.2.0\n"
        "\nFunction : Build Environment Reference\n"
        "\nMaster   Version : KV3500 1.2.345\nSlave Version :, KV3500 1.2.345\n"
        "\nPanel Information : PNL156FW\nCover Lens : 1.1 mm glass\n"
        "\nThreshold : 11\n"
        "\nFrequency mode : 0\n"
        "\nFH index, Mean, 1st ~ 15th diff\n\n"
        "0, 10,15,14,13,12,11,10,9,8,7,6,5,4,3,2,1\n"
        "1, 12,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n";
    EXPECT_EQ(firstGenerationLog(header(true), log), expected);
}

TEST(EnvLogs, NewerLogShowsEveryStageReached) {
    NewerLog log;
    // Stage 3 stands for noise, raw data near and one base-flat mode. Two modes exist, so both
    // noise lines appear but only mode 0 has a base-flat part.
    log.stage = 3;
    log.noiseThreshold = 9;
    log.fingerThreshold = 40;
    log.modes = 2;
    log.noise = {4, 150, 0, 0};
    log.baseline = Matrix{2, 3, {10, 20, 30, 40, 50, 60}};
    // A star marks a flagged node in the section its flag belongs to. The driver flag at index 2
    // sits in the last column, which has no right neighbour and is not printed in that section, so
    // no star appears there.
    log.flags = {kSensorNearFault, 0, kDriverNearFault, 0, baseFlatFlag(0), 0};
    // The underscore in the base-flat part follows entries of 1, here column 1; the edge value 2
    // in column 0 gets none.
    log.boundary = {2, 1, 0};
    log.modeBuffers = {log.baseline};
    log.flat = {BaseFlatMode{70, 23, true}};
    log.result = 9;
    const std::string expected =
        "\nWrite Log Time : 2026/12/25 09:30:05\n"
        "\nApplication Version : Korvanta QTXUtility 1.2.0\n"
        "\nFunction : Build Environment Reference\n"
        "\nFirmware Version : KV3500 1.2.345\n"
        "\nPanel Information : PNL156FW\nCover Lens : 1.1 mm glass\n"
        "\n[Noise]\nThreshold : 9\nFrequency Mode 0:,4\nFrequency Mode 1:,150\n"
        "\n[Raw data near]\nSensor :\n*10,20,30,\n"
        "\nDriver :\n10,20,\n40,50,\n"
        "\n[Base Flat]\nMax TH : 53\nCount TH : 22\n"
        "\nFrequency Mode 0\n10,_20,30,\n40,_*50,60,\n"
        "Max : 70\nCount : 23\n*Fail\n"
        "\n[Build Result]\nResult : Build failed. Check base flat failed.\n";
    EXPECT_EQ(newerLog(header(false), log), expected);
}

// The stage keeps its default, so no check section is written. The spacing of the master and slave
// lines differs from the first-generation log, so the two headers cannot share one text.
TEST(EnvLogs, NewerLogOfABuildThatEndedEarlyHasOnlyTheResult) {
    NewerLog log;
    log.result = 2;
    const std::string text = newerLog(header(true), log);
    EXPECT_NE(text.find("\nMaster Version : KV3500 1.2.345\nSlave  Version :, KV3500 1.2.345\n"),
              std::string::npos);
    EXPECT_EQ(text.find("[Noise]"), std::string::npos);
    EXPECT_NE(text.find("\n[Build Result]\nResult : Build failed. Can not start build "
                        "environment reference in firmware.\n"),
              std::string::npos);
}

TEST(EnvLog, AppendsToAFileButNeverThroughALinkOrIntoAFifo) {
    kvtest::TempDir dir;
    const std::string log = dir.file("env.log");
    EXPECT_TRUE(appendLog(log, "first\n"));
    EXPECT_TRUE(appendLog(log, "second\n"));
    std::ifstream in(log);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "first\nsecond\n");
    const std::string victim = dir.file("victim");
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, dir.file("link.log"));
    // Refusing is not enough: the link's target must also keep its content, which is read back
    // below.
    EXPECT_FALSE(appendLog(dir.file("link.log"), "through"));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    // Opening a FIFO for writing normally blocks until a reader comes, so an appendLog that did
    // this would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("fifo.log").c_str(), 0600), 0);
    EXPECT_FALSE(appendLog(dir.file("fifo.log"), "waits for no reader"));
}

}  // namespace
}  // namespace kv::diag
