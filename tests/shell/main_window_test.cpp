// The main window without a controller: binding failure, Escape, the Information page,
// the tray texts and the touch-disabled warning.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>
#include <future>

#include "app/after_first_paint.h"
#include "library/touch_events.h"
#include "pages/about_page.h"
#include "resources/resource_ids.h"
#include "shell_fixture.h"
#include "windows/tray_icon.h"
#include "windows/warning_window.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

TEST(MainWindowBinding, WithoutTheLibraryTheBoxIsShownOnceAndTheProgramEnds) {
    // A library path that does not exist makes the binding fail without any controller being
    // involved.
    ShellHarness h("/nonexistent/libKV_Standard.so");
    auto& w = h.start();
    EXPECT_TRUE(w.isVisible());
    // The box does not come up inside start() but from a timer shortly after, when the window is
    // already visible. Advancing 10 ms lets it fire, and the further second shows that it does not
    // repeat.
    EXPECT_TRUE(h.prompts.shown.empty());
    h.advance(10);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    const auto& box = h.prompts.shown[0];
    EXPECT_EQ(box.text, "Initial KV_Standard.dll failed.");
    EXPECT_EQ(box.caption, "Initial KV_Standard.dll failed.");
    EXPECT_EQ(box.icon, PromptIcon::Error);
    EXPECT_FALSE(box.question);
    EXPECT_TRUE(w.exited());
    h.advance(1000);
    EXPECT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_FALSE(h.context().binder.loaded());
}

class MainWindowTest : public ::testing::Test {
  protected:
    ShellHarness h;
};

TEST_F(MainWindowTest, WithoutAControllerOnlyDrawRefreshAndInformationAreUsable) {
    auto& w = h.start();
    ASSERT_TRUE(h.context().binder.loaded());
    EXPECT_EQ(w.windowTitle(), "Korvanta QTXUtility");
    EXPECT_EQ(w.currentPage(), 5);
    EXPECT_TRUE(w.pages().information->isVisible());
    for (int id : {kIdDraw, kIdRefresh, kIdInformation}) EXPECT_TRUE(h.enabled(id)) << id;
    // Walks the ids as a number range, so it relies on the page buttons from Diagnostic to Process
    // List having consecutive ids.
    for (int id = kIdDiagnostic; id <= kIdProcessList; ++id) EXPECT_FALSE(h.enabled(id)) << id;
    EXPECT_EQ(h.text(kIdRefresh), "Refresh");
    EXPECT_EQ(h.text(kIdMasterGroup), "Firmware Version");
    EXPECT_FALSE(h.visible(kIdSlaveGroup1));
    EXPECT_EQ(w.pages().information->y(), w.pageTop(false));

    // Refresh finds nothing: the button is disabled for half a second only.
    w.onRefreshButton();
    EXPECT_FALSE(h.enabled(kIdRefresh));
    // The harness clock is exact, so 499 ms and then 1 ms more pin the end of the pause to 500 ms.
    h.advance(499);
    EXPECT_FALSE(h.enabled(kIdRefresh));
    h.advance(1);
    EXPECT_TRUE(h.enabled(kIdRefresh));
    EXPECT_EQ(w.currentPage(), 5);
}

TEST_F(MainWindowTest, InformationPageShowsTheVersionAndOpensTheDefaultDataFolder) {
    auto& w = h.start();
    CKVAboutDlg* about = w.pages().information;
    EXPECT_EQ(control<QLabel>(about, kIdAppVersion)->text(), "1.2.0");
    EXPECT_FALSE(control(about, kIdF6Group)->isVisible());
    EXPECT_FALSE(control(about, kIdF6Version)->isVisible());
    // The export path is set to a different folder on purpose: the button must open the default
    // data folder whatever this setting says.
    h.context().settings.csvPath = h.folders.root().toStdString();
    control<QPushButton>(about, kIdOpenFolder)->click();
    EXPECT_EQ(h.environment.openedFolders,
              std::vector<std::string>{h.folders.dataFolder().toStdString()});
    EXPECT_TRUE(h.prompts.shown.empty());

    // Without a file manager the user is told where the folder is.
    h.environment.fileManager = false;
    control<QPushButton>(about, kIdOpenFolder)->click();
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_NE(h.prompts.shown[0].text.find(h.folders.dataFolder().toStdString()),
              std::string::npos);
    EXPECT_EQ(h.prompts.shown[0].caption, "Open Default Export File Folder");
}

