// The Diagnostic page against kvsim: the tool buttons and their enable rules, the open/short
// panel from Start to Save (the same result file as qtx test writes), the noise panel with
// its pattern window and numbered files, the batch dialog, the thresholds of QTXUtility.ini
// and a controller that goes away during a run.
#include "pages/diag/diag_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pages/diag/log_dialog.h"
#include "pages/diag/noise_panel.h"
#include "pages/diag/scan_panel.h"
#include "resources/diag_ids.h"
#include "resources/resource_ids.h"
#include "results/store.h"
#include "run_command.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

// Binary mode keeps CR LF pairs and the picture's leading bytes as stored, which the comparisons
// below depend on. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The error_code overload turns a missing folder into an empty list, so a caller's size check
// fails instead of an exception ending the test. The iterator's order is unspecified, and the
// callers index the result by position, hence the sort.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The file without its time stamp line.
std::string withoutLogTime(std::string text) {
    // Erases from the line break before the label up to, but not including, the next one:
    // "a\r\nWrite Log Time : X\r\nb" becomes "a\r\nb". Without a following line break the count
    // runs to the end of the text, and a text without the label is returned unchanged.
    const auto at = text.find("\nWrite Log Time : ");
    if (at != std::string::npos) text.erase(at, text.find('\n', at + 1) - at);
    return text;
}

// Serves one simulated controller and runs the whole shell against it. SetUp starts only the
// simulator; each test calls start() itself, so a derived fixture can prepare files before the
// shell sees the controller. The settings come from a virtual function that is safe to override
// because SetUp calls it, not the constructor.
class DiagPageTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.startHid(controller())); }
    virtual std::vector<std::string> controller() const {
        return {"slaves=0", "matrix.rows=6", "matrix.columns=8"};
    }
    // Opens the Diagnostic page once a device is bound, then replaces the batch question and the
    // result folder. Both must be in place before the first click on Save, or the save would ask
    // through the real dialog and write outside the harness's folder.
    void start() {
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        h.find<CKVColorButton>(kIdDiagnostic)->click();
        ASSERT_EQ(h.window().currentPage(), 0);
        // Batch number B1 whenever the batch dialog is asked for.
        page().shared().askBatch = [this](QWidget*) {
            ++batchDialogs;
            // The real dialog sets the times when it opens, so its replacement has to do so too;
            // the file time becomes part of the result file's name.
            diag::stampBatchTimes(page().shared().batch, diag::localTimeNow());
            page().shared().batch.batch1 = "B1";
            return true;
        };
        page().shared().csvFolder = csv();
    }
    CKVDiagDlg& page() { return *static_cast<CKVDiagDlg*>(h.window().pages().diagnostic); }
    CQTXScanDlg& scan() { return page().openShortPanel(); }
    CScanNoiseDlg& noise() { return page().noisePanel(); }
    QPushButton* button(QWidget* panel, int id) { return control<QPushButton>(panel, id); }
    std::string csv() { return h.folders.root().toStdString() + "/csv"; }
    // Runs the open/short test from its Start button; false when it did not end.
    bool runOpenShort() {
        // Start can still be disabled after arrival or after an earlier run, so the click waits
        // for it. Both loops are bounded, so a run that hangs makes the function return false
        // instead of blocking the test.
        for (int i = 0; i < 100 && !button(&scan(), kIdTestStart)->isEnabled(); ++i) h.advance(100);
        button(&scan(), kIdTestStart)->click();
        for (int i = 0; i < 600 && scan().engine().busy(); ++i) h.advance(20);
        return !scan().engine().busy();
    }
    // Expects the noise panel to be showing already, with Start enabled. The limit is 600 steps of
    // 100, against 600 of 20 for the open/short test.
    bool runNoise() {
        button(&noise(), kIdTestStart)->click();
        for (int i = 0; i < 600 && noise().engine().running(); ++i) h.advance(100);
        return !noise().engine().running();
    }
    std::vector<std::string> listRows() {
        std::vector<std::string> rows;
        auto* list = control<QListWidget>(&scan(), kIdMessageList);
        for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
        return rows;
    }

    // Declared before the harness, so it is destroyed after it: the shell shuts down while its
    // controller is still being served.
    SimulatedController sim;
    ShellHarness h;
    int batchDialogs = 0;
};

