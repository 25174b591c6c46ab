// The process setting file: eight lines, accepted only whole.
#include "production/process_setting.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "kvsim_process.h"

namespace kv::production {
namespace {

// Checks that a ProcessSetting survives the way into its text file and back, and that a text which
// is not a whole setting gives none at all. formatProcessSetting and parseProcessSetting are
// tested on strings, writeProcessSetting and readProcessSetting on files in a temporary folder.
// The last two tests cover the values derived from a setting: the usable period and whether a run
// reloads the defaults. This sample is shared by the tests of writing and reading.
const ProcessSetting kSample{
    "/fw/station.kvf", "/fw", "/param/line.kvp", "/param", "/results", "BATCH-7", 0x3D, 12};

TEST(ProcessSetting, WritesTheEightValuesAsLines) {
    // The lines follow the order of the members, and the switches are written in decimal: 0x3D is
    // 3 * 16 + 13 = 61.
    EXPECT_EQ(formatProcessSetting(kSample),
              "/fw/station.kvf\n/fw\n/param/line.kvp\n/param\n/results\nBATCH-7\n61\n12\n");
}

TEST(ProcessSetting, FileReadsBackToTheSameSetting) {
    kvtest::TempDir dir;
    const std::string path = dir.file("station.ini");
    ASSERT_TRUE(writeProcessSetting(path, kSample));
    EXPECT_EQ(readProcessSetting(path), kSample);
    std::string error;
    EXPECT_FALSE(writeProcessSetting(dir.file("no/such/folder.ini"), kSample, &error));
    EXPECT_NE(error.find("no/such"), std::string::npos) << error;
    EXPECT_FALSE(readProcessSetting(dir.file("missing.ini")));
}

TEST(ProcessSetting, AFileLargerThanEightLinesCanBeIsRefusedUnread) {
    kvtest::TempDir dir;
    const std::string path = dir.file("station.ini");
    ASSERT_TRUE(writeProcessSetting(path, kSample));
    // One byte over the limit is the smallest size that must be refused.
    std::filesystem::resize_file(path, kMaxSettingFileBytes + 1);  // zeros after the eight lines
    SettingReadError error = SettingReadError::None;
    EXPECT_FALSE(readProcessSetting(path, &error));
    EXPECT_EQ(error, SettingReadError::TooLarge);
    EXPECT_EQ(settingReadText(error), "larger than a process setting file can be (" +
                                          std::to_string(kMaxSettingFileBytes) +
                                          " bytes): not read");
    // Eight lines of the longest values fit.
    ProcessSetting longest = kSample;
    for (std::string* v : {&longest.firmwarePath, &longest.firmwareFolder, &longest.parameterPath,
                           &longest.parameterFolder, &longest.resultFolder, &longest.batchNumber})
        *v = std::string(kMaxValueLength, 'x');
    // With its sign this is the longest 32-bit number in decimal, 11 characters.
    longest.switches = INT32_MIN;
    longest.period = INT32_MIN;
    ASSERT_TRUE(writeProcessSetting(path, longest));
    EXPECT_EQ(readProcessSetting(path, &error), longest);
    // The variable still held TooLarge from the read above, so a successful read has to set it
    // back.
    EXPECT_EQ(error, SettingReadError::None);
}

// An expected value of nullopt means that the text must be refused. The name becomes part of the
// test's name.
struct TextCase {
    const char* name;
    std::string text;
    std::optional<ProcessSetting> expected;
};

class SettingText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SettingText, IsAcceptedOnlyWhole) {
    EXPECT_EQ(parseProcessSetting(GetParam().text), GetParam().expected);
}

// Leaves the text members at their defaults, for cases where only the two numbers matter.
ProcessSetting withEmptyPaths(int switches, int period) {
    ProcessSetting s;
    s.switches = switches;
    s.period = period;
    return s;
}

// Lines may end in LF or CR LF, and the last line end may be missing. A number must fill its line,
// so "8 s" is refused, and 99999999999 does not fit an int. The path limit is pinned from both
// sides: 259 characters pass and 260 do not.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingText,
    ::testing::Values(
        TextCase{"EightLines", "a\nb\nc\nd\ne\nf\n5\n9\n",
                 ProcessSetting{"a", "b", "c", "d", "e", "f", 5, 9}},
        TextCase{"WithoutTheLastLineEnd", "a\nb\nc\nd\ne\nf\n5\n9",
                 ProcessSetting{"a", "b", "c", "d", "e", "f", 5, 9}},
        TextCase{"EmptyTexts", "\n\n\n\n\n\n0\n0\n", withEmptyPaths(0, 0)},
        TextCase{"WindowsLineEnds", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n-3\r\n8\r\n",
                 ProcessSetting{"a", "b", "c", "d", "e", "f", -3, 8}},
        TextCase{"SevenLines", "a\nb\nc\nd\ne\nf\n5\n", std::nullopt},
        TextCase{"Empty", "", std::nullopt},
        TextCase{"SwitchesNotANumber", "a\nb\nc\nd\ne\nf\nall\n8\n", std::nullopt},
        TextCase{"PeriodWithTrailingText", "a\nb\nc\nd\ne\nf\n5\n8 s\n", std::nullopt},
        TextCase{"NumberTooLarge", "a\nb\nc\nd\ne\nf\n99999999999\n8\n", std::nullopt},
        TextCase{"PathLongerThanTheFileAllows", std::string(260, 'x') + "\nb\nc\nd\ne\nf\n5\n8\n",
                 std::nullopt},
        TextCase{"LongestPath", std::string(259, 'x') + "\nb\nc\nd\ne\nf\n5\n8\n",
                 ProcessSetting{std::string(259, 'x'), "b", "c", "d", "e", "f", 5, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessSetting, PeriodBelowOneCountsAsOneSecond) {
    // Anything below 1 is raised to 1, so 0 and -4 end up the same while 8 stays.
    EXPECT_EQ(usablePeriod(0), 1);
    EXPECT_EQ(usablePeriod(-4), 1);
    EXPECT_EQ(usablePeriod(8), 8);
}

TEST(ProcessSetting, ReloadDefaultIsTheParameterStepWithoutItsFile) {
    // The parameter bit has to be set and the file bit clear. The last check shows that the file
    // bit alone does not ask for a reload.
    EXPECT_TRUE(withEmptyPaths(kParametersBit, 8).reloadDefault());
    EXPECT_FALSE(withEmptyPaths(kParametersBit | kParameterFileBit, 8).reloadDefault());
    EXPECT_FALSE(withEmptyPaths(kParameterFileBit, 8).reloadDefault());
}

}  // namespace
}  // namespace kv::production
