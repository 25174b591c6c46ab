// The environment reference panel and its builder windows against kvsim: a quiet panel
// builds and the controller then holds a reference, a row noisy in one hopping mode fails
// the build and stores nothing, both reference versions, the logs, the main window's
// prompt for a controller without a reference, a controller unplugged in the middle of a
// build, and a picture of the progress box on a virtual X display.
#include "pages/diag/reference_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "pages/diag/build_window.h"
#include "pages/diag/diag_page.h"
#include "pages/process_page.h"
#include "resources/diag_ids.h"
#include "resources/process_ids.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "text_files.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

class ReferencePanelTest : public ::testing::Test {
  protected:
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> settings = kQuietReferenceController;
        settings.insert(settings.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.startHid(settings));
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
        h.find<CKVColorButton>(kIdDiagnostic)->click();
        control<QPushButton>(&page(), kIdReferenceTool)->click();
        ASSERT_TRUE(panel().isVisible());
    }
    CKVDiagDlg& page() { return *static_cast<CKVDiagDlg*>(h.window().pages().diagnostic); }
    CKVFactoryBaseDlg& panel() { return page().referencePanel(); }
    CKVBuildWindow& window() { return panel().builderWindow(); }
    QString text(int id) { return control<QLabel>(&panel(), id)->text(); }
    QPushButton* button(int id) { return control<QPushButton>(&panel(), id); }
    bool waitForStart() {
        for (int i = 0; i < 40 && !button(kIdReferenceStart)->isEnabled(); ++i) h.advance(500);
        return button(kIdReferenceStart)->isEnabled();
    }
    // Starts a build and lets virtual time run until it ends or asks.
    bool build() {
        if (!waitForStart()) return false;
        button(kIdReferenceStart)->click();
        return runBuild();
    }
    bool runBuild() {
        auto& b = window().builder();
        for (int i = 0; i < 4000 && b.running() && !b.asking(); ++i) h.advance(10);
        return !b.running() || b.asking();
    }
    void answer(int id) {
        ASSERT_TRUE(window().builder().asking());
        QTest::mouseClick(control<QPushButton>(&window(), id), Qt::LeftButton);
        runBuild();
    }
    // Waits for the status the panel reads after the stable base.
    QString settledStatus() {
        waitForStart();
        return text(kIdReferenceStatus);
    }
    void save(QWidget& w, const char* name) {
        if (const char* dir = std::getenv("KV_SCREENSHOT_DIR")) {
            QDir().mkpath(dir);
            w.grab().save(QString(dir) + "/" + name);
        }
    }

    // Declared before the shell so that it is destroyed after it: the simulator outlives the
    // window that talks to it.
    SimulatedController sim;
    ShellHarness h;
};