TEST_F(MainWindowTest, EscapeClosesThroughTheExitPathAndSavesTheSettings) {
    auto& w = h.start();
    w.setGeometry(QRect(QPoint(40, 50), w.size()));  // positions are the client area's
    // The default is 0, so finding 1 in the file later proves that the settings were written on
    // the way out.
    h.context().settings.abnMsg = 1;
    // The press alone does nothing and the release only starts the timer. The window is therefore
    // still open after both and closes once the clock has moved 10 ms.
    QTest::keyPress(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.exited());
    QTest::keyRelease(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.exited());  // timer 6 closes
    h.advance(10);
    EXPECT_TRUE(w.exited());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(h.context().binder.loaded());
    // Reads the file afresh from disk rather than the settings in memory, so it sees only what the
    // exit really stored.
    QSettings saved(h.folders.userStore(), QSettings::IniFormat);
    EXPECT_EQ(saved.value("ChildIdx").toInt(), 0);
    EXPECT_EQ(saved.value("AbnMsg").toInt(), 1);
    EXPECT_EQ(saved.value("UtyPos.x").toInt(), 40);
    EXPECT_EQ(saved.value("UtyPos.y").toInt(), 50);
    EXPECT_FALSE(saved.contains("AbnPos.x"));  // the warning was never shown
}

// The program shows its window before the slower part of its start, which it does right
// after the first paint.
TEST_F(MainWindowTest, TheWindowIsOnScreenBeforePagesLibraryAndDetection) {
    // Takes the window without h.start(), so that the two halves of the start, showWindow() and
    // completeStart(), can be run and checked separately. Between them the page pointers are still
    // null and the library is not loaded.
    CQTXUtilityDlg& w = h.window();
    w.showWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.pages().information, nullptr);
    EXPECT_FALSE(h.context().binder.loaded());
    bool completed = false;
    new AfterFirstPaint(&w, [&] {
        w.completeStart();
        completed = true;
    });
    // Bounded at 200 rounds, so a paint that never comes ends in the assertion below instead of a
    // hang.
    for (int i = 0; i < 200 && !completed; ++i) pump(1);
    ASSERT_TRUE(completed);
    EXPECT_NE(w.pages().information, nullptr);
    EXPECT_TRUE(h.context().binder.loaded());
    EXPECT_EQ(w.currentPage(), 5);
}

TEST(AfterFirstPaint, AWindowNeverPaintedGetsTheStepAfterTheFallback) {
    // Has to come first: Qt aborts if a QWidget is built before the application object, and this
    // test has no harness.
    testApp();
    QWidget hidden;
    int runs = 0;
    // The widget is never shown, so no paint can trigger the step and only the 50 ms fallback can.
    // Real time passes here, not the harness clock, hence the loop with its limit of 2 seconds.
    new AfterFirstPaint(
        &hidden, [&] { ++runs; }, 50);
    QElapsedTimer t;
    t.start();
    while (runs == 0 && t.elapsed() < 2000) pump(1);
    EXPECT_EQ(runs, 1);
    hidden.show();  // a later paint runs nothing more
    for (int i = 0; i < 20; ++i) pump(1);
    EXPECT_EQ(runs, 1);
}

TEST_F(MainWindowTest, EveryMaximiseAndRestoreReachesTheDiagnosticPage) {
    auto& w = h.start();
    // The page keeps its own copy of the maximised state, which is why it is checked after each
    // change. A missed first change would leave it one step behind the window from then on.
    DiagnosticPage& page = *w.pages().diagnostic;
    w.showMaximized();
    EXPECT_TRUE(page.windowMaximised());  // the first change counts
    w.showNormal();
    EXPECT_FALSE(page.windowMaximised());
    w.showMaximized();
    EXPECT_TRUE(page.windowMaximised());
}

TEST_F(MainWindowTest, EscapeOnAPageControlClosesToo) {
    auto& w = h.start();
    // The key goes to the button, not to the window, so this covers Escape while a control inside
    // a page has the focus.
    QWidget* button = control(w.pages().information, kIdOpenFolder);
    QTest::keyPress(button, Qt::Key_Escape);
    QTest::keyRelease(button, Qt::Key_Escape);
    h.advance(10);
    EXPECT_TRUE(w.exited());
}