TEST_F(DiagPageTest, ToolButtonsFollowTheController) {
    start();
    EXPECT_TRUE(page().available());
    for (int id : {kIdOpenShortTool, kIdNoiseTool, kIdThreeDTool})
        EXPECT_TRUE(control<QPushButton>(&page(), id)->isEnabled()) << id;
    // The simulated controller has no environment references (feature byte 4 bit 0 clear).
    EXPECT_FALSE(control<QPushButton>(&page(), kIdReferenceTool)->isEnabled());
    // No tool has been clicked yet, so index 1, the open/short panel, is the page's own choice on
    // arrival.
    EXPECT_EQ(page().toolIndex(), 1);
    EXPECT_TRUE(scan().isVisible());
    EXPECT_FALSE(noise().isVisible());
    control<QPushButton>(&page(), kIdNoiseTool)->click();
    EXPECT_EQ(page().toolIndex(), 2);
    EXPECT_FALSE(scan().isVisible());
    EXPECT_TRUE(noise().isVisible());
}

TEST_F(DiagPageTest, CleanPanelPassesAndSavesTheSameFileAsQtx) {
    start();
    ASSERT_TRUE(runOpenShort());
    EXPECT_EQ(scan().shownPicture(), kIdStartPicture + 2);
    EXPECT_EQ(control<QLabel>(&scan(), kIdPassCount)->text(), "1");
    EXPECT_EQ(listRows(), std::vector<std::string>{"PASS"});
    EXPECT_FALSE(h.window().busy());
    EXPECT_TRUE(button(&scan(), kIdTestSave)->isEnabled());
    EXPECT_EQ(control<QProgressBar>(&scan(), kIdTestProgress)->value(), 15);

    button(&scan(), kIdTestSave)->click();
    EXPECT_EQ(batchDialogs, 1);
    EXPECT_EQ(button(&scan(), kIdTestSave)->text(), "Save Finish");
    EXPECT_FALSE(button(&scan(), kIdTestSave)->isEnabled());
    // The three names differ only in their extension, so sorting puts the snapshot at 0, the
    // result file at 1 and the picture at 2.
    const auto files = filesIn(csv() + "/TestPass");
    ASSERT_EQ(files.size(), 3u);  // .bmp snapshot, .csv, .png
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".bmp");
    EXPECT_EQ(files[1].substr(files[1].size() - 4), ".csv");
    EXPECT_EQ(files[2].substr(files[2].size() - 4), ".png");
    // The snapshot is JPEG under its .bmp name.
    EXPECT_EQ(readFile(csv() + "/TestPass/" + files[0]).substr(0, 3), "\xFF\xD8\xFF");
    const std::string panelFile = readFile(csv() + "/TestPass/" + files[1]);

    // qtx on a fresh controller of the same configuration reads the same frames.
    SimulatedController fresh;
    // A second simulator with the same settings keeps anything the panel's run changed in the
    // first one out of the comparison.
    ASSERT_TRUE(fresh.startHid(controller()));
    const std::string qtxFolder = h.folders.root().toStdString() + "/qtx";
    const auto r = kvtest::runQtx("KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + fresh.socket(),
                                  "test open-short --batch B1 --folder " + qtxFolder);
    ASSERT_EQ(r.code, 0) << r.out;
    const auto qtxFiles = filesIn(qtxFolder + "/TestPass");
    // The command writes no window snapshot, so here the result file is at index 0, while in the
    // page's folder it was at 1. Only the time stamp line may differ between the two.
    ASSERT_EQ(qtxFiles.size(), 2u);
    EXPECT_EQ(withoutLogTime(readFile(qtxFolder + "/TestPass/" + qtxFiles[0])),
              withoutLogTime(panelFile));
}

