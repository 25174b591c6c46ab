// The production sequence against simulated controllers on the virtual clock.
#include <filesystem>
#include <fstream>

#include "sequence_fixture.h"

namespace kvtest {
namespace {

using kv::production::StepSwitches;
using Rows = std::vector<std::string>;

std::string localTimeText(std::time_t t, const char* format) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

constexpr StepSwitches kFirmwareAndParameters{.firmware = true, .parameters = true};
constexpr StepSwitches kAllSteps{
    .firmware = true, .parameters = true, .openShort = true, .autoSave = true};

class Sequence : public SequenceFixture {
  protected:
    void SetUp() override { SequenceFixture::SetUp(); }
    void prepareFiles() {
        loader.setFileName(firmwareFile());
        parameterLocation.fileName = parameterFile();
    }
    // The rows from the first one that equals text on.
    static Rows from(const Rows& rows, const std::string& text) {
        auto it = std::find(rows.begin(), rows.end(), text);
        return Rows(it, rows.end());
    }
};

TEST_F(Sequence, AllStepsPassAndShowTheirLinesInOrder) {
    addHid();
    ASSERT_TRUE(connect());
    prepareFiles();
    const auto& record = run(kAllSteps);
    ASSERT_EQ(observer.runs.size(), 1u);
    EXPECT_TRUE(record.passed);
    ASSERT_EQ(observer.rows.size(), 17u) << ::testing::PrintToString(observer.rows);
    EXPECT_EQ(observer.rows[0], "Firmware Update State");
    EXPECT_EQ(observer.rows[1], "Find Boot Device. Please wait.");
    // The programming line was added once and rewritten in place.
    EXPECT_EQ(observer.progressFirsts, 1);
    EXPECT_EQ(observer.rows[2].rfind("Programing. Please Wait ", 0), 0u) << observer.rows[2];
    EXPECT_EQ(Rows(observer.rows.begin() + 3, observer.rows.end()),
              (Rows{"Programing finish.", "Firmware Update Success.", "Parameter Update State",
                    "KVP Version : 3500A.D05.3.4.99", "Update Parameters to Device...",
                    "Wait Device Reset...", "Parameters Update Success.", "Open / Short Test State",
                    "Wait Base Stable...", "Get Raw Count...", "Check Test Result...",
                    "Open / Short Test Success.", "Save Open Short Result State",
                    "Save Open Short Result Finish"}));
    EXPECT_NE(record.resultFile.find("/TestPass/"), std::string::npos);
    // Busy for the sequence from its first step, for the firmware, then the end notice.
    EXPECT_EQ(observer.notices, (std::vector<std::pair<int, int>>{{0, 108}, {1, 103}, {5, 108}}));
    EXPECT_EQ(observer.starts, 1);
    EXPECT_FALSE(sequence->running());
}

TEST_F(Sequence, ReloadDefaultRestoresTheDefaultsAndVerifiesThem) {
    addHid();
    ASSERT_TRUE(connect());
    const auto& record = run({.parameters = true, .reloadDefault = true});
    EXPECT_TRUE(record.passed);
    EXPECT_EQ(observer.rows, (Rows{"Reload Default Parameter State", "Reload Default Parameters...",
                                   "Wait Device Reset...", "Reload Default Parameter Success."}));
    EXPECT_EQ(observer.notices, (std::vector<std::pair<int, int>>{{2, 108}, {5, 108}}));
}

// Each fault fails its step with its line; the steps after it still run.
struct FaultCase {
    const char* name;
    const char* config;
    bool missingParameterFile;
    Rows failedTail;  // the rows from the first that tells of the failure on
    bool firmwarePassed, parametersPassed;
};

class FailingStep : public Sequence, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FailingStep, GivesItsLineAndTheRestStillRuns) {
    const FaultCase& c = GetParam();
    addHid(c.config);
    ASSERT_TRUE(connect());
    prepareFiles();
    if (c.missingParameterFile) parameterLocation.fileName = dir.file("none.kvp");
    const auto& record = run(kFirmwareAndParameters);
    ASSERT_EQ(observer.runs.size(), 1u);
    EXPECT_FALSE(record.passed);
    EXPECT_EQ(from(observer.rows, c.failedTail.front()), c.failedTail)
        << ::testing::PrintToString(observer.rows);
    ASSERT_EQ(record.steps.size(), 2u);
    EXPECT_EQ(record.steps[0].passed, c.firmwarePassed);
    EXPECT_EQ(record.steps[1].passed, c.parametersPassed);
    // The parameter step ran after any firmware failure.
    EXPECT_EQ(std::count(observer.rows.begin(), observer.rows.end(), "Parameter Update State"), 1);
    EXPECT_EQ(observer.notices.back(), std::make_pair(5, 108));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingStep,
    ::testing::Values(FaultCase{"FirmwareBlockRefused",
                                "boot_refuse_block = 1\nboot_refuse_times = -1\n",
                                false,
                                // The file is for the firmware that did not make it.
                                {"Write Data Failed. 0xD1", "Firmware Update Failed.",
                                 "Parameter Update State", "KVP Version : 3500A.D05.3.4.99",
                                 "Not match with Firmware Version.", "Parameters Update Failed."},
                                false,
                                false},
                      FaultCase{"ControllerNotBackAfterTheReset",
                                "boot_no_return = on\n",
                                false,
                                {"Programing finish.", "Firmware Update Failed.",
                                 "Parameter Update State", "KVP Version : 3500A.D05.3.4.99",
                                 "Not match with Firmware Version.", "Parameters Update Failed."},
                                false,
                                false},
                      FaultCase{"ParameterVerificationMismatch",
                                "param.forget_flush = on\n",
                                false,
                                {"Firmware Update Success.", "Parameter Update State",
                                 "KVP Version : 3500A.D05.3.4.99", "Update Parameters to Device...",
                                 "Wait Device Reset...", "Parameters Update Failed."},
                                true,
                                false},
                      FaultCase{"ParameterFileMissing",
                                "",
                                true,
                                {"Parameter Update State", "Load Parameter File Failed.",
                                 "Parameters Update Failed."},
                                true,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequence, OpenShortTestAndAutoSaveWriteThePassedResult) {
    addHid();
    ASSERT_TRUE(connect());
    const auto& record = run({.openShort = true, .autoSave = true});
    EXPECT_TRUE(record.passed) << ::testing::PrintToString(observer.rows);
    EXPECT_EQ(observer.rows,
              (Rows{"Open / Short Test State", "Wait Base Stable...", "Get Raw Count...",
                    "Check Test Result...", "Open / Short Test Success.",
                    "Save Open Short Result State", "Save Open Short Result Finish"}));
    EXPECT_EQ(observer.positions.back(), 21);
    const std::string expected = resultFolder() + "/TestPass/" + device.model + "_B42_" +
                                 localTimeText(wallTime, "%H%M%S") + ".csv";
    EXPECT_EQ(record.resultFile, expected);
    std::ifstream file(expected);
    std::string text;
    std::getline(file, text);
    std::getline(file, text);
    EXPECT_EQ(text, "Write Log Time : " + localTimeText(wallTime, "%Y/%m/%d %H:%M:%S"));
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_NE(journal()[0].find("\"resultFile\":\"" + expected + "\""), std::string::npos);
}

TEST_F(Sequence, OpenShortFaultFailsTheTestAndSavesIntoTestFail) {
    addHid("matrix.open_drivers = 3\n");
    ASSERT_TRUE(connect());
    const auto& record = run({.openShort = true, .autoSave = true});
    EXPECT_FALSE(record.passed);
    EXPECT_EQ(from(observer.rows, "Check Test Result..."),
              (Rows{"Check Test Result...", "Open / Short Test Failed.",
                    "Save Open Short Result State", "Save Open Short Result Finish"}));
    EXPECT_EQ(record.resultFile.rfind(resultFolder() + "/TestFail/", 0), 0u) << record.resultFile;
    ASSERT_EQ(record.steps.size(), 2u);
    EXPECT_FALSE(record.steps[0].passed);
    EXPECT_TRUE(record.steps[1].passed);  // the failed result was saved
}

TEST_F(Sequence, AResultFolderThatCannotBeMadeFailsTheSaveWithItsReason) {
    addHid();
    ASSERT_TRUE(connect());
    std::filesystem::create_directories(resultFolder());
    std::ofstream(resultFolder() + "/TestPass") << "a file where the folder should be";
    const auto& record = run({.openShort = true, .autoSave = true});
    EXPECT_FALSE(record.passed);
    ASSERT_GE(observer.rows.size(), 2u);
    EXPECT_EQ(observer.rows.end()[-2], "Save Open Short Result State");
    EXPECT_EQ(observer.rows.back().rfind("Save Open Short Result Failed: ", 0), 0u)
        << observer.rows.back();
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_NE(journal()[0].find("Save Open Short Result Failed: "), std::string::npos);
    EXPECT_NE(journal()[0].find("\"result\":\"fail\""), std::string::npos);
}

TEST_F(Sequence, NoStepSwitchedOnFinishesAtOnceWithoutBusyingTheMainWindow) {
    addHid();
    ASSERT_TRUE(connect());
    const auto& record = run({});
    EXPECT_TRUE(record.passed);
    EXPECT_TRUE(observer.rows.empty());
    EXPECT_EQ(observer.starts, 0);
    EXPECT_EQ(observer.notices, (std::vector<std::pair<int, int>>{{5, 108}}));
}

struct ChoiceCase {
    const char* name;
    StepSwitches switches;
    Rows stateLines;
};

class StepChoice : public Sequence, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StepChoice, RunsTheStepsOfTheSwitches) {
    addHid();
    ASSERT_TRUE(connect());
    parameterLocation.fileName = parameterFile();
    run(GetParam().switches);
    Rows states;
    for (const auto& r : observer.rows)
        if (r.size() > 6 && r.compare(r.size() - 6, 6, " State") == 0) states.push_back(r);
    EXPECT_EQ(states, GetParam().stateLines);
}

INSTANTIATE_TEST_SUITE_P(Edges, StepChoice,
                         ::testing::Values(ChoiceCase{"BothParameterOptionsRunOnlyTheReload",
                                                      {.parameters = true, .reloadDefault = true},
                                                      {"Reload Default Parameter State"}},
                                           ChoiceCase{"ReloadDefaultAfterParameterUpdateWentOff",
                                                      {.parameters = false, .reloadDefault = true},
                                                      {"Reload Default Parameter State"}},
                                           ChoiceCase{"ParameterFileOnly",
                                                      {.parameters = true},
                                                      {"Parameter Update State"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequence, LyraControllerFailsEveryParameterAndTestStepWithoutACall) {
    addHid("series = lyra\n");
    ASSERT_TRUE(connect());
    ASSERT_TRUE(device.lyra);
    parameterLocation.fileName = dir.file("any.kvp");
    const size_t sentBefore = sim->log().size();
    const std::pair<StepSwitches, Rows> cases[] = {
        {{.parameters = true}, {"Parameter Update State", "Parameters Update Failed."}},
        {{.parameters = true, .reloadDefault = true},
         {"Reload Default Parameter State", "Reload Default Parameter Failed."}},
        {{.openShort = true}, {"Open / Short Test State", "Open / Short Test Failed."}}};
    for (const auto& [switches, rows] : cases) {
        const auto& record = run(switches);
        EXPECT_FALSE(record.passed);
        EXPECT_EQ(observer.rows, rows);
    }
    EXPECT_EQ(sim->log().size(), sentBefore);
}

TEST_F(Sequence, EachRunAppendsOneJournalLine) {
    addHid();
    ASSERT_TRUE(connect());
    prepareFiles();
    run(kFirmwareAndParameters);
    run({.parameters = true, .reloadDefault = true});
    const auto lines = journal();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"host\":\"station-1\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"step\":\"firmware\",\"verdict\":\"pass\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"Parameters Update Success.\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"result\":\"pass\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"step\":\"reload default\""), std::string::npos) << lines[1];
    EXPECT_EQ(observer.journalErrors, (std::vector<std::string>{"", ""}));
}

TEST_F(Sequence, AResultFolderThatCannotBeCreatedIsReportedInTheList) {
    addHid();
    ASSERT_TRUE(connect());
    std::ofstream(resultFolder()) << "a file where the folder should be";
    run({.parameters = true, .reloadDefault = true});
    ASSERT_EQ(observer.journalErrors.size(), 1u);
    EXPECT_NE(observer.journalErrors[0], "");
    EXPECT_EQ(observer.rows.back().rfind("Results journal not written: ", 0), 0u)
        << observer.rows.back();
}

}  // namespace
}  // namespace kvtest