TEST_F(MainWindowTest, AResidentRunInitialisesInvisiblyAndCloses) {
    // The command line must be in place before start(), which acts on it. The window then goes
    // through its whole start at opacity 0 and closes from a timer, writing the user's settings
    // but not the machine's.
    h.context().commandLine = parseCommandLine("-m");
    auto& w = h.start();
    EXPECT_EQ(w.windowOpacity(), 0.0);
    EXPECT_FALSE(w.exited());
    h.advance(10);
    EXPECT_TRUE(w.exited());
    EXPECT_TRUE(QFile::exists(h.folders.userStore()));
    EXPECT_FALSE(QFile::exists(h.folders.machineStore()));
}

TEST_F(MainWindowTest, TheWindowStartsAtTheSavedPosition) {
    // One negative coordinate discards the saved pair as a whole: the valid y of 70 is not used
    // either, and the window goes to a quarter of the screen. On a 1920 by 1080 screen that is
    // (480, 270). The file must exist before start() reads it.
    h.folders.writeFile(h.folders.userStore(), "[General]\nUtyPos.x=-5\nUtyPos.y=70\n");
    auto& w = h.start();
    const ScreenMetrics m = h.environment.screen();
    EXPECT_EQ(w.geometry().topLeft(), QPoint(m.primaryWidth / 4, m.primaryHeight / 4));
}

// Starts the main window with notifications already switched on in the stored settings, because
// the warning stays away without them. The warning belongs to the main window; the fixture only
// keeps a pointer to it.
class WarningTest : public MainWindowTest {
  protected:
    void SetUp() override {
        h.folders.writeFile(h.folders.userStore(), "[General]\nAbnMsg=1\n");
        h.start();
        warning = h.window().warning();
        ASSERT_NE(warning, nullptr);
    }
    // The library's touch callback, called on a thread of its own as the library does.
    void touch(int event, int state) {
        // The callback runs on its own thread while this one keeps pumping, so that anything it
        // hands to the window is processed before the checks that follow. Waiting in get()
        // straight away would stop the event loop for the length of the call.
        auto call = std::async(std::launch::async, [=] { return onTouchEvent(event, 0, state); });
        while (call.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) pump(1);
        EXPECT_EQ(call.get(), 1);
    }
    QString text(int id) { return control<QLabel>(warning, id)->text(); }
    bool shown(int id) { return control(warning, id)->isVisible(); }

    CKVAbnMsgDlg* warning = nullptr;
};

// Without a position of its own the warning comes up over the middle of the main window,
// not over its top-left corner (buttons and status); where the user leaves it is kept.
TEST_F(WarningTest, AWarningWithoutASavedPositionIsCentredOnTheMainWindow) {
    // Moves the main window away from its start position, so a warning centred on the screen
    // instead would not pass by chance.
    h.window().move(200, 150);
    EXPECT_FALSE(warning->placed());
    h.window().sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogStart);
    ASSERT_TRUE(warning->isVisible());
    const QPoint offset = warning->frameGeometry().center() - h.window().frameGeometry().center();
    // Sums the horizontal and vertical distance and allows 4 pixels for rounding when sizes are
    // halved: an offset of (1, -1) counts as 2.
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    // Stands in for the user dragging the warning. It is then closed and raised again by a
    // different event, and must come back at (300, 320) and not be centred a second time.
    warning->setGeometry(QRect(QPoint(300, 320), warning->size()));
    h.window().sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogClosed);
    touch(kTouchDisabled, 0);
    h.advance(2000);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->geometry().topLeft(), QPoint(300, 320));
    h.window().exitPath();
    QSettings saved(h.folders.userStore(), QSettings::IniFormat);
    EXPECT_EQ(saved.value("AbnPos.x").toInt(), 300);
    EXPECT_EQ(saved.value("AbnPos.y").toInt(), 320);
}

TEST_F(MainWindowTest, AWarningWithASavedPositionShowsThere) {
    // Uses the plain fixture because the position must be in the file before the start, and
    // WarningTest has already started the window with a file of its own.
    h.folders.writeFile(h.folders.userStore(), "[General]\nAbnMsg=1\nAbnPos.x=20\nAbnPos.y=30\n");
    h.start();
    CKVAbnMsgDlg* warning = h.window().warning();
    EXPECT_TRUE(warning->placed());
    h.window().sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogStart);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->geometry().topLeft(), QPoint(20, 30));
}

