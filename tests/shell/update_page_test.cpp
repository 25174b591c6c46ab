// The Field Update page against the simulated controller on the virtual clock: a file
// chosen on the page programs the controller, a refused file leaves it alone, the busy
// protocol holds the other buttons off during the run, and a firmware file named on the
// command line is programmed at start-up.
#include "pages/update_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QtTest/QTest>
#include <chrono>
#include <thread>

#include "firmware/testing/firmware_file_builder.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "sim_fixture.h"
#include "simulated_image.h"
#include "widgets/color_button.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;
namespace fwt = kv::firmware::testing;

// A controller that stays on the bus over its resets, so that the virtual clock alone
// paces the update.
const std::vector<std::string> kController = {"slaves=0", "boot_letter=1", "boot_major=2",
                                              "boot_minor=7", "reset_ms=0"};
constexpr const char* kOldVersion = "KV3500.1.2.345";
constexpr const char* kNewVersion = "KV3500A.D05.3.4.99";

class UpdatePageTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.startHid(kController)); }
    void start() {
        h.start();
        ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
    }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = h.folders.root().toStdString() + "/" + name;
        EXPECT_TRUE(fwt::writeFile(path, bytes));
        return path;
    }
    std::string programmingFile(uint16_t product = 3500, size_t size = 20000) {
        return file("fw.kvf", fwt::programmingFile(kvtest::simulatedImage(size, 1, product)));
    }
    CKVUpdateDlg& page() { return *static_cast<CKVUpdateDlg*>(h.window().pages().fieldUpdate); }
    // The page's own controls (other pages use the same ids).
    template <class T = QWidget>
    T* find(int id) {
        return control<T>(&page(), id);
    }
    QString text(int id) {
        if (auto* l = find<QLabel>(id)) return l->text();
        if (auto* b = find<QAbstractButton>(id)) return b->text();
        return {};
    }
    bool enabled(int id) { return find(id) && find(id)->isEnabled(); }
    // Main-window buttons by id, page controls on this page.
    bool enabledAnywhere(int id) { return id >= kIdFirstLargeButton ? enabled(id) : h.enabled(id); }
    void openPage() {
        h.find<CKVColorButton>(kIdFieldUpdate)->click();
        ASSERT_EQ(h.window().currentPage(), 2);
    }
    void loadFile(const std::string& path) {
        h.prompts.chosenFile = path;
        find<QPushButton>(kIdLoadFirmware)->click();
    }
    // Runs the clock until the update has ended and the main window has read the
    // controller again; false when it takes more than a minute.
    bool runToEnd() {
        for (int i = 0; i < 6000 && (page().updating() || h.window().busy()); ++i) h.advance(10);
        h.advance(100);
        return !page().updating() && !h.window().busy();
    }
    QString result() { return text(kIdResultLine); }
    bool resultPictureShown() { return !find(kIdResultPicture)->isHidden(); }
    // The result picture shows this bitmap.
    bool resultPictureIs(int bitmap) {
        auto* picture = find<QLabel>(kIdResultPicture);
        return picture->pixmap().toImage() == res::picture(bitmap, picture->size()).toImage();
    }

    SimulatedController sim;
    ShellHarness h;
};