TEST_F(DiagPageTest, SecondSaveInTheSameSecondKeepsTheFirstFile) {
    start();
    ASSERT_TRUE(runOpenShort());
    // Replaces the fixture's answer with a fixed file time, so both saves aim at the same name,
    // ending in "_B1_101010.csv", however long the runs take.
    page().shared().askBatch = [this](QWidget*) {
        page().shared().batch.batch1 = "B1";
        page().shared().batch.fileTime = "101010";
        return true;
    };
    button(&scan(), kIdTestSave)->click();
    const std::string path = csv() + "/TestPass/" + h.context().device.model + "_B1_101010.csv";
    const std::string first = readFile(path);
    ASSERT_FALSE(first.empty());
    // Save disables itself after a save, so a second one needs a new run first.
    ASSERT_TRUE(runOpenShort());
    button(&scan(), kIdTestSave)->click();
    EXPECT_EQ(readFile(path), first);
    EXPECT_TRUE(h.prompts.shown.empty());  // an existing result is no error
}

class DiagPageOpenDriver : public DiagPageTest {
    std::vector<std::string> controller() const override {
        return {"slaves=0", "matrix.rows=6", "matrix.columns=8", "matrix.open_drivers=2"};
    }
};

TEST_F(DiagPageOpenDriver, FailsAndMarksTheColumn) {
    start();
    ASSERT_TRUE(runOpenShort());
    EXPECT_EQ(scan().shownPicture(), kIdStartPicture + 3);
    EXPECT_EQ(control<QLabel>(&scan(), kIdFailCount)->text(), "1");
    EXPECT_EQ(listRows(), std::vector<std::string>{"Driver check fail."});
    // One open driver fails its whole column: of the 48 nodes, the 6 in column 2 must be marked
    // and the other 42 must stay clear.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(scan().engine().failMap().failed(r, c), c == 2) << r << "," << c;
    button(&scan(), kIdTestSave)->click();
    const auto files = filesIn(csv() + "/TestFail");
    ASSERT_EQ(files.size(), 3u);
    const std::string text = readFile(csv() + "/TestFail/" + files[1]);
    EXPECT_NE(text.find("Driver check fail.\r\n2,\r\n"), std::string::npos) << text;
}

TEST_F(DiagPageTest, ControllerGoneMidRunClearsTheBusyState) {
    start();
    for (int i = 0; i < 100 && !button(&scan(), kIdTestStart)->isEnabled(); ++i) h.advance(100);
    button(&scan(), kIdTestStart)->click();
    EXPECT_FALSE(h.enabled(kIdRefresh));  // the busy notice holds the main window's buttons
    // Lets the run get under way, so that the unplug interrupts it rather than preceding it.
    h.advance(30);
    sim.control("unplug");
    // The frame reads fail or the removal arrives: either way the run ends and the page idles.
    EXPECT_TRUE(waitFor([&] {
        h.advance(20);
        return !scan().engine().busy();
    }));
    EXPECT_FALSE(scan().engine().hasResult());
    // Failed reads can end the run before the shell has handled the removal. The emptied
    // controller text shows that it has, so the checks on the tools and the page must come after
    // this wait.
    ASSERT_TRUE(waitFor([&] { return h.text(kIdMasterText).isEmpty(); }, 10000));
    EXPECT_FALSE(control<QPushButton>(&page(), kIdOpenShortTool)->isEnabled());
    EXPECT_FALSE(scan().isVisible());
    EXPECT_FALSE(page().available());
    EXPECT_TRUE(h.enabled(kIdRefresh));  // idle again
}

TEST_F(DiagPageTest, NoiseRunWithPatternAndNumberedFiles) {
    start();
    control<QPushButton>(&page(), kIdNoiseTool)->click();
    control<QListWidget>(&noise(), kIdPatternList)->setCurrentRow(3);
    button(&noise(), kIdTestStart)->click();
    EXPECT_TRUE(noise().patternWindow().isVisible());
    // The picture's offset is one less than the list row: row 3 shows kBmpPatternWhite + 2.
    EXPECT_EQ(noise().patternWindow().pattern(), kBmpPatternWhite + 2);
    EXPECT_FALSE(control<QListWidget>(&noise(), kIdPatternList)->isEnabled());
    EXPECT_FALSE(h.enabled(kIdRefresh));
    for (int i = 0; i < 600 && noise().engine().running(); ++i) h.advance(100);
    EXPECT_FALSE(noise().patternWindow().isVisible());
    EXPECT_TRUE(h.enabled(kIdRefresh));
    EXPECT_EQ(noise().levelPicture(), kBmpLevelGreat);
    EXPECT_EQ(control<QLabel>(&noise(), kIdPercentText)->text(), "100%");
    button(&noise(), kIdTestSave)->click();
    EXPECT_FALSE(button(&noise(), kIdTestSave)->isEnabled());
    // A new run makes Save available again; the second save must then take number 01 instead of
    // replacing 00.
    ASSERT_TRUE(runNoise());
    button(&noise(), kIdTestSave)->click();
    // Each save's snapshot and picture take the number of its result file: none is lost.
    const auto files = filesIn(csv() + "/Noise Level");
    ASSERT_EQ(files.size(), 6u) << files.size();
    // Two saves of three files each. The number stands before the extension, so sorting keeps the
    // files of one save together.
    const char* endings[] = {"_STDEV_00.bmp", "_STDEV_00.csv", "_STDEV_00.png",
                             "_STDEV_01.bmp", "_STDEV_01.csv", "_STDEV_01.png"};
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_NE(files[i].find(endings[i]), std::string::npos) << files[i];
}