TEST_F(WarningTest, DisabledForOneSecondShowsNothing) {
    // The tray changes at once, but the warning waits 1500 ms. Touch returns after 1000 ms, which
    // has to cancel the wait; the further 3000 ms run well past the point where it would have
    // fired.
    touch(kTouchDisabled, 0x1A2B);
    EXPECT_EQ(h.window().tray().tip(), "Korvanta QTXUtility (Touch Disabled)");
    EXPECT_EQ(h.window().tray().balloon(), "QTX Device Touch Disabled.");
    EXPECT_EQ(h.window().tray().iconId(), kIconTouchDisabled);
    h.advance(1000);
    touch(kTouchEnabled, 0);
    h.advance(3000);
    EXPECT_FALSE(warning->isVisible());
    EXPECT_EQ(h.window().tray().tip(), "Korvanta QTXUtility (Touch Enabled)");
    EXPECT_EQ(h.window().tray().iconId(), kIconTouchEnabled);
}

TEST_F(WarningTest, DisabledForTwoSecondsShowsTheStateCodeUntilTouchIsBack) {
    touch(kTouchDisabled, 0x1A2B);
    // One millisecond short of the 1500 ms delay. The next step goes on to 2000 ms, that is 500 ms
    // after the warning has come up.
    h.advance(1499);
    EXPECT_FALSE(warning->isVisible());
    h.advance(501);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->windowTitle(), "QTXUtility : QTX Device Touch Disabled");
    EXPECT_EQ(text(kIdAbnHeadline), "Korvanta Device touch disabled at abnormal state.");
    EXPECT_TRUE(shown(kIdAbnState));
    // The state is written as upper-case hexadecimal after a hash sign, so 0x1A2B reads #1A2B.
    EXPECT_EQ(text(kIdAbnState), "#1A2B");
    EXPECT_TRUE(shown(kIdAbnOk));
    EXPECT_TRUE(shown(kIdAbnPicture));
    EXPECT_FALSE(shown(kIdAbnOkMessage));
    // The hint line swings right and back.
    EXPECT_EQ(text(kIdAbnHint), "Please remove palm or water.");
    // The hint moves once a second from the moment the warning appeared at 1500 ms, so at 3000 ms
    // it has moved once and is indented by one blank. After 8 more seconds it has moved 9 times:
    // it went out to 7 blanks and is on its way back.
    h.advance(1000);
    EXPECT_EQ(text(kIdAbnHint), " Please remove palm or water.");
    h.advance(8000);  // n = 9: 14 - 9 blanks
    EXPECT_EQ(text(kIdAbnHint), QString(5, ' ') + "Please remove palm or water.");

    touch(kTouchEnabled, 0);
    // Touch coming back does not hide the warning at once but after 500 ms, checked on both sides
    // of the limit.
    h.advance(499);
    EXPECT_TRUE(warning->isVisible());
    h.advance(1);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(WarningTest, StateZeroHidesTheCodeAndOkCloses) {
    touch(kTouchDisabled, 0);
    h.advance(1500);
    ASSERT_TRUE(warning->isVisible());
    // A state of 0 carries no code, so the field is hidden instead of showing zeros. OK closes
    // without waiting for touch to return, and the size must be the initial one again for the next
    // use.
    EXPECT_FALSE(shown(kIdAbnState));
    control<QPushButton>(warning, kIdAbnOk)->click();
    EXPECT_FALSE(warning->isVisible());
    EXPECT_EQ(warning->size(), warning->initialSize());
}