TEST_F(UpdatePageTest, AProgrammingFileUpdatesTheControllerFromThePage) {
    start();
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kOldVersion));
    openPage();
    EXPECT_EQ(text(kIdLoadFirmware), "Load\nFirmware");
    EXPECT_EQ(find(kIdLoadFirmware)->toolTip(), "(*.kvf or *.kvc)");
    EXPECT_EQ(text(kIdFileVersion), "KV File Version :");
    EXPECT_EQ(result(), " Result :");
    EXPECT_FALSE(enabled(kIdUpdate));
    EXPECT_FALSE(resultPictureShown());

    loadFile(programmingFile());
    ASSERT_EQ(h.prompts.dialogs.size(), 1u);
    EXPECT_EQ(h.prompts.dialogs[0].filterName, "Korvanta Firmware");
    EXPECT_EQ(h.prompts.dialogs[0].pattern, "*.kvc;*.kvf");
    EXPECT_EQ(h.prompts.dialogs[0].initialFolder, h.context().settings.kvfPath);
    EXPECT_EQ(text(kIdFileVersion), "KV File Version : 3500A.D05.3.4.99");
    EXPECT_TRUE(find(kIdSlaveFileVersion)->isHidden());
    EXPECT_TRUE(enabled(kIdUpdate));

    find<QPushButton>(kIdUpdate)->click();
    h.advance(10);  // timer 13
    ASSERT_TRUE(h.window().busy());
    // Programming: the other device buttons and the page's own are off; the page's button
    // in the bar, Draw and Information stay as they were.
    h.advance(30);
    EXPECT_TRUE(result().startsWith(" Result : Now Programing. Please Wait "))
        << result().toStdString();
    for (int id : {kIdRefresh, kIdDiagnostic, kIdParameters, kIdDebug, kIdLoadFirmware, kIdUpdate})
        EXPECT_FALSE(enabledAnywhere(id)) << id;
    for (int id : {kIdFieldUpdate, kIdDraw, kIdInformation}) EXPECT_TRUE(enabledAnywhere(id)) << id;
    auto* bar = find<QProgressBar>(kIdUpdateProgress);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_GT(bar->value(), 0);

    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(resultPictureShown());
    EXPECT_TRUE(resultPictureIs(kBmpSuccess));
    // The main window read the controller again: its new version on the status panel.
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kNewVersion))
        << h.text(kIdMasterText).toStdString();
    for (int id : {kIdRefresh, kIdDiagnostic, kIdParameters, kIdFieldUpdate, kIdDebug,
                   kIdLoadFirmware, kIdUpdate})
        EXPECT_TRUE(enabledAnywhere(id)) << id;
    EXPECT_FALSE(h.window().pageBusy());
    EXPECT_EQ(h.window().currentPage(), 2);
}

TEST_F(UpdatePageTest, AFileForAnotherProductIsRefusedAndTheControllerKeepsItsFirmware) {
    start();
    openPage();
    loadFile(programmingFile(2100));
    EXPECT_EQ(text(kIdFileVersion), "KV File Version : 2100A.D05.3.4.99");
    find<QPushButton>(kIdUpdate)->click();
    h.advance(10);
    EXPECT_EQ(result(), " Error : Product number or Sub Type not match.");
    EXPECT_FALSE(page().updating());
    EXPECT_FALSE(h.window().busy());
    EXPECT_TRUE(resultPictureShown());
    EXPECT_TRUE(resultPictureIs(kBmpFailure));
    for (int id : {kIdRefresh, kIdDiagnostic, kIdLoadFirmware, kIdUpdate})
        EXPECT_TRUE(enabledAnywhere(id)) << id;
    // The controller still runs its firmware, as a fresh read shows.
    h.find<CKVColorButton>(kIdRefresh)->click();
    for (int i = 0; i < 300 && h.context().binder.device == KV_NO_DEVICE; ++i) h.advance(10);
    h.advance(1000);
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kOldVersion));
}

TEST_F(UpdatePageTest, ABrokenFileShowsNoVersionAndLeavesUpdateOff) {
    start();
    openPage();
    auto spec = kvtest::simulatedImage(3000, 2);
    spec.dataChecksumDelta = 1;
    loadFile(file("bad.kvf", fwt::programmingFile(spec)));
    EXPECT_EQ(text(kIdFileVersion), "KV File Version :");
    EXPECT_FALSE(enabled(kIdUpdate));
    EXPECT_FALSE(h.window().busy());
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kOldVersion));
}

TEST_F(UpdatePageTest, AFirmwarePathOnTheCommandLineIsProgrammedAtStartUp) {
    h.context().commandLine.path = programmingFile();
    start();
    EXPECT_TRUE(h.context().commandLine.path.empty());
    EXPECT_EQ(h.window().currentPage(), 2);
    h.advance(10);  // timer 13
    EXPECT_TRUE(h.window().busy());
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_TRUE(resultPictureIs(kBmpSuccess));
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kNewVersion));
}