TEST_F(DiagPageTest, NoiseRunEndsWhenTheControllerGoes) {
    start();
    control<QPushButton>(&page(), kIdNoiseTool)->click();
    control<QListWidget>(&noise(), kIdPatternList)->setCurrentRow(1);
    button(&noise(), kIdTestStart)->click();
    h.advance(500);
    sim.control("unplug");
    ASSERT_TRUE(waitFor(
        [&] {
            h.advance(100);
            return !noise().engine().running();
        },
        10000));
    EXPECT_FALSE(noise().patternWindow().isVisible());
    // An interrupted run leaves its samples unevaluated, so there is no result and Save stays
    // disabled.
    EXPECT_FALSE(noise().engine().samples().evaluated());
    EXPECT_FALSE(button(&noise(), kIdTestSave)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return h.text(kIdMasterText).isEmpty(); }, 10000));
    EXPECT_TRUE(h.enabled(kIdRefresh));
}

TEST_F(DiagPageTest, NodeFaultNoticesMarkTheFailMap) {
    start();
    // The notices go straight to the panel's sink, without a run. A first value of 254 marks the
    // whole row given by the second value; a first value inside the matrix is itself the row and
    // the second the column. The value 250 is neither and must change nothing, which leaves 8 + 1
    // = 9 marked nodes.
    scan().sink().sendMessage(kMsgNodeFault, 254, 2);  // row 2
    scan().sink().sendMessage(kMsgNodeFault, 1, 5);    // node (1, 5)
    scan().sink().sendMessage(kMsgNodeFault, 250, 0);  // no such notice
    const auto& map = scan().engine().failMap();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(map.failed(r, c), r == 2 || (r == 1 && c == 5));
}

class DiagPageNoisy : public DiagPageTest {
    std::vector<std::string> controller() const override {
        return {"slaves=0", "matrix.rows=6", "matrix.columns=8", "matrix.noisy_rows=3"};
    }
};

TEST_F(DiagPageNoisy, NoisyRowChangesTheLevel) {
    start();
    control<QPushButton>(&page(), kIdNoiseTool)->click();
    ASSERT_TRUE(runNoise());
    EXPECT_EQ(noise().levelPicture(), kBmpLevelGreat + 2);
    EXPECT_EQ(noise().engine().samples().grade(3, 0), diag::Grade::Noisy);
}

class DiagPageThresholds : public DiagPageTest {
  protected:
    void SetUp() override {
        // The base starts the simulator first, but the shell starts only in start(), so the file
        // exists before the controller's arrival, when the thresholds are read.
        DiagPageTest::SetUp();
        QDir().mkpath(h.folders.programFolder());
        h.folders.writeFile(h.folders.programFolder() + "/QTXUtility.ini",
                            "[Default Threshold]\nLevelC=150\nLevelF=x\n"
                            "[KV3500]\nKV3500 LevelE=250\n");
    }
};

TEST_F(DiagPageThresholds, DefaultAndProductSectionsAtArrival) {
    start();
    const diag::Thresholds t = scan().engine().setup().thresholds;
    // Level B is in neither section and gets the built-in 100. Level C comes from the default
    // section, and level E from the product's section, whose key repeats the product name. The "x"
    // for level F is not a number, so it also ends at 100.
    EXPECT_EQ(t.levelB, 100);
    EXPECT_EQ(t.levelC, 150);
    EXPECT_EQ(t.levelE, 250);
    EXPECT_EQ(t.levelF, 100);
}