TEST_F(ReferencePanelTest, QuietPanelBuildsAndTheControllerThenHoldsAReference) {
    start();
    EXPECT_EQ(text(kIdReferenceResult), "Result :");
    EXPECT_FALSE(control<QLabel>(&panel(), kIdReferencePicture)->isVisible());
    EXPECT_FALSE(control<QWidget>(&panel(), kIdReferenceVersionGroup)->isVisible());
    EXPECT_EQ(control<QLabel>(&panel(), kIdReferenceVersion)->text(), "1");
    EXPECT_EQ(settledStatus(), "Status [Not Initialized]");
    ASSERT_TRUE(waitForStart());
    // Clicks directly instead of calling build(), because the checks below need the moment when
    // the build has started but not ended.
    button(kIdReferenceStart)->click();
    EXPECT_FALSE(button(kIdReferenceStart)->isEnabled());
    EXPECT_FALSE(button(kIdReferenceSaveLog)->isEnabled());
    EXPECT_FALSE(h.enabled(kIdRefresh));  // the busy notice holds the main window
    EXPECT_TRUE(window().isVisible());
    // The window covers the whole virtual desktop, all screens together, not just the primary one.
    EXPECT_EQ(window().geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
    ASSERT_TRUE(runBuild());
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(panel().lastResult(), 0);
    EXPECT_EQ(text(kIdReferenceResult), "Result : Build complete.");
    EXPECT_TRUE(control<QLabel>(&panel(), kIdReferencePicture)->isVisible());
    EXPECT_TRUE(button(kIdReferenceSaveLog)->isEnabled());
    EXPECT_TRUE(h.enabled(kIdRefresh));
    EXPECT_EQ(settledStatus(), "Status [Active]");
    save(panel(), "env_reference_panel.png");
}

TEST_F(ReferencePanelTest, NoisyRowOnOneHoppingModeFailsAndStoresNothing) {
    start({"hopping.noisy_rows=2 4"});
    ASSERT_TRUE(build());
    // build() also returns true for a finished build, so the open question needs its own check.
    ASSERT_TRUE(window().builder().asking());
    EXPECT_EQ(window().progressText(), "Environment too noisy. Build anyway ?");
    QWidget* yes = control<QWidget>(&window(), kIdBuildYes);
    EXPECT_TRUE(yes->isVisible());
    const QRect cover = window().rect();
    // The button's place is a fraction of the window: on a 1920 by 1080 cover its corner is at
    // (192, 648).
    EXPECT_EQ(yes->geometry().topLeft(), QPoint(cover.width() / 10, 6 * cover.height() / 10));
    save(window(), "env_reference_question.png");
    answer(kIdBuildNo);
    EXPECT_EQ(text(kIdReferenceResult), "Result : Build failed. Environment too noisy.");
    EXPECT_FALSE(window().isVisible());
    // The status is read again after the refusal, which shows that the failed build left no
    // reference in the controller.
    EXPECT_EQ(settledStatus(), "Status [Not Initialized]");
}

TEST_F(ReferencePanelTest, NewerLogHoldsEveryCheck) {
    start();
    ASSERT_TRUE(build());
    const std::string path = h.folders.root().toStdString() + "/reference.csv";
    h.prompts.chosenSaveFile = path;
    button(kIdReferenceSaveLog)->click();
    ASSERT_EQ(h.prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(h.prompts.saveDialogs[0].filterName, "Korvanta Firmware Information");
    EXPECT_EQ(h.prompts.saveDialogs[0].defaultExtension, "csv");
    EXPECT_FALSE(button(kIdReferenceSaveLog)->isEnabled());
    const std::string log = kvtest::readText(path);
    // Each piece is searched for separately, so their order in the log is not checked. A miss
    // prints the piece and the whole log.
    for (const char* piece :
         {"\nFunction : Build Environment Reference\n", "\n[Noise]\nThreshold : 9\n",
          "Frequency Mode 0:,3\nFrequency Mode 1:,3\nFrequency Mode 2:,3\n",
          "\n[Raw data near]\nSensor :\n", "\nDriver :\n", "\n[Base Flat]\nMax TH : 53\n",
          "Count TH : 22\n", "\nFrequency Mode 2\n",
          "\n[Build Result]\nResult : Build complete.\n"})
        EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n" << log;
    EXPECT_EQ(log.find("Batch1"), std::string::npos);
}

TEST_F(ReferencePanelTest, FirstGenerationBuildsAndLogsItsMeasurements) {
    start({"env_ref.version=0"});
    // Compares addresses: with version 0 the panel must hand out the first-generation window
    // itself, so build() below drives that one.
    EXPECT_EQ(&window(), &panel().firstGenerationWindow());
    ASSERT_TRUE(build());
    EXPECT_EQ(text(kIdReferenceResult), "Result : Build complete.");
    EXPECT_EQ(settledStatus(), "Status [Active]");
    const std::string path = h.folders.root().toStdString() + "/first.csv";
    h.prompts.chosenSaveFile = path;
    button(kIdReferenceSaveLog)->click();
    const std::string log = kvtest::readText(path);
    for (const char* piece : {"\nThreshold : 11\n", "\nFrequency mode : 0\n",
                              "\nFrequency mode : 2\n", "\nFH index, Mean, 1st ~ 15th diff\n\n0, "})
        EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n" << log;
}

TEST_F(ReferencePanelTest, FirstGenerationNoisyBuildSavesNoLog) {
    start({"env_ref.version=0", "hopping.noisy_rows=0 1"});
    ASSERT_TRUE(build());
    answer(kIdBuildNo);
    EXPECT_EQ(text(kIdReferenceResult), "Result : Build failed. Environment too noisy.");
    const std::string path = h.folders.root().toStdString() + "/none.csv";
    // A path is supplied even though no dialog is expected. If one did open, the file could be
    // written and the second check would notice it too.
    h.prompts.chosenSaveFile = path;
    button(kIdReferenceSaveLog)->click();
    EXPECT_TRUE(h.prompts.saveDialogs.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

// A cancelled build goes on in the firmware: the status line says so while it runs, and
// what it left once it has ended.
TEST_F(ReferencePanelTest, EscapeCancelsTheBuildAndTheStatusFollowsTheFirmware) {
    start({"env_ref.build_polls=8"});
    ASSERT_TRUE(waitForStart());
    button(kIdReferenceStart)->click();
    h.advance(1600);
    QTest::keyRelease(&window(), Qt::Key_Escape);
    ASSERT_TRUE(runBuild());
    EXPECT_EQ(text(kIdReferenceResult).toStdString(), "Result : Build failed. User cancelled.");
    EXPECT_EQ(settledStatus().toStdString(), "Status [Not Initialized, Building]");
    // The panel reads the status on; the build ends after its eight status queries.
    for (int i = 0; i < 20 && text(kIdReferenceStatus).endsWith("Building]"); ++i) h.advance(500);
    EXPECT_EQ(text(kIdReferenceStatus).toStdString(), "Status [Not Initialized]");
}

// The controller holds a reference: a cancelled build leaves it usable while the firmware
// builds aside, and a new Start waits for that build before it starts its own.
TEST_F(ReferencePanelTest, ACancelledBuildKeepsTheReferenceActiveAndTheNextBuildCompletes) {
    start({"env_ref.initialized=on", "env_ref.build_polls=8"});
    EXPECT_EQ(settledStatus().toStdString(), "Status [Active]");
    button(kIdReferenceStart)->click();
    h.advance(1600);
    QTest::keyRelease(&window(), Qt::Key_Escape);
    ASSERT_TRUE(runBuild());
    EXPECT_EQ(settledStatus().toStdString(), "Status [Active, Building]");
    ASSERT_TRUE(build());
    EXPECT_EQ(text(kIdReferenceResult).toStdString(), "Result : Build complete.");
    EXPECT_EQ(settledStatus().toStdString(), "Status [Active]");
}

// An arrival notice while the firmware builds: the refresh ends the panel's build as the
// controller went away, but the firmware carries on and the panel watches its status word.
// The Process List's plug-in start waits for that watch to end, then runs.
TEST_F(ReferencePanelTest, APlugInStartWaitsWhileThePanelWatchesABuildTheFirmwareStillRuns) {
    start({"env_ref.initialized=on", "env_ref.build_polls=20"});
    EXPECT_EQ(settledStatus().toStdString(), "Status [Active]");
    auto& list = *static_cast<CKVProcDlg*>(h.window().pages().processList);
    h.window().switchPage(4, true);
    for (int id : {kIdParameterSwitch, kIdReloadSwitch, kIdAutoStart})
        control<QAbstractButton>(&list, id)->click();
    h.window().switchPage(0, true);
    button(kIdReferenceStart)->click();
    h.advance(1600);  // the firmware builds
    ASSERT_TRUE(window().builder().running());

    h.sendArrival();
    EXPECT_FALSE(window().builder().running());
    EXPECT_EQ(panel().lastResult(), 4);
    EXPECT_TRUE(page().toolRunning());
    EXPECT_FALSE(list.running()) << "the plug-in start ran beside the firmware's build";
    bool sawBuilding = false;
    for (int i = 0; i < 4000 && panel().watching(); ++i) {
        h.advance(20);
        sawBuilding = sawBuilding || text(kIdReferenceStatus) == "Status [Active, Building]";
        if (panel().watching())
            ASSERT_FALSE(list.running()) << "the plug-in start ran beside the build";
    }
    EXPECT_TRUE(sawBuilding);
    ASSERT_FALSE(panel().watching());
    EXPECT_EQ(text(kIdReferenceStatus).toStdString(), "Status [Active]");
    EXPECT_FALSE(page().toolRunning());
    h.advance(20);
    EXPECT_TRUE(list.running());
    for (int i = 0; i < 18000 && (list.running() || h.window().busy()); ++i) h.advance(10);
    EXPECT_FALSE(list.running());
}

TEST_F(ReferencePanelTest, UnpluggedMidBuildClosesCleanlyAndTheReturnShowsTheRealState) {
    // A first-generation controller had a reference; the build has the firmware drop it.
    start({"env_ref.version=0", "env_ref.initialized=on", "env_ref.build_polls=40"});
    EXPECT_EQ(settledStatus(), "Status [Active]");
    button(kIdReferenceStart)->click();
    for (int i = 0; i < 400 && window().progressText().indexOf("9") < 0; ++i) h.advance(10);
    h.advance(1000);  // the firmware builds
    sim.control("unplug");
    ASSERT_TRUE(waitFor(
        [&] {
            h.advance(20);
            return !window().builder().running();
        },
        10000));
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(panel().lastResult(), 4);
    // Nothing is shown of the build the removal cut short.
    EXPECT_EQ(text(kIdReferenceResult).toStdString(), "Result :");
    EXPECT_FALSE(control<QLabel>(&panel(), kIdReferencePicture)->isVisible());
    EXPECT_FALSE(button(kIdReferenceSaveLog)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return h.text(kIdMasterText).isEmpty(); }, 10000));
    EXPECT_TRUE(h.enabled(kIdRefresh));
    // Back again: the panel says the controller holds no reference, and the main window
    // offers to build one.
    h.prompts.answers = {false};
    sim.control("plug");
    ASSERT_TRUE(waitFor([&] { return !h.text(kIdMasterText).isEmpty(); }, 10000));
    h.find<CKVColorButton>(kIdDiagnostic)->click();
    control<QPushButton>(&page(), kIdReferenceTool)->click();
    EXPECT_EQ(settledStatus(), "Status [Not Initialized]");
    for (int i = 0; i < 20 && h.prompts.shown.empty(); ++i) h.advance(500);
    ASSERT_FALSE(h.prompts.shown.empty());
    EXPECT_EQ(h.prompts.shown.back().caption, "Environmental reference build");
}

// "QTXUtility.ini" puts the controller's first-generation reference on the exception list:
// the tool stays off.
TEST_F(ReferencePanelTest, AFirstGenerationControllerOnTheExceptionListIsNotRebuilt) {
    QDir().mkpath(h.folders.programFolder());
    h.folders.writeFile(h.folders.programFolder() + "/QTXUtility.ini",
                        "[Environment Reference Exception List]\nControllers = 3500 * * *\n");
    ASSERT_TRUE(sim.startHid({"slaves=0", "features=0x82 0 0 0 0x11 0 0 0", "env_ref.version=0"}));
    h.start();
    ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
    h.find<CKVColorButton>(kIdDiagnostic)->click();
    EXPECT_FALSE(control<QPushButton>(&page(), kIdReferenceTool)->isEnabled());
    EXPECT_FALSE(h.context().diagnostics.environmentAllowed);
    EXPECT_EQ(h.context().diagnostics.environmentVersion, 0);
}

TEST_F(ReferencePanelTest, MainWindowPromptLeadsToThePanel) {
    ASSERT_TRUE(sim.startHid(kQuietReferenceController));
    h.prompts.answers = {true};
    h.start();
    for (int i = 0; i < 20 && h.prompts.shown.empty(); ++i) h.advance(500);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_NE(h.prompts.shown[0].text.find("Would you like to build environmental reference now?"),
              std::string::npos);
    EXPECT_EQ(h.window().currentPage(), 0);
    EXPECT_EQ(page().toolIndex(), 4);
    EXPECT_TRUE(panel().isVisible());
}

TEST_F(ReferencePanelTest, ProgressBoxPicture) {
    start({"env_ref.build_polls=8"});
    ASSERT_TRUE(waitForStart());
    button(kIdReferenceStart)->click();
    for (int i = 0; i < 200 && window().progressText().indexOf("%") < 0; ++i) h.advance(10);
    h.advance(1500);
    ASSERT_TRUE(window().progressText().startsWith("Work in progress. Please wait...."));
    const QImage shot = window().grab().toImage();
    save(window(), "env_reference_progress.png");
    // White everywhere but the text inside the centred box.
    const QRect box = window().progressBox();
    int dark = 0, darkOutside = 0;
    // Samples every second pixel in both directions, about a quarter of the picture. A grey value
    // under 128 counts as dark and goes to one of two counters, depending on whether the point
    // lies in the box; white, at 255, is counted in neither.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (qGray(shot.pixel(x, y)) < 128) (box.contains(x, y) ? dark : darkOutside)++;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(darkOutside, 0);
    // Cancels the build and runs it to its end, so none is left going when the fixture is torn
    // down.
    QTest::keyRelease(&window(), Qt::Key_Escape);
    runBuild();
}

}  // namespace
}  // namespace kv::shell::testing