TEST_F(WarningTest, WithoutNotificationsOnlyTheTipChanges) {
    // Changed after the start, so the setting must be read when the event arrives and not
    // remembered from the beginning.
    h.context().settings.abnMsg = 0;
    touch(kTouchDisabled, 0x1A2B);
    EXPECT_EQ(h.window().tray().tip(), "Korvanta QTXUtility (Touch Disabled)");
    EXPECT_EQ(h.window().tray().balloon(), "");
    h.advance(3000);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(WarningTest, LogRunShowsGrowingProgressThenFinish) {
    // These messages go straight to the window's sink, so their effect can be checked on the next
    // line without pumping.
    auto& main = h.window().sink();
    main.sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogStart);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->windowTitle(), "QTXUtility : Write log. Please wait.");
    // The log form is 50 pixels lower than the initial size. While the log is being written the
    // page counts as busy, which also locks Refresh.
    EXPECT_EQ(warning->height(), warning->initialSize().height() - 50);
    EXPECT_TRUE(h.window().pageBusy());
    EXPECT_FALSE(h.enabled(kIdRefresh));
    main.sendMessage(kMsgTouchEvent, kTouchLogProgress, 1);
    // Each progress step adds three dots to the one that ends the sentence: 1 + 3 = 4 after the
    // first and 1 + 6 = 7 after the second.
    EXPECT_EQ(text(kIdAbnHeadline), "QTXUtility : Write log. Please wait....");
    main.sendMessage(kMsgTouchEvent, kTouchLogProgress, 2);
    EXPECT_EQ(text(kIdAbnHeadline), "QTXUtility : Write log. Please wait.......");
    // Finishing frees the page and Refresh but leaves the warning open with its closing text; only
    // the later closed message hides it.
    main.sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogFinished);
    EXPECT_EQ(text(kIdAbnHeadline), "QTXUtility : Write log finish.");
    EXPECT_TRUE(shown(kIdAbnOkMessage));
    EXPECT_FALSE(h.window().pageBusy());
    EXPECT_TRUE(h.enabled(kIdRefresh));
    main.sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogClosed);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(WarningTest, ResetConfirmationClosesItselfAfterOneSecond) {
    h.window().sink().sendMessage(kMsgTouchEvent, kTouchResetFinished, 0);
    ASSERT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->windowTitle(), "QTXUtility : Reset Touch Panel.");
    EXPECT_EQ(text(kIdAbnHeadline), "Reset touch panel finish.");
    EXPECT_TRUE(shown(kIdAbnOkMessage));
    EXPECT_FALSE(shown(kIdAbnHint));
    EXPECT_EQ(h.window().tray().tip(), "Korvanta QTXUtility (Touch Enabled)");
    // The tip reports touch as enabled, yet the icon is the plain small one and not the
    // touch-enabled icon that follows a re-enable event.
    EXPECT_EQ(h.window().tray().iconId(), kIconSmall);
    h.advance(1000);
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(MainWindowTest, TrayMenuItemsAndNotificationSwitch) {
    auto& w = h.start();
    TrayIcon& tray = w.tray();
    EXPECT_EQ(tray.tip(), "Korvanta QTXUtility");
    EXPECT_EQ(tray.action(kIdTrayVersion)->text(), "APP ver : 1.2.0");
    EXPECT_FALSE(tray.action(kIdTrayVersion)->isEnabled());
    EXPECT_TRUE(tray.action(kIdTrayRestore)->isEnabled());
    EXPECT_FALSE(tray.action(kIdTrayResetPanel)->isEnabled());
    EXPECT_FALSE(tray.added());
    // The icon is added on this message, which the window system sends when the taskbar is ready,
    // so before it the tray has its texts and menu but no icon.
    w.sink().sendMessage(kMsgTaskbarCreated, 0, 0);
    EXPECT_TRUE(tray.added());
    // The icon stays while the program runs: after a second instance's notice and after
    // Utility Restore the touch-state balloons still have it to show on.
    w.sink().sendMessage(kMsgActivate, 0, 0);
    EXPECT_TRUE(tray.added());
    w.showMinimized();
    tray.action(kIdTrayRestore)->trigger();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(tray.added());

    // The switch inverts the stored value, so the starting 0 is checked first to give the 1 below
    // its meaning.
    EXPECT_EQ(h.context().settings.abnMsg, 0);
    w.sink().sendMessage(kMsgTouchEvent, kTouchToggleNotification, 0);
    EXPECT_EQ(h.context().settings.abnMsg, 1);
    EXPECT_TRUE(tray.action(kIdTrayNotification)->isChecked());
    // Exit from the tray takes effect inside the call, with no clock advance, unlike Escape, which
    // goes through a timer.
    tray.action(kIdTrayExit)->trigger();
    EXPECT_TRUE(w.exited());
}

TEST(TrayMouse, OnlyTheLeftAndRightButtonsAndADoubleClickCount) {
    EXPECT_EQ(trayMouseMessage(QSystemTrayIcon::Trigger), kMouseLeftUp);
    EXPECT_EQ(trayMouseMessage(QSystemTrayIcon::Context), kMouseRightUp);
    EXPECT_EQ(trayMouseMessage(QSystemTrayIcon::DoubleClick), kMouseLeftDoubleClick);
    // Activations without a mouse message of their own give an empty optional, so a caller has to
    // test the result before using it.
    EXPECT_EQ(trayMouseMessage(QSystemTrayIcon::MiddleClick), std::nullopt);
    EXPECT_EQ(trayMouseMessage(QSystemTrayIcon::Unknown), std::nullopt);
}

}  // namespace
}  // namespace kv::shell::testing