TEST_F(UpdatePageTest, AFifoOnTheCommandLineIsRefusedWithoutBlockingTheWindow) {
    const std::string fifo = h.folders.root().toStdString() + "/fifo.kvf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    h.context().commandLine.path = fifo;
    start();  // a reader blocked in the open never comes back here
    h.advance(100);
    EXPECT_FALSE(h.window().busy());
    EXPECT_FALSE(page().updating());
    EXPECT_EQ(text(kIdFileVersion), "KV File Version :");
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kOldVersion));
}

TEST_F(UpdatePageTest, AFolderChosenAsTheFileLeavesUpdateOff) {
    start();
    openPage();
    const QString folder = h.folders.root() + "/folder.kvf";
    ASSERT_TRUE(QDir().mkpath(folder));
    loadFile(folder.toStdString());
    EXPECT_EQ(text(kIdFileVersion), "KV File Version :");
    EXPECT_FALSE(enabled(kIdUpdate));
    EXPECT_FALSE(h.window().busy());
}

TEST_F(UpdatePageTest, ClosingWhileProgrammingIsRefusedAndTheUpdateGoesOn) {
    start();
    openPage();
    loadFile(programmingFile());
    find<QPushButton>(kIdUpdate)->click();
    h.advance(10);  // timer 13
    h.advance(30);
    ASSERT_TRUE(result().startsWith(" Result : Now Programing.")) << result().toStdString();
    const int before = find<QProgressBar>(kIdUpdateProgress)->value();

    QTest::keyPress(find(kIdUpdate), Qt::Key_Escape);
    QTest::keyRelease(find(kIdUpdate), Qt::Key_Escape);
    h.advance(10);
    EXPECT_FALSE(h.window().close());  // the close box
    EXPECT_FALSE(h.window().exited());
    ASSERT_EQ(h.prompts.shown.size(), 2u);
    for (const auto& shown : h.prompts.shown) {
        EXPECT_NE(shown.text.find("Please wait until the running operation has finished."),
                  std::string::npos);
        EXPECT_EQ(shown.icon, PromptIcon::Warning);
    }
    EXPECT_TRUE(page().updating());
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_GT(find<QProgressBar>(kIdUpdateProgress)->value(), before);
    EXPECT_TRUE(resultPictureIs(kBmpSuccess));
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kNewVersion));

    // Once the update has ended, Escape closes again.
    QTest::keyPress(find(kIdUpdate), Qt::Key_Escape);
    QTest::keyRelease(find(kIdUpdate), Qt::Key_Escape);
    h.advance(10);
    EXPECT_TRUE(h.window().exited());
}

TEST_F(UpdatePageTest, TheResultLineOfARunStaysReadableAfterTheRefresh) {
    start();
    openPage();
    loadFile(programmingFile());
    find<QPushButton>(kIdUpdate)->click();
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kNewVersion));  // the refresh has run
    EXPECT_TRUE(result().startsWith(" Result : Programing finish. ")) << result().toStdString();
    // The next action on the page starts afresh.
    find<QPushButton>(kIdUpdate)->click();
    h.advance(10);
    EXPECT_TRUE(page().updating());
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_TRUE(result().startsWith(" Result : Programing finish. ")) << result().toStdString();
}

TEST_F(UpdatePageTest, AnUnplugDuringTheUpdateLeavesItsErrorOnThePage) {
    start();
    openPage();
    loadFile(programmingFile(3500, 60000));
    find<QPushButton>(kIdUpdate)->click();
    h.advance(10);
    h.advance(50);
    ASSERT_TRUE(result().startsWith(" Result : Now Programing.")) << result().toStdString();
    sim.control("unplug");
    ASSERT_TRUE(waitFor([&] { return !sim.socketPresent(); }));
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_EQ(result(), " Error : Write Data Failed. 0xD0");
    EXPECT_TRUE(resultPictureIs(kBmpFailure));
    EXPECT_EQ(h.window().currentPage(), 2);
    h.advance(1000);
    EXPECT_EQ(result(), " Error : Write Data Failed. 0xD0");
}

