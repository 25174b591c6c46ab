// Thresholds from the diagnostic configuration file: defaults, per-product overrides,
// private-profile matching, and values that are not numbers.
#include "diagnostics/thresholds.h"

#include <gtest/gtest.h>

#include <fstream>

#include "kvplatform/private_profile.h"
#include "kvsim_process.h"

namespace kv::diag {
namespace {

// Runs configuration text through the parser and the threshold reader, and compares the whole
// result with the four levels expected. Each table row becomes a test of its own, with its text
// parsed in memory; one further test goes through a real file in a directory. A level that a case
// does not set must come out as 100, so a stray change to a neighbouring level fails too.
struct ThresholdCase {
    const char* name;
    const char* file;
    std::optional<int> product;
    Thresholds expected;
};

class ThresholdFile : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ThresholdFile, Reads) {
    const auto& c = GetParam();
    const auto profile = platform::PrivateProfile::parse(c.file);
    // The product may be empty: then no product section is looked up and the default section alone
    // decides.
    EXPECT_EQ(readThresholds(&profile, c.product), c.expected);
}

// In ProductOverride, LevelC goes from 200 to 300, but the product's 0 and -5 are not taken and
// leave 100, while Defaults takes -4 as it stands. "150x" reads as 150 because leading digits
// count; "abc", "none" and an empty value keep what was there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThresholdFile,
    ::testing::Values(
        ThresholdCase{"Empty", "", 3500, {100, 100, 100, 100}},
        ThresholdCase{"Defaults",
                      "[Default Threshold]\nLevelB=1\nLevelC=2\nLevelE=3\nLevelF=-4\n",
                      std::nullopt,
                      {1, 2, 3, -4}},
        ThresholdCase{"CaseAndBlanksIgnored",
                      "[default threshold]\nlevelc = 250 \n",
                      3500,
                      {100, 250, 100, 100}},
        ThresholdCase{"ProductOverride",
                      "[Default Threshold]\nLevelC=200\n[KV3500]\nKV3500 LevelC=300\n"
                      "KV3500 LevelF=0\nKV3500 LevelE=-5\n",
                      3500,
                      {100, 300, 100, 100}},
        ThresholdCase{
            "OtherProductIgnored", "[KV3600]\nKV3600 LevelC=300\n", 3500, {100, 100, 100, 100}},
        ThresholdCase{
            "KeyMustRepeatTheSection", "[KV3500]\nLevelC=300\n", 3500, {100, 100, 100, 100}},
        ThresholdCase{"NotANumberKeepsTheDefault",
                      "[Default Threshold]\nLevelC=abc\nLevelE=\nLevelF=150x\n"
                      "[KV3500]\nKV3500 LevelB=none\n",
                      3500,
                      {100, 100, 100, 150}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThresholdFileOnDisk, NextToTheProgram) {
    kvtest::TempDir dir;
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the load. Its lines end in CR LF, which must not spoil the section name or the number.
    std::ofstream(dir.path() + "/QTXUtility.ini") << "[Default Threshold]\r\nLevelF=300\r\n";
    EXPECT_EQ(loadThresholds(dir.path(), 1).levelF, 300);
    EXPECT_EQ(loadThresholds(dir.path() + "/missing", 1), Thresholds{});
}

}  // namespace
}  // namespace kv::diag
