// The noise statistics, grades and level rule as tables, the noise file's name sequence and
// the content of a known run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "diagnostics/batch_record.h"
#include "diagnostics/noise_file.h"
#include "kvsim_process.h"

namespace kv::diag {
namespace {

// Checks the noise arithmetic and its text output without a controller. The grade and level rules
// are plain functions run from tables. Other tests feed made-up frames to a NoiseSamples: reset
// fixes the geometry, kNoiseSamples frames of the same geometry are appended, and evaluate turns
// them into sigmas, summaries, grades, shares and the level, which noiseText can then print. The
// last test writes numbered files into a temporary directory.
struct GradeCase {
    const char* name;
    double sigma;
    int threshold;
    Grade expected;
};
class Grades : public ::testing::TestWithParam<GradeCase> {};
TEST_P(Grades, Rule) {
    EXPECT_EQ(gradeOf(GetParam().sigma, GetParam().threshold), GetParam().expected);
}
// 4 sigma above the threshold is noisy, 6 sigma within it is best, and the rest is normal. At 24
// the limits are sigma 6 and 4, and a value on a limit gets the better grade. At 0 both limits are
// 0, so no normal grade is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grades,
    ::testing::Values(GradeCase{"ZeroSigmaBest", 0.0, 24, Grade::Best},
                      GradeCase{"ZeroThresholdAnyNoiseNoisy", 0.01, 0, Grade::Noisy},
                      GradeCase{"ZeroThresholdNoNoiseBest", 0.0, 0, Grade::Best},
                      GradeCase{"QuarterIsNormal", 6.0, 24, Grade::Normal},
                      GradeCase{"AboveQuarterNoisy", 6.01, 24, Grade::Noisy},
                      GradeCase{"SixthIsBest", 4.0, 24, Grade::Best},
                      GradeCase{"AboveSixthNormal", 4.01, 24, Grade::Normal}),
    [](const auto& info) { return std::string(info.param.name); });

struct LevelCase {
    const char* name;
    // Shares in percent, adding up to 100 in each case.
    double best, normal, noisy;
    int level;
};
class Levels : public ::testing::TestWithParam<LevelCase> {};
TEST_P(Levels, Rule) {
    const auto& c = GetParam();
    EXPECT_EQ(levelOf(c.best, c.normal, c.noisy), c.level);
}
// A lower level is better. It does not follow the noisy share alone: 75/24/1 gives 2, but 75/25/0
// gives 3, because the normal share has reached 25.
INSTANTIATE_TEST_SUITE_P(Boundaries, Levels,
                         ::testing::Values(LevelCase{"AllBestGreat", 100, 0, 0, 0},
                                           LevelCase{"Best95Normal5Good", 95, 5, 0, 1},
                                           LevelCase{"OneNoisyNodeNotGood", 99, 0, 1, 2},
                                           LevelCase{"Best94Ok", 94, 6, 0, 2},
                                           LevelCase{"Best75Normal24Ok", 75, 24, 1, 2},
                                           LevelCase{"Normal25Poor", 75, 25, 0, 3},
                                           LevelCase{"Best74Normal18Poor", 74, 18, 8, 3},
                                           LevelCase{"Noisy81Poor", 0, 19, 81, 3},
                                           LevelCase{"Noisy82Bad", 0, 18, 82, 4},
                                           LevelCase{"Normal17Bad", 70, 17, 13, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 2 x 2 matrix, one sector column, self values; samples chosen per node.
NoiseSamples knownRun(int threshold) {
    NoiseSamples s;
    s.reset(Geometry{2, 2, 1, 2, 2});
    for (int i = 0; i < kNoiseSamples; ++i) {
        Frame f(Geometry{2, 2, 1, 2, 2});
        // Half of the 50 samples are odd, so each alternating value has its mean exactly midway,
        // 115 for node 3, and is equally far from it in each sample.
        const bool odd = i % 2;
        // Node 0 constant; node 1 100/102; node 2 100/110; node 3 100/130.
        f.mutualValues() = {3000, uint16_t(odd ? 102 : 100), uint16_t(odd ? 110 : 100),
                            uint16_t(odd ? 130 : 100)};
        // The second value swings by 2 around 2002, which gives the sigma 2.02 and, with the
        // constant first value, the sector average 1.01 in the file test.
        f.sectorValues() = {2000, uint16_t(odd ? 2004 : 2000)};
        f.selfValues() = {1500, 1500};
        s.append(f);
    }
    s.evaluate(threshold);
    return s;
}

TEST(NoiseStats, KnownRunSigmasSummaryGradesLevel) {
    const NoiseSamples s = knownRun(24);
    const KindSamples& m = s.kind(NoiseKind::Mutual);
    // The 50 squares of 1 are divided by n − 1 = 49, so the unit is about 1.0102; a sigma that
    // divided by 50 would give exactly 1 and fail the comparisons below.
    const double unit = std::sqrt(50.0 / 49.0);  // +-1 around the mean, 50 samples
    EXPECT_DOUBLE_EQ(m.sigma[0], 0);
    EXPECT_DOUBLE_EQ(m.sigma[1], 1 * unit);
    EXPECT_DOUBLE_EQ(m.sigma[2], 5 * unit);
    EXPECT_DOUBLE_EQ(m.sigma[3], 15 * unit);
    EXPECT_DOUBLE_EQ(m.mean[3], 115);
    // The summary is taken over the four sigmas, not over the readings.
    EXPECT_DOUBLE_EQ(m.summary.largest, 15 * unit);
    EXPECT_DOUBLE_EQ(m.summary.smallest, 0);
    EXPECT_DOUBLE_EQ(m.summary.average, 21 * unit / 4);
    // T = 24: 6 sigma of node 2 is 30.6 (normal), 4 sigma of node 3 is 61 (noisy).
    EXPECT_EQ(s.grades(),
              (std::vector<Grade>{Grade::Best, Grade::Best, Grade::Normal, Grade::Noisy}));
    EXPECT_DOUBLE_EQ(s.bestShare(), 50);
    EXPECT_DOUBLE_EQ(s.normalShare(), 25);
    EXPECT_DOUBLE_EQ(s.noisyShare(), 25);
    // 50 % best is too little for level 2, but 25 % normal is enough to keep the level at 3
    // instead of 4.
    EXPECT_EQ(s.level(), 3);
}

TEST(NoiseStats, WithoutSectorDataTheSummaryStaysAtItsStart) {
    NoiseSamples s;
    s.reset(Geometry{1, 2, 0, 0, 1});
    for (int i = 0; i < kNoiseSamples; ++i) {
        Frame f(Geometry{1, 2, 0, 0, 1});
        f.mutualValues() = {1000, 1000};
        f.selfValues() = {700};
        s.append(f);
    }
    s.evaluate(10);
    const KindSummary& sector = s.kind(NoiseKind::Sector).summary;
    EXPECT_EQ(sector.average, 0);
    EXPECT_EQ(sector.largest, 0);
    // The smallest value starts at 65535 and no sigma lowers it. The average above has to be 0
    // although there is no count to divide by.
    EXPECT_EQ(sector.smallest, 65535);
    EXPECT_EQ(s.level(), 0);  // all mutual nodes best: GREAT
}

LogHeaderInfo header() {
    // The function and the second batch are left unset; the expected text still has the function
    // line Noise Level and an empty Batch2 line.
    LogHeaderInfo h;
    h.logTime = "2026/12/25 09:01:02";
    h.firmwareVersion = "KV3500_V0304_05";
    h.panel = "P";
    h.coverLens = "C";
    h.batch1 = "B7";
    return h;
}

TEST(NoiseFile, KnownRunContent) {
    const NoiseSamples s = knownRun(24);
    // Header lines end in a plain newline, the summary and table lines in CR LF. Sigmas are
    // rounded to two decimals. In the second table a best node is a space, a normal one an
    // exclamation mark and a noisy one an X.
    EXPECT_EQ(noiseText(header(), s),
              "\nWrite Log Time : 2026/12/25 09:01:02\n"
              "\nApplication Version : Korvanta QTXUtility 1.2.0\n"
              "\nFunction : Noise Level\n"
              "\nFirmware Version : KV3500_V0304_05\n"
              "\nPanel Information : P\nCover Lens : C\n"
              "\nBatch1:, B7\n"
              "\nBatch2:, \n"
              "Mutual,A:5.30,M:15.15,m:0.00\r\n"
              "Sector,A:1.01,M:2.02,m:0.00\r\n"
              "Self(Abn),A:0.00,M:0.00,m:0.00\r\n,"
              "M01,M02,Sr01,Self,\r\n"
              "S01,0.00,1.01,0.00,0.00,\r\n"
              "S02,5.05,15.15,2.02,0.00,\r\n"
              "\r\n,"
              "M01,M02,\r\n"
              "S01, , ,\r\n"
              "S02,!,X,\r\n");
}

TEST(NoiseFile, NoSectorColumnsWithoutSectorData) {
    NoiseSamples s;
    s.reset(Geometry{1, 1, 0, 0, 0});
    for (int i = 0; i < kNoiseSamples; ++i) {
        Frame f(Geometry{1, 1, 0, 0, 0});
        f.mutualValues() = {1000};
        s.append(f);
    }
    s.evaluate(0);
    const std::string text = noiseText(header(), s);
    // The summary lines stay, with 65535 as the smallest, even though the sector and self columns
    // are gone from the table.
    EXPECT_NE(text.find("Sector,A:0.00,M:0.00,m:65535.00\r\n"), std::string::npos);
    EXPECT_NE(text.find("Self(Abn),A:0.00,M:0.00,m:65535.00\r\n,M01,\r\nS01,0.00,\r\n"),
              std::string::npos);
}

TEST(NoiseFile, NamesNumberedFromZeroUntilFree) {
    kvtest::TempDir dir;
    BatchRecord batch;
    batch.batch1 = "B7";
    std::tm date{};
    // tm_mon counts from 0, so this is printed as 01.
    date.tm_mon = 0;
    date.tm_mday = 5;
    const std::string stem = noiseStem(batch, date);
    EXPECT_EQ(stem, "_B7_0105_STDEV");
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        // Each file stays in the directory, so the next call finds that number taken and moves on
        // to the following one.
        const WriteResult w = writeNoiseFile(dir.path(), "KV-1", stem, "run " + std::to_string(i));
        EXPECT_EQ(w.status, WriteResult::Written);
        paths.push_back(w.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{dir.path() + "/KV-1_B7_0105_STDEV_00.csv",
                                               dir.path() + "/KV-1_B7_0105_STDEV_01.csv",
                                               dir.path() + "/KV-1_B7_0105_STDEV_02.csv"}));
    // The first file must still hold its own text after the later writes.
    std::ifstream first(paths[0]);
    std::string content;
    std::getline(first, content);
    EXPECT_EQ(content, "run 0");
    // Two digits are a minimum width, so 100 is not cut.
    EXPECT_EQ(noiseName(stem, 100), "_B7_0105_STDEV_100");
}

}  // namespace
}  // namespace kv::diag
