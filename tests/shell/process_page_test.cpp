// The Process List page against kvsim on the virtual clock: settings loaded and made through
// the configuration dialog, the sequence from Start, from a plug-in and from the periodic
// start, its lines, pictures and busy notices, and the configuration dialog's rules.
#include "pages/process_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "firmware/testing/firmware_file_builder.h"
#include "pages/batch_yield_view.h"
#include "pages/diag/diag_page.h"
#include "pages/diag/scan_panel.h"
#include "pages/process_config_dialog.h"
#include "parameter_sequences/group_sequences.h"
#include "parameters/parameter_file.h"
#include "resources/diag_ids.h"
#include "resources/pictures.h"
#include "resources/process_ids.h"
#include "resources/resource_ids.h"
#include "silent_server.h"
#include "sim_fixture.h"
#include "simulated_image.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;
using production::ProcessSetting;
namespace fwt = kv::firmware::testing;

// A controller that stays on the bus over its resets, so that the virtual clock alone
// paces the sequence.
const std::vector<std::string> kController = {"slaves=0", "boot_letter=1", "boot_major=2",
                                              "boot_minor=7", "reset_ms=0"};

// Answers the next modal dialog: edit runs on it, then it is accepted or rejected.
void answerNextDialog(std::function<void(QDialog&)> edit, bool accept = true) {
    // The click that opens a modal dialog does not return until the dialog is closed, so the
    // answer is queued beforehand. The zero timer fires in the dialog's own event loop. Call this
    // right before the click: if events are processed earlier, the timer finds no dialog and the
    // check below fails. The arguments are captured by copy because the lambda runs after this
    // function has returned.
    QTimer::singleShot(0, [edit, accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (edit) edit(*dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

class ProcessPageTest : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& settings = kController) {
        ASSERT_TRUE(sim.startHid(settings));
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        // Button 407 stays off: the page is reached as the remembered page.
        EXPECT_FALSE(h.enabled(kIdProcessList));
        h.window().switchPage(4, true);
        ASSERT_EQ(h.window().currentPage(), 4);
    }
    CKVProcDlg& page() { return *static_cast<CKVProcDlg*>(h.window().pages().processList); }
    template <class T = QWidget>
    T* on(int id) {
        return control<T>(&page(), id);
    }
    void click(int id) { on<QAbstractButton>(id)->click(); }
    std::string path(const std::string& name) {
        return h.folders.root().toStdString() + "/" + name;
    }
    std::string firmwareFile() {
        const std::string p = path("fw.kvf");
        EXPECT_TRUE(fwt::writeFile(p, fwt::programmingFile(kvtest::simulatedImage(6000, 1))));
        return p;
    }
    // Made on a controller that runs the firmware of firmwareFile(), with finger item 4
    // changed.
    std::string parameterFile() {
        const auto& access = h.context().access;
        EXPECT_TRUE(params::ReadAllGroups(access, h.prompts));
        params::ParameterState state = access.parameters;
        auto& item = state.records.finger.item4;
        item.value = item.value == 3 ? 4 : 3;
        KVFirmwareInfo identity = access.info;
        identity.letter = 1;
        identity.variant = 5;
        identity.major = 3;
        identity.minor = 4;
        identity.build = 99;
        std::ofstream out(path("line.kvp"), std::ios::binary);
        EXPECT_TRUE(params::WriteParameterFile(out, identity, state.records));
        return path("line.kvp");
    }
    std::string settingFile(const ProcessSetting& s) {
        const std::string p = path("station.ini");
        EXPECT_TRUE(production::writeProcessSetting(p, s));
        return p;
    }
    // Load setting with the file, the configuration dialog confirmed as it comes.
    void loadSetting(const std::string& file) {
        h.prompts.chosenFile = file;
        answerNextDialog(nullptr);
        click(kIdLoadSetting);
    }
    QStringList rows() {
        QStringList out;
        auto* list = on<QListWidget>(kIdStateList);
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Runs the clock until the run has ended and the main window has read the controller
    // again; false when it takes more than three minutes.
    bool runToEnd() {
        for (int i = 0; i < 18000 && (page().running() || h.window().busy()); ++i) h.advance(10);
        h.advance(100);
        return !page().running() && !h.window().busy();
    }
    // The batch's yield once the reads asked for have ended; nullptr when none is shown.
    QLabel* yieldRead() {
        auto* yield = page().findChild<BatchYieldView*>("batchYield");
        for (int i = 0; i < 10000 && yield && yield->reading(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return yield && !yield->reading() ? yield : nullptr;
    }
    int pictureShown() {
        auto* picture = on<QLabel>(kIdProcessPicture);
        return picture->isHidden() ? 0 : picture->property("picture").toInt();
    }
    ProcessSetting allSteps() {
        ProcessSetting s;
        s.firmwarePath = firmwareFile();
        s.parameterPath = parameterFile();
        s.resultFolder = path("results");
        s.batchNumber = "LOT9";
        s.switches = production::kFirmwareBit | production::kParametersBit |
                     production::kParameterFileBit | production::kOpenShortBit |
                     production::kAutoSaveBit;
        return s;
    }

    SimulatedController sim;
    // Declared after the controller and so destroyed before it: the shell closes while the
    // simulated device is still there.
    ShellHarness h;
};

// No setting is loaded here, so the test sees the page's defaults. The switches are then clicked
// one after the other, and each expectation relies on the clicks before it.
TEST_F(ProcessPageTest, ControlsAtRestAndTheirFaces) {
    start();
    auto* startButton = on<CKVColorButton>(kIdStartProcess);
    EXPECT_TRUE(startButton->isEnabled());
    EXPECT_EQ(startButton->face(), QColor(34, 177, 76));
    EXPECT_EQ(on<CKVColorButton>(kIdLoadSetting)->face(), QColor(153, 218, 234));
    EXPECT_EQ(on<CKVColorButton>(kIdNewSetting)->face(), QColor(63, 74, 204));
    // These belong to a step or an option that is still off, or to a result that does not exist
    // yet.
    for (int id : {kIdLoadKvf, kIdReloadSwitch, kIdSaveTestResult, kIdLoadParameterFile,
                   kIdPeriodic, kIdPeriod, kIdPeriodUnit, kIdAutoSave})
        EXPECT_FALSE(on(id)->isEnabled()) << id;
    EXPECT_EQ(on<QLineEdit>(kIdPeriod)->text(), "8");
    // Two characters limit the period to 99.
    EXPECT_EQ(on<QLineEdit>(kIdPeriod)->maxLength(), 2);
    EXPECT_EQ(on(kIdFirmwareSwitch)->property("picture").toInt(), kBmpOff);
    EXPECT_EQ(on<QProgressBar>(kIdProcessProgress)->orientation(), Qt::Vertical);
    EXPECT_EQ(pictureShown(), 0);
    // The step switches toggle their images and the buttons that go with them.
    click(kIdFirmwareSwitch);
    EXPECT_EQ(on(kIdFirmwareSwitch)->property("picture").toInt(), kBmpOn);
    EXPECT_TRUE(on(kIdLoadKvf)->isEnabled());
    click(kIdParameterSwitch);
    EXPECT_TRUE(on(kIdReloadSwitch)->isEnabled());
    EXPECT_TRUE(on(kIdLoadParameterFile)->isEnabled());
    click(kIdReloadSwitch);
    // Reloading the defaults and using a file exclude each other, so the file button is disabled
    // again although the parameter step stays on.
    EXPECT_FALSE(on(kIdLoadParameterFile)->isEnabled());
    click(kIdTestSwitch);
    EXPECT_TRUE(on(kIdAutoSave)->isEnabled());
    // Without a controller Start is off, with the face of a running sequence.
    page().deviceCleared();
    EXPECT_FALSE(startButton->isEnabled());
    EXPECT_EQ(startButton->face(), QColor(180, 180, 180));
}

// Takes one run from the setting file through the dialog to the lines, the picture, the journal
// and the main window. The order of the steps matters: the parameter file matches the new
// firmware, so its step can succeed only after the firmware step.
TEST_F(ProcessPageTest, AllStepsFromALoadedSettingPass) {
    start();
    const ProcessSetting setting = allSteps();
    loadSetting(settingFile(setting));
    // The file bit shows up as reloadDefault being false, as does every other switch not named
    // here. Without that bit the parameter step would reload the defaults.
    EXPECT_EQ(page().switches(),
              (production::StepSwitches{
                  .firmware = true, .parameters = true, .openShort = true, .autoSave = true}));
    EXPECT_EQ(page().currentSetting().firmwarePath, setting.firmwarePath);

    click(kIdStartProcess);
    // Gives the sequence time to begin but not to end, so that the controls can be checked while
    // they are locked.
    h.advance(20);
    ASSERT_TRUE(h.window().busy());
    EXPECT_FALSE(on(kIdLoadSetting)->isEnabled());
    EXPECT_EQ(on<CKVColorButton>(kIdLoadSetting)->face(), QColor(224, 224, 224));
    ASSERT_TRUE(runToEnd()) << rows().join(" | ").toStdString();
    const QStringList r = rows();
    // Three lines of the firmware step are checked apart from the list, or left out, and the other
    // 14 are compared in order: 3 + 14 = 17. The size is asserted first because the lines are then
    // read by index.
    ASSERT_EQ(r.size(), 17) << r.join(" | ").toStdString();
    EXPECT_EQ(r[0], "Firmware Update State");
    // Just the beginning is compared, because more text follows it.
    EXPECT_TRUE(r[2].startsWith("Programing. Please Wait ")) << r[2].toStdString();
    EXPECT_EQ(
        r.mid(3),
        (QStringList{"Programing finish.", "Firmware Update Success.", "Parameter Update State",
                     "KVP Version : 3500A.D05.3.4.99", "Update Parameters to Device...",
                     "Wait Device Reset...", "Parameters Update Success.",
                     "Open / Short Test State", "Wait Base Stable...", "Get Raw Count...",
                     "Check Test Result...", "Open / Short Test Success.",
                     "Save Open Short Result State", "Save Open Short Result Finish"}));
    EXPECT_EQ(pictureShown(), kBmpProcessPass);
    EXPECT_EQ(on<QProgressBar>(kIdProcessProgress)->value(), 21);
    for (int id : {kIdLoadSetting, kIdNewSetting, kIdStartProcess, kIdFirmwareSwitch, kIdLoadKvf})
        EXPECT_TRUE(on(id)->isEnabled()) << id;
    // Auto save on: nothing left to save by hand.
    EXPECT_FALSE(on(kIdSaveTestResult)->isEnabled());
    // The journal has the run.
    std::ifstream journal(path("results") + "/results.jsonl");
    std::string line;
    // The journal holds one JSON object per line, so the first line is this run. The folder is the
    // test's own and had no earlier entries.
    ASSERT_TRUE(std::getline(journal, line));
    EXPECT_NE(line.find("\"result\":\"pass\""), std::string::npos) << line;
    EXPECT_NE(line.find("/TestPass/"), std::string::npos) << line;
    // The main window read the controller again and shows its new firmware.
    EXPECT_TRUE(h.text(kIdMasterText).startsWith("KV3500A.D05.3.4.99"))
        << h.text(kIdMasterText).toStdString();
}

// A failed step does not stop the sequence. The firmware file is missing, so the old firmware
// stays, the parameter file no longer matches it, and the open / short test still runs and passes.
// One failure is enough for the fail picture.
TEST_F(ProcessPageTest, AFailingStepShowsItsLineTheRestRunsAndThePictureIsFail) {
    start();
    ProcessSetting setting = allSteps();
    // Has to be changed before settingFile() writes the setting, because the page takes the path
    // from that file.
    setting.firmwarePath = path("missing.kvf");
    loadSetting(settingFile(setting));
    click(kIdStartProcess);
    ASSERT_TRUE(runToEnd());
    const QStringList r = rows();
    ASSERT_GE(r.size(), 3);
    EXPECT_EQ(r[0], "Firmware Update State");
    // Searched for instead of read from a fixed row, since this test does not rely on how many
    // lines come before the failure. A result of -1 means that the line is absent.
    const auto failed = r.indexOf("Firmware Update Failed.");
    ASSERT_GT(failed, 0) << r.join(" | ").toStdString();
    // value() gives an empty string past the end of the list, so a sequence that stopped here
    // fails the comparison instead of reading out of range.
    EXPECT_EQ(r.value(failed + 1), "Parameter Update State");
    // The parameter file is for the firmware that was not programmed.
    EXPECT_TRUE(r.contains("Not match with Firmware Version."));
    EXPECT_TRUE(r.contains("Open / Short Test Success."));
    EXPECT_EQ(pictureShown(), kBmpProcessFail);
}

// With every switch off there is nothing that can fail, so the run ends within the first 20 ms,
// writes no lines and counts as passed.
TEST_F(ProcessPageTest, NoStepFinishesAtOnceWithThePassPicture) {
    start();
    click(kIdStartProcess);
    h.advance(20);
    EXPECT_FALSE(page().running());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(pictureShown(), kBmpProcessPass);
}

TEST_F(ProcessPageTest, ASettingFileWithSevenLinesChangesNothing) {
    start();
    const std::string seven = path("seven.ini");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the click reads it.
    std::ofstream(seven) << "a\nb\nc\nd\ne\nf\n4\n";
    h.prompts.chosenFile = seven;
    // No dialog answer is queued: the file is refused before the configuration dialog would open,
    // and the page's switches stay off.
    click(kIdLoadSetting);
    EXPECT_EQ(page().switches(), production::StepSwitches{});
    ASSERT_EQ(h.prompts.dialogs.size(), 1u);
    EXPECT_EQ(h.prompts.dialogs[0].filterName, "INI File");
    EXPECT_EQ(h.prompts.dialogs[0].initialFolder, h.context().settings.pcsPath);
    ASSERT_FALSE(h.prompts.shown.empty());
    EXPECT_NE(h.prompts.shown.back().text.find("not a process setting file"), std::string::npos);
}

TEST_F(ProcessPageTest, NewSettingWritesTheFileAndAppliesIt) {
    start();
    // Set before the click because the save dialog is part of the same call, as is the
    // configuration dialog whose edits are queued below.
    h.prompts.chosenSaveFile = path("made.ini");
    answerNextDialog([](QDialog& d) {
        control<QCheckBox>(&d, kIdCfgParameters)->click();
        control<QRadioButton>(&d, kIdCfgReload)->click();
        control<QLineEdit>(&d, kIdCfgPeriod)->setText("0");
    });
    click(kIdNewSetting);
    const auto written = production::readProcessSetting(path("made.ini"));
    ASSERT_TRUE(written);
    // The choice of reloading has no bit of its own in the file. It is the parameter bit without
    // kParameterFileBit, and the page turns that back into reloadDefault.
    EXPECT_EQ(written->switches, production::kParametersBit);
    // The typed 0 is raised to 1 on the way into the file, so a period of zero seconds is not
    // stored.
    EXPECT_EQ(written->period, 1);
    EXPECT_TRUE(page().switches().reloadDefault);
    click(kIdStartProcess);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(rows(), (QStringList{"Reload Default Parameter State", "Reload Default Parameters...",
                                   "Wait Device Reset...", "Reload Default Parameter Success."}));
}

TEST_F(ProcessPageTest, LoadParametersFileShowsTheFileState) {
    start();
    click(kIdParameterSwitch);
    h.prompts.chosenFile = parameterFile();
    click(kIdLoadParameterFile);
    EXPECT_EQ(rows(), (QStringList{"Load Parameter File State", "Load Parameter File Success.",
                                   "KVP Version : 3500A.D05.3.4.99"}));
    // An empty choice stands for a chooser that was cancelled. It is reported as a failed load and
    // not passed over in silence.
    h.prompts.chosenFile.reset();
    click(kIdLoadParameterFile);
    // New lines are added below the old ones. The first three are from the successful load, so the
    // new ones begin at index 3.
    EXPECT_EQ(rows().mid(3),
              (QStringList{"Load Parameter File State", "Load Parameter File Failed."}));
}

// The run has to start without a click on Start. The controller is unplugged first, because it is
// the arrival of a device that triggers the start.
TEST_F(ProcessPageTest, AutoStartsWhenAControllerIsPluggedIn) {
    start();
    click(kIdParameterSwitch);
    click(kIdReloadSwitch);
    click(kIdAutoStart);
    EXPECT_TRUE(on(kIdPeriodic)->isEnabled());
    sim.control("unplug");
    // Waits until the window has noticed the removal. Plugging in too early could leave the two
    // events looking like no change.
    ASSERT_TRUE(waitFor([&] { return h.text(kIdMasterText).isEmpty(); }));
    // Leaves the process page, so that being on page 4 later shows that the plug-in brought it
    // back.
    h.find<CKVColorButton>(kIdInformation)->click();
    sim.control("plug");
    // The clock is moved inside the condition, since the start depends on timers as well as on the
    // device. Lines in the list count too, in case the run begins and ends between two checks.
    ASSERT_TRUE(waitFor([&] {
        h.advance(10);
        return page().running() || !rows().isEmpty();
    })) << h.text(kIdMasterText).toStdString()
        << " page " << h.window().currentPage();
    EXPECT_EQ(h.window().currentPage(), 4);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(rows().value(3), "Reload Default Parameter Success.");
    EXPECT_EQ(pictureShown(), kBmpProcessPass);
}

TEST_F(ProcessPageTest, PeriodicStartCountsDownInTheEdit) {
    start();
    click(kIdParameterSwitch);
    click(kIdReloadSwitch);
    click(kIdAutoStart);
    on<QLineEdit>(kIdPeriod)->setText("0");  // counts as one second
    click(kIdPeriodic);
    // The period is locked while the countdown runs, because the same field shows the seconds
    // left.
    EXPECT_FALSE(on(kIdPeriod)->isEnabled());
    // 990 ms is just short of the one second, and the 30 ms added next make 1020 ms and pass it.
    // The pair pins the start to the second without asking for the exact tick.
    h.advance(990);
    EXPECT_FALSE(page().running());
    h.advance(30);
    EXPECT_TRUE(page().running());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(pictureShown(), kBmpProcessPass);
    // Finish restarts the countdown; with a period of 3 the edit counts down.
    click(kIdPeriodic);
    // Stopping the countdown puts the period back into the field. The typed 0 comes back as 1, the
    // value that was really used.
    EXPECT_EQ(on<QLineEdit>(kIdPeriod)->text(), "1");
    on<QLineEdit>(kIdPeriod)->setText("3");
    click(kIdPeriodic);
    h.advance(1005);
    EXPECT_EQ(on<QLineEdit>(kIdPeriod)->text(), "2");
    // Unchecking auto start unchecks the periodic start and stops it.
    click(kIdAutoStart);
    EXPECT_FALSE(on<QCheckBox>(kIdPeriodic)->isChecked());
    // The full period returns, not the 2 that the countdown had reached.
    EXPECT_EQ(on<QLineEdit>(kIdPeriod)->text(), "3");
    // Longer than the three seconds of the period, so a timer left running would have started the
    // sequence by now.
    h.advance(5000);
    EXPECT_FALSE(page().running());
}

// A Diagnostic tool (noise test, 3D view, reference build) holds the main window busy: a
// periodic or plug-in start that falls due then waits for the tool's idle notice.
TEST_F(ProcessPageTest, StartsThatFallDueWhileADiagnosticToolRunsWaitForItsEnd) {
    start();
    click(kIdParameterSwitch);
    click(kIdReloadSwitch);
    click(kIdAutoStart);
    on<QLineEdit>(kIdPeriod)->setText("1");
    h.window().sink().sendMessage(kMsgBusy, 1, kDlgDiag);
    ASSERT_TRUE(h.window().pageBusy());
    click(kIdPeriodic);
    h.advance(3000);
    EXPECT_FALSE(page().running()) << "the periodic start ran beside the tool";
    EXPECT_TRUE(rows().isEmpty());
    h.window().sink().sendMessage(kMsgBusy, 0, kDlgDiag);
    h.advance(20);
    EXPECT_TRUE(page().running());
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(pictureShown(), kBmpProcessPass);

    // The plug-in start likewise; it leaves the tool's page where it is.
    click(kIdPeriodic);
    h.window().sink().sendMessage(kMsgBusy, 1, kDlgDiag);
    EXPECT_FALSE(page().startsOnPlugIn());
    h.advance(1000);
    EXPECT_FALSE(page().running());
    h.window().sink().sendMessage(kMsgBusy, 0, kDlgDiag);
    h.advance(20);
    EXPECT_TRUE(page().running());
    ASSERT_TRUE(runToEnd());
}

TEST_F(ProcessPageTest, AutoSaveAsksForTheBatchNumberAndKeepsItOnlyOnOk) {
    start();
    click(kIdTestSwitch);
    // The first dialog is cancelled. The click has already set the check mark by then, so the page
    // has to take it back and leave the switch off.
    answerNextDialog(nullptr, false);
    click(kIdAutoSave);
    EXPECT_FALSE(on<QCheckBox>(kIdAutoSave)->isChecked());
    EXPECT_FALSE(page().switches().autoSave);
    answerNextDialog([](QDialog& d) { control<QLineEdit>(&d, kIdLogBatch1)->setText("LOT5"); });
    click(kIdAutoSave);
    EXPECT_TRUE(on<QCheckBox>(kIdAutoSave)->isChecked());
    EXPECT_EQ(page().currentSetting().batchNumber, "LOT5");
}

TEST_F(ProcessPageTest, SaveOpenShortTestResultByHandAfterARun) {
    start();
    ProcessSetting s;
    s.resultFolder = path("results");
    // Without the auto save bit the result of the run stays unsaved, and that is what enables the
    // button for saving by hand.
    s.switches = production::kOpenShortBit;
    loadSetting(settingFile(s));
    click(kIdStartProcess);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(rows().back(), "Open / Short Test Success.");
    ASSERT_TRUE(on(kIdSaveTestResult)->isEnabled());
    // The setting has no batch number, so it is typed into the dialog that the save button opens.
    answerNextDialog([](QDialog& d) { control<QLineEdit>(&d, kIdLogBatch1)->setText("HAND1"); });
    click(kIdSaveTestResult);
    EXPECT_EQ(rows().mid(rows().size() - 2),
              (QStringList{"Save Open Short Result State", "Save Open Short Result Finish"}));
    // Disabled again after the save, so the same result is not written a second time.
    EXPECT_FALSE(on(kIdSaveTestResult)->isEnabled());
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(path("results") + "/TestPass"))
        found = found || e.path().filename().string().find("_HAND1_") != std::string::npos;
    EXPECT_TRUE(found);
}

// The Diagnostic page's open/short Save offers the setting's batch number and writes into the
// setting's result folder; the number it takes is the one the Process List then holds.
TEST_F(ProcessPageTest, DiagnosticSavesShareTheSettingsBatchNumberAndResultFolder) {
    start();
    ProcessSetting s;
    s.resultFolder = path("shared");
    s.batchNumber = "LOT7";
    s.switches = production::kOpenShortBit;
    loadSetting(settingFile(s));
    h.window().switchPage(0, true);
    CQTXScanDlg& scan = static_cast<CKVDiagDlg*>(h.window().pages().diagnostic)->openShortPanel();
    const auto runAndSave = [&](const char* batch) {
        auto* start = control<QPushButton>(&scan, kIdTestStart);
        for (int i = 0; i < 100 && !start->isEnabled(); ++i) h.advance(100);
        start->click();
        for (int i = 0; i < 600 && scan.engine().busy(); ++i) h.advance(20);
        EXPECT_FALSE(scan.engine().busy());
        QString offered;
        answerNextDialog([&](QDialog& d) {
            auto* field = control<QLineEdit>(&d, kIdLogBatch1);
            offered = field->text();
            field->setText(batch);
        });
        control<QPushButton>(&scan, kIdTestSave)->click();
        return offered.toStdString();
    };
    EXPECT_EQ(runAndSave("LOT8"), "LOT7");
    EXPECT_EQ(page().currentSetting().batchNumber, "LOT8");
    EXPECT_EQ(runAndSave("LOT8"), "LOT8");  // the next Save offers it again
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(path("shared") + "/TestPass"))
        found = found || e.path().filename().string().find("_LOT8_") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_EQ(page().currentSetting().resultFolder, path("shared"));
}

// --- the configuration dialog on its own

class ConfigDialogTest : public ::testing::Test, protected WithApp {
  protected:
    template <class T = QWidget>
    T* on(QDialog& d, int id) {
        return control<T>(&d, id);
    }
    // Belongs to the fixture and therefore outlives the dialogs, which the tests create as local
    // objects.
    kv::testing::ScriptedPrompts prompts;
};

TEST_F(ConfigDialogTest, OpensWithTheSettingAndItsEnablingRules) {
    ProcessSetting s;
    s.switches = production::kParametersBit | production::kAutoStartBit;
    s.period = 12;
    CKVPrcoCfgDlg d(s, prompts, 96);
    EXPECT_EQ(d.windowTitle(), " Process Config Setting");
    // The parameter bit without the file bit selects reloading, the same rule the page uses.
    EXPECT_TRUE(on<QRadioButton>(d, kIdCfgReload)->isChecked());
    EXPECT_FALSE(on<QRadioButton>(d, kIdCfgUseFile)->isChecked());
    EXPECT_TRUE(on(d, kIdCfgParameterEdit)->isEnabled());
    EXPECT_FALSE(on(d, kIdCfgFirmwareEdit)->isEnabled());
    EXPECT_FALSE(on(d, kIdCfgAutoSave)->isEnabled());
    EXPECT_TRUE(on(d, kIdCfgPeriodic)->isEnabled());
    // The period can be edited until the periodic start is ticked, and it is locked from then on.
    // The batch field works the other way round: it opens when auto save is ticked.
    EXPECT_TRUE(on(d, kIdCfgPeriod)->isEnabled());
    EXPECT_EQ(on<QLineEdit>(d, kIdCfgPeriod)->text(), "12");
    on<QCheckBox>(d, kIdCfgPeriodic)->click();
    EXPECT_FALSE(on(d, kIdCfgPeriod)->isEnabled());
    on<QCheckBox>(d, kIdCfgTest)->click();
    EXPECT_TRUE(on(d, kIdCfgAutoSave)->isEnabled());
    EXPECT_FALSE(on(d, kIdCfgBatch)->isEnabled());
    on<QCheckBox>(d, kIdCfgAutoSave)->click();
    EXPECT_TRUE(on(d, kIdCfgBatch)->isEnabled());
}

TEST_F(ConfigDialogTest, AutoSaveWithoutABatchNumberKeepsTheDialogOpen) {
    ProcessSetting s;
    s.switches = production::kOpenShortBit | production::kAutoSaveBit;
    const ProcessSetting before = s;
    CKVPrcoCfgDlg d(s, prompts, 96);
    d.show();
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(on(d, kIdCfgBatch)->hasFocus() || QApplication::focusWidget() == nullptr ||
                d.focusWidget() == on(d, kIdCfgBatch));
    EXPECT_EQ(s, before);
    EXPECT_TRUE(prompts.shown.empty());  // the field itself shows what is missing
    on<QLineEdit>(d, kIdCfgBatch)->setText("L1");
    on<QLineEdit>(d, kIdCfgPeriod)->setText("");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(s.batchNumber, "L1");
    EXPECT_EQ(s.period, 1);
    EXPECT_EQ(s.switches, production::kOpenShortBit | production::kAutoSaveBit);
}

// Auto save stays checked while the test is off: the batch field cannot be reached, and the
// refusal says so instead of moving the focus to a disabled field.
TEST_F(ConfigDialogTest, AutoSaveWithTheTestOffSaysWhyOkIsRefused) {
    ProcessSetting s;
    s.switches = production::kOpenShortBit | production::kAutoSaveBit;
    const ProcessSetting before = s;
    CKVPrcoCfgDlg d(s, prompts, 96);
    d.show();
    on<QCheckBox>(d, kIdCfgTest)->click();
    ASSERT_TRUE(on<QCheckBox>(d, kIdCfgAutoSave)->isChecked());
    ASSERT_FALSE(on(d, kIdCfgBatch)->isEnabled());
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(s, before);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, kAutoSaveNeedsBatch);
    EXPECT_EQ(prompts.shown[0].caption, " Process Config Setting");
    // With the test on again the batch number can be given, and OK takes it.
    on<QCheckBox>(d, kIdCfgTest)->click();
    ASSERT_TRUE(on(d, kIdCfgBatch)->isEnabled());
    on<QLineEdit>(d, kIdCfgBatch)->setText("L2");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(s.batchNumber, "L2");
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(ConfigDialogTest, ChoosersFillThePathsAndCancelKeepsTheSetting) {
    ProcessSetting s;
    s.firmwareFolder = "/fw";
    s.switches = production::kFirmwareBit | production::kOpenShortBit;
    const ProcessSetting before = s;
    {
        CKVPrcoCfgDlg d(s, prompts, 96);
        prompts.chosenFile = "/new/station.kvf";
        on<QPushButton>(d, kIdCfgFirmwareEdit)->click();
        ASSERT_EQ(prompts.dialogs.size(), 1u);
        EXPECT_EQ(prompts.dialogs[0].filterName, "Korvanta Firmware");
        EXPECT_EQ(prompts.dialogs[0].pattern, "*.kvc;*.kvf");
        EXPECT_EQ(prompts.dialogs[0].initialFolder, "/fw");
        // The choice is visible in the dialog at once but stays there. The setting is written when
        // the dialog is accepted, which the cancel below relies on.
        EXPECT_EQ(on<QLabel>(d, kIdCfgFirmwarePath)->text(), "/new/station.kvf");
        prompts.chosenFolder = "/results";
        on<QPushButton>(d, kIdCfgResultEdit)->click();
        EXPECT_EQ(prompts.folderDialogs.back(), "Select CSV File Folder|");
        d.reject();
    }
    EXPECT_EQ(s, before);
    // A second dialog on the unchanged setting makes the same choices, since the scripted answers
    // are still in place, and this time accepts them.
    CKVPrcoCfgDlg d(s, prompts, 96);
    on<QPushButton>(d, kIdCfgFirmwareEdit)->click();
    on<QPushButton>(d, kIdCfgResultEdit)->click();
    d.accept();
    EXPECT_EQ(s.firmwarePath, "/new/station.kvf");
    // The folder is taken from the chosen path, /new/station.kvf, and replaces /fw as the place
    // where the next file dialog opens.
    EXPECT_EQ(s.firmwareFolder, "/new");
    EXPECT_EQ(s.resultFolder, "/results");
}

}  // namespace
}  // namespace kv::shell::testing

namespace kv::shell::testing {
namespace {

TEST_F(ProcessPageTest, TheBatchsYieldSoFarStandsBesideItsPicture) {
    std::vector<std::string> failing = kController;
    failing.push_back("matrix.open_drivers=5");
    start(failing);
    ProcessSetting s;
    s.resultFolder = path("results");
    s.batchNumber = "LOT9";
    s.switches = production::kOpenShortBit | production::kAutoSaveBit;
    loadSetting(settingFile(s));
    for (int run = 0; run < 2; ++run) {
        click(kIdStartProcess);
        ASSERT_TRUE(runToEnd());
    }
    EXPECT_EQ(pictureShown(), kBmpProcessFail);
    auto* yield = yieldRead();
    ASSERT_NE(yield, nullptr);
    EXPECT_FALSE(yield->isHidden());
    EXPECT_EQ(yield->text().toStdString(), "Batch LOT9\nUnits 2\nPassed 0\nFailed 2");
    // Right of the test buttons, within the picture's width, over no other control.
    const QRect at = yield->geometry();
    EXPECT_GT(at.left(), on(kIdTestSwitch)->geometry().right());
    EXPECT_LE(at.right(), on(kIdProcessPicture)->geometry().right());
    EXPECT_GT(at.top(), on(kIdProcessPicture)->geometry().bottom());
    for (int id : {kIdAutoStart, kIdProcessPicture, kIdSaveTestResult, kIdStateList})
        EXPECT_FALSE(at.intersects(on(id)->geometry())) << id;
    // Both runs are in the store of the data folder, each with its failing column.
    std::vector<results::UnitRow> rows;
    std::string error;
    ASSERT_TRUE(h.storedRows(rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].failedColumns, std::vector<int>{5});
}

// Records of the batch from other stations (and earlier days) are shown as the page opens,
// and again whenever the batch changes or the page is shown again, before any run.
TEST_F(ProcessPageTest, TheBatchsYieldShowsWhenThePageOpensAndWhenTheBatchChanges) {
    std::string error;
    auto store =
        results::openStore(h.folders.dataFolder().toStdString() + "/results.sqlite", error);
    ASSERT_TRUE(store) << error;
    int n = 0;
    const auto add = [&](const std::string& batch, const std::string& unit, bool passed) {
        results::UnitRecord r;
        r.runId = results::newRunId();
        r.unitId = unit;
        r.time = r.endTime = 1798000000 + n++;
        r.host = "other-station";
        r.batch = batch;
        r.passed = passed;
        int added = 0;
        ASSERT_TRUE(store->put({r}, added, error)) << error;
    };
    add("", "U0", true);
    add("LOT9", "U1", true);
    add("LOT9", "U2", false);
    add("LOT7", "U3", true);

    start();
    const auto text = [&] {
        auto* yield = yieldRead();
        return yield ? yield->text().toStdString() : std::string("(no yield)");
    };
    EXPECT_EQ(text(), "Batch (none)\nUnits 1\nPassed 1\nFailed 0");
    EXPECT_FALSE(yieldRead()->isHidden());
    page().setBatchNumber("LOT9");
    EXPECT_EQ(text(), "Batch LOT9\nUnits 2\nPassed 1\nFailed 1");
    ProcessSetting s;
    s.resultFolder = path("results");
    s.batchNumber = "LOT7";
    loadSetting(settingFile(s));
    EXPECT_EQ(text(), "Batch LOT7\nUnits 1\nPassed 1\nFailed 0");
    // Another station stores a unit of the batch meanwhile: the page shows it when shown again.
    h.window().switchPage(0, true);
    add("LOT7", "U4", false);
    h.window().switchPage(4, true);
    ASSERT_EQ(h.window().currentPage(), 4);
    EXPECT_EQ(text(), "Batch LOT7\nUnits 2\nPassed 1\nFailed 1");
    EXPECT_TRUE(rows().isEmpty()) << "no run: " << rows().join("|").toStdString();
}

// A line's server that takes the connection and never answers holds up neither the page nor
// the window; the yield follows once the server has answered, here that it could not.
TEST_F(ProcessPageTest, AStoreThatDoesNotAnswerHoldsUpNothing) {
    kvtest::SilentServer server;
    ASSERT_TRUE(server.listening());
    h.folders.writeFile(h.folders.userStore(),
                        QString::fromStdString("[Results]\nStore=" + server.url("line") + "\n"));

    start();  // returns while the server has not answered
    auto* yield = page().findChild<BatchYieldView*>("batchYield");
    ASSERT_NE(yield, nullptr);
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(yield->reading()) << "the server has not answered yet";
    EXPECT_TRUE(yield->text().isEmpty()) << yield->text().toStdString();
    page().setBatchNumber("LOT9");  // read after the one under way
    EXPECT_TRUE(yield->reading());
    server.close();  // the connections waiting on it are reset
    ASSERT_EQ(yieldRead(), yield);
    EXPECT_EQ(yield->text().toStdString(), "Batch LOT9\n(no store)");
    EXPECT_FALSE(yield->toolTip().isEmpty());
}

}  // namespace
}  // namespace kv::shell::testing