// The batch dialog on its own.
class LogDialogTest : public ::testing::Test, protected WithApp {
  protected:
    diag::BatchRecord batch;
};

TEST_F(LogDialogTest, TimesFixedAtOpeningAndEmptyBatchKeptOpen) {
    // The constructor already stamps the times into the caller's record, before the dialog is
    // shown. The copies taken next prove at the end that pressing OK does not stamp them again.
    CLogDlg dialog(batch, "KV3500", "", 96, nullptr);
    const std::string logTime = batch.logTime, fileTime = batch.fileTime;
    EXPECT_EQ(logTime.size(), 19u);
    EXPECT_EQ(fileTime.size(), 6u);
    EXPECT_EQ(control<QLineEdit>(&dialog, kIdLogModel)->text(), "KV3500");
    EXPECT_EQ(control<QLineEdit>(&dialog, kIdLogDate)->text().toStdString(), logTime);
    EXPECT_FALSE(control<QLineEdit>(&dialog, kIdLogBatch2)->isEnabled());
    dialog.show();
    control<QPushButton>(&dialog, kIdLogOk)->click();
    // OK without a batch number must neither close the dialog nor accept it; the focus moves to
    // the field that has to be filled.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.focusWidget(), control<QLineEdit>(&dialog, kIdLogBatch1));
    control<QLineEdit>(&dialog, kIdLogBatch1)->setText("L42");
    control<QPushButton>(&dialog, kIdLogOk)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(batch.batch1, "L42");
    EXPECT_EQ(batch.batch2, "");
    EXPECT_EQ(batch.logTime, logTime);
}

TEST_F(LogDialogTest, EscapeLetGoCancelsButTheTimesAreSet) {
    batch.batch1 = "old";
    CLogDlg dialog(batch, "KV3500", "B9", 96, nullptr);
    // The field starts from the batch number passed to the constructor, not from the "old" one in
    // the record.
    EXPECT_EQ(control<QLineEdit>(&dialog, kIdLogBatch1)->text(), "B9");
    dialog.show();
    QTest::keyPress(&dialog, Qt::Key_Escape);
    // The press alone does nothing; the dialog is rejected on release. The record then keeps its
    // old batch number although its times were already set at opening.
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyRelease(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(batch.batch1, "old");
    EXPECT_FALSE(batch.fileTime.empty());
}

}  // namespace
}  // namespace kv::shell::testing

namespace kv::shell::testing {
namespace {

TEST_F(DiagPageTest, EachPanelsSaveKeepsTheUnitsRecord) {
    start();
    ASSERT_TRUE(runOpenShort());
    button(&scan(), kIdTestSave)->click();
    control<QPushButton>(&page(), kIdNoiseTool)->click();
    ASSERT_TRUE(runNoise());
    ASSERT_TRUE(button(&noise(), kIdTestSave)->isEnabled());
    button(&noise(), kIdTestSave)->click();
    // A failed store would show up as a prompt, so each prompt's text is reported as a failure of
    // its own.
    for (const auto& shown : h.prompts.shown) ADD_FAILURE() << shown.text;

    std::vector<results::UnitRow> rows;
    std::string error;
    ASSERT_TRUE(h.storedRows(rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].passed);
    EXPECT_EQ(rows[0].matrixRows, 6);
    // The journal beside the result files holds the same two records.
    std::ifstream journal(csv() + "/results.jsonl");
    std::vector<results::UnitRecord> records;
    // Lines that do not parse are skipped here, so a damaged record shows up as a wrong count
    // below. Records stand in the order of the saves: open/short first, then noise.
    for (std::string line; std::getline(journal, line);)
        if (auto r = results::parseRecordLine(line)) records.push_back(*r);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].batch, "B1");
    EXPECT_EQ(records[0].steps.at(0).name, "open/short");
    EXPECT_EQ(records[0].files.size(), 3u);  // snapshot, result file, picture
    EXPECT_TRUE(records[1].noise.present);
    EXPECT_EQ(records[1].steps.at(0).name, "noise");
}

}  // namespace
}  // namespace kv::shell::testing