// A controller that stops answering as the update ends is let go: the cleared status panel is
// the truth (another program may open it), and Refresh finds it again once it answers.
TEST_F(UpdatePageTest, AControllerSilentAfterTheUpdateIsLetGo) {
    start();
    openPage();
    loadFile(programmingFile());
    find<QPushButton>(kIdUpdate)->click();
    for (int i = 0; i < 60000 && page().updating(); ++i) h.advance(1);
    ASSERT_FALSE(page().updating()) << result().toStdString();
    ASSERT_TRUE(resultPictureIs(kBmpSuccess)) << result().toStdString();
    // Before the main window reads the controller again (10 ms after the busy notice ends).
    sim.control("reject 100000");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // kvsim reads its FIFO
    h.advance(100);
    EXPECT_TRUE(h.text(kIdMasterText).isEmpty()) << h.text(kIdMasterText).toStdString();
    EXPECT_EQ(h.context().binder.device, KV_NO_DEVICE);

    sim.control("clear");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h.find<CKVColorButton>(kIdRefresh)->click();
    h.advance(100);
    EXPECT_NE(h.context().binder.device, KV_NO_DEVICE);
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kNewVersion))
        << h.text(kIdMasterText).toStdString();
}

class OldLoaderPageTest : public UpdatePageTest {
  protected:
    void SetUp() override {
        auto settings = kController;
        settings.insert(settings.end(), {"boot_major=1", "boot_minor=5"});
        ASSERT_TRUE(sim.startHid(settings));
    }
};

TEST_F(OldLoaderPageTest, AControllerLeftInItsBootLoaderShowsTheFailure) {
    start();
    openPage();
    auto spec = kvtest::simulatedImage(3000, 1);
    spec.data.assign(3000, 0x5A);  // nothing the loader can start
    loadFile(file("fw.kvf", fwt::programmingFile(spec)));
    find<QPushButton>(kIdUpdate)->click();
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_EQ(result(), " Error : Device still in Boot Mode. Firmware not started.");
    EXPECT_TRUE(resultPictureIs(kBmpFailure));
    EXPECT_EQ(h.text(kIdMasterText), "KV3500A.1.5 (");  // cut at "Boot"
}

TEST_F(OldLoaderPageTest, AnOldLoaderEndsWithTheNewFirmwareRunning) {
    start();
    openPage();
    loadFile(programmingFile());
    find<QPushButton>(kIdUpdate)->click();
    ASSERT_TRUE(runToEnd()) << result().toStdString();
    EXPECT_TRUE(resultPictureIs(kBmpSuccess));
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kNewVersion))
        << h.text(kIdMasterText).toStdString();
    for (int id : {kIdDiagnostic, kIdParameters, kIdDebug}) EXPECT_TRUE(enabledAnywhere(id)) << id;
}

// A library that binds but lacks an export the update calls: the update is refused with the
// export's name, nothing is sent, and the program goes on and keeps its settings.
TEST(UpdatePageWithoutAnExport, TheUpdateNamesTheMissingExportAndTheProgramGoesOn) {
    SimulatedController sim;
    ASSERT_TRUE(sim.startHid(kController));
    const char* lacking = std::getenv("KV_LACKING_LIBRARY");
    ASSERT_NE(lacking, nullptr);
    ShellHarness h(lacking);
    h.start();
    ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
    ASSERT_EQ(h.context().binder.api().EnablePCAPScan, nullptr);
    h.find<CKVColorButton>(kIdFieldUpdate)->click();
    const std::string path = h.folders.root().toStdString() + "/fw.kvf";
    ASSERT_TRUE(fwt::writeFile(path, fwt::programmingFile(kvtest::simulatedImage(20000, 1))));
    h.prompts.chosenFile = path;
    QWidget* page = h.window().pages().fieldUpdate;
    control<QPushButton>(page, kIdLoadFirmware)->click();
    ASSERT_TRUE(control(page, kIdUpdate)->isEnabled());
    control<QPushButton>(page, kIdUpdate)->click();
    h.advance(100);
    EXPECT_EQ(control<QLabel>(page, kIdResultLine)->text(),
              " Error : KV_Standard lacks EnablePCAPScan.");
    EXPECT_FALSE(h.window().busy());
    EXPECT_TRUE(h.text(kIdMasterText).startsWith(kOldVersion));
    h.window().exitPath();
    EXPECT_TRUE(QFile::exists(h.folders.userStore()));
}

}  // namespace
}  // namespace kv::shell::testing
