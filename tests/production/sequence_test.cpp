// The production sequence against simulated controllers on the virtual clock.
#include <filesystem>
#include <fstream>

#include "kvsim/matrix.h"
#include "sequence_fixture.h"

namespace kvtest {
namespace {

using kv::production::StepSwitches;
using Rows = std::vector<std::string>;

// Expected file names and log times are built from wallTime in local time, so they hold in
// whatever zone the test runs. The buffer bounds the format: the longest one used here, %Y/%m/%d
// %H:%M:%S, gives 19 characters and a terminator.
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
    // Call after connect(), because parameterFile() reads the parameter groups from the controller
    // to make its file. Tests that swap a file or unplug the controller do so after this.
    void prepareFiles() {
        loader.setFileName(firmwareFile());
        parameterLocation.fileName = parameterFile();
    }
    // The rows from the first one that equals text on.
    static Rows from(const Rows& rows, const std::string& text) {
        // When text is not in rows the result is empty, so comparing it with a list that has lines
        // fails instead of passing by accident.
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
    // rfind with position 0 can only match at the start, so this tests for the prefix and leaves
    // out the rest of the line, which depends on how far programming got.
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

// No parameter file is prepared, so the reload has to pass without one. The parameters switch is
// on as well and must not bring in the update from a file.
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
    // Used as the suffix of the test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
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
    // The good file is already set by prepareFiles(); only the location is moved, to a name in the
    // test's directory where nothing was written. The firmware step keeps its own file and can
    // still pass.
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

// In the first two cases the firmware step fails and the parameter step fails with it, either
// because the file was made for firmware 3.4.99 or because no controller is found. In the last two
// the firmware passes and the parameter step alone fails: once after the reset, once while loading
// the file.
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
                                // Nothing is judged by the version of a controller gone.
                                {"Programing finish.", "Firmware Update Failed.",
                                 "Parameter Update State", "No controller found.",
                                 "Parameters Update Failed."},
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
    // The name is made of the model, the B42 that run() passes to start(), and the time of day.
    // wallTime stands still while virtual time runs, so the name can be worked out after the run.
    const std::string expected = resultFolder() + "/TestPass/" + device.model + "_B42_" +
                                 localTimeText(wallTime, "%H%M%S") + ".csv";
    EXPECT_EQ(record.resultFile, expected);
    std::ifstream file(expected);
    std::string text;
    std::getline(file, text);
    std::getline(file, text);
    EXPECT_EQ(text, "Write Log Time : " + localTimeText(wallTime, "%Y/%m/%d %H:%M:%S"));
    ASSERT_EQ(journal().size(), 1u);
    // The path is looked up as plain text in the JSON, which works as long as it has no quote or
    // backslash that would be escaped there.
    EXPECT_NE(journal()[0].find("\"resultFile\":\"" + expected + "\""), std::string::npos);
}

// A failed test is still a result and is saved, only under TestFail instead of TestPass. The save
// step passes, and the run fails because of the test step alone.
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
    // A plain file with this name stops the folder TestPass from being made, while the result
    // folder itself exists. That leaves the journal a place to go, and its line must carry the
    // reason of the failed save.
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

// With no step on, nothing can fail and the run counts as passed. started() is not called, but the
// end notice {5, 108} is still sent.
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

// Only the choice of steps is under test, so the record's verdict is not looked at. The reload
// cases get a parameter file too, and it must not bring the update back.
TEST_P(StepChoice, RunsTheStepsOfTheSwitches) {
    addHid();
    ASSERT_TRUE(connect());
    parameterLocation.fileName = parameterFile();
    run(GetParam().switches);
    Rows states;
    // The length check comes first because size() - 6 would wrap for a shorter row and compare()
    // would throw. "Parameter Update State" is kept, "Wait Device Reset..." is not.
    for (const auto& r : observer.rows)
        if (r.size() > 6 && r.compare(r.size() - 6, 6, " State") == 0) states.push_back(r);
    EXPECT_EQ(states, GetParam().stateLines);
}

// reloadDefault decides: with it on, the reload runs alone whether parameters is on or off. The
// update from a file needs parameters on and reloadDefault off.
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
    // The simulator's log is measured after connect(), so traffic from connecting does not count.
    // The same size after the three runs means that they sent nothing.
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

// A controller unplugged between runs: the main window has closed it, and its version and
// facts are the last ones read. Both parameter stages say that it is missing.
TEST_F(Sequence, AControllerUnpluggedBeforeTheRunIsReportedMissingByTheParameterStages) {
    addHid();
    ASSERT_TRUE(connect());
    prepareFiles();
    // prepareFiles() has to come first, since it reads from the live controller. host() does not
    // close a device that goes away, so the test closes the handle itself.
    sim->unplug(path);
    kv::binding::closeDevice(access);
    ASSERT_EQ(access.handle, KV_NO_DEVICE);
    const std::pair<StepSwitches, Rows> cases[] = {
        {{.parameters = true},
         {"Parameter Update State", "No controller found.", "Parameters Update Failed."}},
        {{.parameters = true, .reloadDefault = true},
         {"Reload Default Parameter State", "No controller found.",
          "Reload Default Parameter Failed."}}};
    for (const auto& [switches, rows] : cases) {
        const auto& record = run(switches);
        EXPECT_FALSE(record.passed);
        EXPECT_EQ(observer.rows, rows);
    }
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
    // Here the result folder itself is blocked, not just TestPass inside it, so the journal has
    // nowhere to go. The run must still end and report the error both to finished() and as the
    // last row.
    std::ofstream(resultFolder()) << "a file where the folder should be";
    run({.parameters = true, .reloadDefault = true});
    ASSERT_EQ(observer.journalErrors.size(), 1u);
    EXPECT_NE(observer.journalErrors[0], "");
    EXPECT_EQ(observer.rows.back().rfind("Results journal not written: ", 0), 0u)
        << observer.rows.back();
}

// Every file a folder holds below root, by its path from root.
std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> out;
    // Walks the whole tree and throws if root does not exist, so use it after something was saved.
    // Folders are left out, so an empty one goes unnoticed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).string());
    // Directory order is unspecified, so the paths are sorted to compare with a fixed list.
    // Capitals sort before small letters, which puts TestPass/... ahead of results.jsonl.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Sequence, ATestThatNeverRanSavesNoResultAndTheJournalNamesNone) {
    kvsim::Controller& controller = addHid();
    ASSERT_TRUE(connect());
    const auto& first = run({.openShort = true, .autoSave = true});
    ASSERT_TRUE(first.passed);
    // Copied because first refers into observer.runs, and the record added by the second run may
    // move that storage.
    const std::string firstFile = first.resultFile;
    // Unplugged after Start: the test never gets to a frame.
    controller.unplug();
    // The second run gets a time of day 5 seconds later, so a file it saved would have a name of
    // its own and show up in the listing below.
    wallTime += 5;
    const auto& second = run({.openShort = true, .autoSave = true});
    EXPECT_FALSE(second.passed);
    EXPECT_EQ(from(observer.rows, "Open / Short Test Failed."),
              (Rows{"Open / Short Test Failed.", "Save Open Short Result State",
                    "Save Open Short Result Failed: no open/short test result"}));
    EXPECT_EQ(second.resultFile, "");
    // Nothing that looks like a result: the first run's file is the only one.
    EXPECT_EQ(
        filesBelow(resultFolder()),
        (std::vector<std::string>{
            "TestPass/" + std::filesystem::path(firstFile).filename().string(), "results.jsonl"}));
    ASSERT_EQ(journal().size(), 2u);
    EXPECT_NE(journal()[1].find("\"resultFile\":\"\""), std::string::npos) << journal()[1];
}

TEST_F(Sequence, AResultOfTheSameSecondGetsAFreeNameAndTheJournalNamesIt) {
    addHid();
    ASSERT_TRUE(connect());
    const std::string stem =
        resultFolder() + "/TestPass/" + device.model + "_B42_" + localTimeText(wallTime, "%H%M%S");
    std::vector<std::string> written;
    // wallTime is not moved between the runs, so all three ask for the same name. The first gets
    // the plain stem, the next ones _1 and _2, and no earlier result is overwritten.
    for (int i = 0; i < 3; ++i) {
        const auto& record = run({.openShort = true, .autoSave = true});
        EXPECT_TRUE(record.passed);
        EXPECT_EQ(observer.rows.back(), "Save Open Short Result Finish");
        written.push_back(record.resultFile);
        EXPECT_TRUE(std::filesystem::is_regular_file(record.resultFile)) << record.resultFile;
    }
    EXPECT_EQ(written, (std::vector<std::string>{stem + ".csv", stem + "_1.csv", stem + "_2.csv"}));
    ASSERT_EQ(journal().size(), 3u);
    EXPECT_NE(journal()[2].find("\"resultFile\":\"" + stem + "_2.csv\""), std::string::npos);
}

TEST_F(Sequence, AnInterruptedTestPutsTheSwitchesBackAndIsRecordedAsFailed) {
    kvsim::Controller& controller = addHid();
    ASSERT_TRUE(connect());
    // Built here instead of by run(), which would play the host until the sequence ends; this test
    // has to stop in the middle.
    sequence = std::make_unique<kv::production::ProductionSequence>(
        kv::production::SequenceSetup{access, loader, parameterLocation, prompts, timers, observer,
                                      dir.path(), "station-1", [this] { return wallTime; }});
    sequence->start({{.openShort = true, .autoSave = true}, resultFolder(), "B42"});
    const auto& m = controller.shared<kvsim::MatrixState>();
    // Up to 20000 turns of 10 ms, 200 seconds of virtual time, until the test has switched
    // scanCondition on. Passing false makes host() ignore whether the sequence is idle.
    for (int i = 0; i < 20000 && !m.scanCondition; ++i) host(10, false);
    // Without this the interrupt might come outside the test, and finding the switch off
    // afterwards would prove nothing.
    ASSERT_TRUE(m.scanCondition);
    sequence->interrupt();
    // No host() call lies between interrupt() and these checks, so the switches must be back and
    // the run recorded before it returns.
    EXPECT_FALSE(sequence->running());
    EXPECT_FALSE(m.scanCondition);
    EXPECT_EQ(m.kind, kvsim::FrameKind::Difference);  // out of diagnostic mode
    ASSERT_EQ(observer.runs.size(), 1u);
    EXPECT_FALSE(observer.runs[0].passed);
    EXPECT_EQ(observer.rows.back(), "Process interrupted.");
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_NE(journal()[0].find("\"Process interrupted.\""), std::string::npos) << journal()[0];
    host(5000);  // the step cut short adds nothing
    EXPECT_EQ(observer.runs.size(), 1u);
    EXPECT_EQ(journal().size(), 1u);
}

}  // namespace
}  // namespace kvtest
