// The main window against the simulated controller: detection and status texts, the page
// and button decisions, the reset sequence and plug-and-play notices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <fstream>
#include <future>

#include "pages/about_page.h"
#include "resources/resource_ids.h"
#include "run_command.h"
#include "sim_fixture.h"
#include "widgets/color_button.h"
#include "windows/tray_icon.h"
#include "windows/warning_window.h"

namespace kv::shell::testing {
namespace {

using namespace kv::res;

// The harness is held by pointer so that a test can first start the simulator, then create the
// harness, write settings into its folders or set its command line, and only then call start().
// h() and w() dereference that pointer and may be used only once it is set.
class DeviceTest : public ::testing::Test {
  protected:
    // For tests that need no preparation between creating and starting the shell. The simulator
    // goes first so that the first detection finds it.
    void startWith(const std::vector<std::string>& settings) {
        ASSERT_TRUE(sim.startHid(settings));
        harness = std::make_unique<ShellHarness>();
        harness->start();
    }
    ShellHarness& h() { return *harness; }
    CQTXUtilityDlg& w() { return harness->window(); }
    // Exactly these buttons are enabled, each with the face of its state.
    void expectButtons(std::initializer_list<int> enabled) {
        // Walks over the whole face table, so a button missing from the list is required to be
        // off, and its picture must agree with its state.
        for (const ButtonFace& f : kButtonFaces) {
            const bool want = std::find(enabled.begin(), enabled.end(), f.id) != enabled.end();
            EXPECT_EQ(h().enabled(f.id), want) << "button " << f.id;
            EXPECT_EQ(h().find<CKVColorButton>(f.id)->face(), want ? f.on : f.off) << f.id;
        }
    }
    // An empty text, as after an unplug or during a reset, does not count as a controller.
    bool controllerShown() { return h().text(kIdMasterText).startsWith("KV"); }

    // Declared before the harness so that it is destroyed after it, and the window never outlives
    // its controller.
    SimulatedController sim;
    std::unique_ptr<ShellHarness> harness;
};

TEST_F(DeviceTest, OneSlaveShowsMasterAndSlaveRows) {
    startWith({});
    ASSERT_NE(h().context().binder.device, KV_NO_DEVICE);
    EXPECT_EQ(h().context().device.type, KV_DEVICE_HID);
    EXPECT_EQ(h().text(kIdMasterGroup), "Master  Firmware Version");
    EXPECT_EQ(h().text(kIdSlaveGroup1), "Slave    Firmware Version");
    // Version texts end before the boot loader's part.
    EXPECT_EQ(h().text(kIdMasterText), "KV3500.1.2.345   ");
    // The trailing spaces are part of the text and have to match.
    EXPECT_EQ(h().text(kIdSlaveText1), "KV3500S.1.2.345   ");
    EXPECT_EQ(h().text(kIdHostText), "USB (PID : 3500)");
    EXPECT_EQ(h().text(kIdPortText), "4");
    EXPECT_EQ(h().text(kIdPanelText), "PNL156FW 15.6\" (W) 1.1 mm Glass");
    EXPECT_TRUE(h().visible(kIdSlaveGroup1));
    EXPECT_TRUE(h().visible(kIdSlaveText1));
    // The ids of the slave rows are consecutive, so adding k to the first id reaches rows 2 to 4,
    // which stay hidden with a single slave.
    for (int k = 1; k < 4; ++k) EXPECT_FALSE(h().visible(kIdSlaveGroup1 + k)) << k;
    EXPECT_EQ(h().text(kIdRefresh), "Reset Device");
    expectButtons({kIdDraw, kIdRefresh, kIdDiagnostic, kIdParameters, kIdFieldUpdate, kIdDebug,
                   kIdInformation});
    EXPECT_EQ(w().currentPage(), 0);
    EXPECT_TRUE(h().find<CKVColorButton>(kIdDiagnostic)->isSelected());
    EXPECT_FALSE(h().find<CKVColorButton>(kIdInformation)->isSelected());
    // pageTop(true) is the page position with the slave rows shown; the test without slaves
    // expects pageTop(false).
    EXPECT_EQ(w().pages().diagnostic->y(), w().pageTop(true));
    EXPECT_TRUE(w().tray().action(kIdTrayResetPanel)->isEnabled());
    EXPECT_TRUE(h().context().device.parameterCrc.has_value());
}

TEST_F(DeviceTest, ThreeSlavesShowThreeNumberedSlaveGroups) {
    startWith({"slaves=3"});
    EXPECT_EQ(h().text(kIdMasterGroup), "Master  Firmware Version");
    // Slave k uses the row at offset k - 1. The captions are numbered here, whereas a single slave
    // is shown without a number.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(h().visible(kIdSlaveGroup1 + k - 1)) << k;
        EXPECT_EQ(h().text(kIdSlaveGroup1 + k - 1), QString("Slave %1 Firmware Version").arg(k));
        EXPECT_EQ(h().text(kIdSlaveText1 + k - 1), "KV3500S.1.2.345   ");
    }
    EXPECT_FALSE(h().visible(kIdSlaveGroup1 + 3));
    EXPECT_FALSE(h().visible(kIdSlaveText1 + 3));
}

TEST_F(DeviceTest, WithoutSlavesThePagesMoveUpAndTheWindowShrinks) {
    startWith({"slaves=0"});
    EXPECT_EQ(h().text(kIdMasterGroup), "Firmware Version");
    EXPECT_FALSE(h().visible(kIdSlaveGroup1));
    EXPECT_EQ(w().pages().diagnostic->y(), w().pageTop(false));
    // The window ends a small margin below the page.
    const int below = w().height() - (w().pageTop(false) + w().pages().diagnostic->height());
    // What remains under the page must be 1 to 9 pixels. As an example, a page reaching from 100
    // to 500 in a window 505 high leaves 5.
    EXPECT_GT(below, 0);
    EXPECT_LT(below, 10);
}

TEST_F(DeviceTest, ASlaveInItsBootLoaderKeepsDiagnosticAndDebugOff) {
    startWith({"slaves=2", "slave2.boot=on"});
    EXPECT_EQ(h().text(kIdSlaveText1), "KV3500S.1.2.345   ");
    EXPECT_EQ(h().text(kIdSlaveText1 + 1), "KV3500S.2.7");
    expectButtons({kIdDraw, kIdRefresh, kIdParameters, kIdFieldUpdate, kIdInformation});
    // Page 0 belongs to Diagnostic, which is off here, so the window opens Field Update instead.
    EXPECT_EQ(w().currentPage(), 2);
}

// A busy period of a page, and a log's start and end, give the buttons back as the refresh
// left them: Diagnostic and Debug stay off while a slave runs its boot loader.
TEST_F(DeviceTest, TheEndOfABusyPeriodRestoresWhatTheRefreshDecided) {
    startWith({"slaves=2", "slave2.boot=on"});
    // This is a std::initializer_list<int>, so it can be passed to expectButtons several times;
    // its array lives as long as the variable.
    const auto decided = {kIdDraw, kIdRefresh, kIdParameters, kIdFieldUpdate, kIdInformation};
    expectButtons(decided);
    // A busy Parameters page keeps its own button, Draw and Information. Refresh and Field Update
    // go off until the matching message with 0 arrives.
    w().sink().sendMessage(kMsgBusy, 1, kDlgPara);
    expectButtons({kIdDraw, kIdParameters, kIdInformation});
    w().sink().sendMessage(kMsgBusy, 0, kDlgPara);
    expectButtons(decided);
    // A log can end as closed or as finished. Both have to release the buttons, and neither may
    // switch on what the refresh had left off.
    for (LParam end : {kLogClosed, kLogFinished}) {
        w().sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogStart);
        EXPECT_TRUE(w().pageBusy());
        w().sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, end);
        expectButtons(decided);
    }
}

TEST_F(DeviceTest, MasterInBootModeShowsFieldUpdateOnly) {
    startWith({"boot=on"});
    EXPECT_EQ(h().context().device.versions.masterBoot, 1);
    // Compared with a slave in its boot loader, Draw and Parameters are off as well.
    expectButtons({kIdRefresh, kIdFieldUpdate, kIdInformation});
    EXPECT_EQ(w().currentPage(), 2);
    EXPECT_TRUE(w().pages().fieldUpdate->isVisible());
    EXPECT_TRUE(h().text(kIdMasterText).startsWith("KV3500.2.7"));
    EXPECT_FALSE(h().text(kIdMasterText).contains("Boot"));
    EXPECT_FALSE(w().tray().action(kIdTrayResetPanel)->isEnabled());
}

TEST_F(DeviceTest, RememberedPageIsShownAgain) {
    ASSERT_TRUE(sim.startHid({}));
    harness = std::make_unique<ShellHarness>();
    // The harness must exist first because it supplies the path of the store, and the file must be
    // written before start(), where the remembered page is read.
    h().folders.writeFile(h().folders.userStore(), "[General]\nChildIdx=3\n");
    h().start();
    EXPECT_EQ(w().currentPage(), 3);
    h().find<CKVColorButton>(kIdParameters)->click();
    EXPECT_EQ(w().currentPage(), 1);
    // The click also changes the remembered page, so it no longer holds the 3 from the file.
    EXPECT_EQ(w().lastPage(), 1);
}

TEST_F(DeviceTest, ResetDeviceDetectsTheControllerAgain) {
    startWith({});
    h().find<CKVColorButton>(kIdRefresh)->click();
    EXPECT_TRUE(w().resetPending());
    // The old version text goes at once, before the controller is back, so that it cannot be taken
    // for a new detection.
    EXPECT_EQ(h().text(kIdMasterText), "");
    // While the reset is pending the layout and the page stay.
    EXPECT_TRUE(h().visible(kIdSlaveGroup1));
    EXPECT_EQ(w().currentPage(), 0);
    // The controller comes back after its reset time; its arrival notice, or else the next
    // tick of the retry timer, finds it.
    ASSERT_TRUE(waitFor([&] { return sim.socketPresent(); }));
    // Two kinds of time meet here. The simulator's arrival notice comes in real time, while the
    // retry timer runs on the virtual clock, so the clock is moved only if the notice did not
    // bring the controller back.
    if (!waitFor([&] { return controllerShown(); }, 1000)) h().advance(1000);
    ASSERT_TRUE(controllerShown());
    // Once the controller is found the count stands at 0xFFFF, and no longer at a number of tries
    // such as 1 or 2.
    EXPECT_EQ(w().resetRetryCount(), 0xFFFF);
    EXPECT_TRUE(h().prompts.shown.empty());
    EXPECT_EQ(h().text(kIdRefresh), "Reset Device");
    // Finding the controller does not end the reset at once; the pending state lasts until the
    // clock has moved on by another 500 ms.
    EXPECT_TRUE(w().resetPending());
    h().advance(500);
    EXPECT_FALSE(w().resetPending());
    EXPECT_EQ(w().currentPage(), 0);
}

TEST_F(DeviceTest, ResetGivesUpAfterFiveSeconds) {
    startWith({"reset_ms=0"});
    h().find<CKVColorButton>(kIdRefresh)->click();
    sim.control("unplug");  // and it does not come back
    // Waits until the simulator has really gone and then handles the queued events, so that the
    // first retry cannot still find it.
    ASSERT_TRUE(waitFor([&] { return !sim.socketPresent(); }));
    pump();
    // Each second on the clock adds one try. After four the reset is still pending and the page
    // unchanged; the fifth gives up and shows page 5.
    for (int second = 1; second <= 4; ++second) {
        h().advance(1000);
        EXPECT_TRUE(w().resetPending()) << second;
        EXPECT_EQ(w().resetRetryCount(), second);
    }
    EXPECT_EQ(w().currentPage(), 0);
    h().advance(1000);
    EXPECT_FALSE(w().resetPending());
    EXPECT_EQ(w().currentPage(), 5);
    expectButtons({kIdDraw, kIdRefresh, kIdInformation});
    // Five more seconds leave the count at 5, which shows that the retries have stopped.
    h().advance(5000);
    EXPECT_EQ(w().resetRetryCount(), 5);
}

TEST_F(DeviceTest, UnplugClearsAndReplugDetectsThroughNotices) {
    startWith({});
    ASSERT_TRUE(controllerShown());
    sim.control("unplug");
    // The notice comes from the simulator in real time, so the test waits for its effect and does
    // not advance the clock.
    ASSERT_TRUE(waitFor([&] { return h().text(kIdMasterText).isEmpty(); }));
    EXPECT_TRUE(h().context().device.changed);
    EXPECT_EQ(w().currentPage(), 5);
    EXPECT_FALSE(h().visible(kIdSlaveGroup1));
    EXPECT_EQ(h().text(kIdRefresh), "Refresh");
    expectButtons({kIdDraw, kIdRefresh, kIdInformation});

    // Cleared by hand, so that finding it true again below proves that the plug notice set it.
    h().context().device.changed = false;
    sim.control("plug");
    ASSERT_TRUE(waitFor([&] { return controllerShown(); }));
    EXPECT_TRUE(h().context().device.changed);
    EXPECT_EQ(w().currentPage(), 0);
    EXPECT_TRUE(h().visible(kIdSlaveGroup1));
    EXPECT_EQ(h().text(kIdRefresh), "Reset Device");
}

TEST_F(DeviceTest, WhileFieldUpdateIsBusyRemovalIsIgnored) {
    startWith({});
    w().sink().sendMessage(kMsgBusy, 1, kDlgUpdate);
    EXPECT_TRUE(w().busy());
    // The busy page keeps its own button; the other device buttons go off.
    EXPECT_TRUE(h().enabled(kIdFieldUpdate));
    EXPECT_FALSE(h().enabled(kIdRefresh));
    EXPECT_FALSE(h().enabled(kIdDiagnostic));
    sim.control("unplug");
    // The result is not checked: the wait only gives the removal notice time to arrive. What
    // counts is that the version text is still there afterwards.
    waitFor([&] { return h().context().device.changed; });
    pump();
    EXPECT_EQ(h().text(kIdMasterText), "KV3500.1.2.345   ");
    sim.control("plug");
    // The controller has to be back before the busy state ends, because the refresh that follows
    // looks for it.
    ASSERT_TRUE(waitFor([&] { return sim.socketPresent(); }));
    // Idle again: the window clears and refreshes.
    w().sink().sendMessage(kMsgBusy, 0, kDlgUpdate);
    EXPECT_FALSE(w().busy());
    // The refresh does not run within the message itself, so the clock is moved a little before
    // its result is checked.
    h().advance(10);
    EXPECT_TRUE(h().enabled(kIdRefresh));
}

TEST_F(DeviceTest, ProcessListBusyShowsItsPageAndIdleRefreshes) {
    startWith({});
    w().sink().sendMessage(kMsgBusy, 1, kDlgProc);
    EXPECT_TRUE(w().busy());
    // The busy message itself brings up page 4 and makes it the remembered page, without a click.
    EXPECT_EQ(w().currentPage(), 4);
    EXPECT_EQ(w().lastPage(), 4);
    EXPECT_FALSE(h().enabled(kIdRefresh));
    EXPECT_FALSE(h().enabled(kIdFieldUpdate));
    // A busy page ignores Refresh / Reset Device.
    h().find<CKVColorButton>(kIdRefresh)->click();
    EXPECT_FALSE(w().resetPending());
    // The value 5 ends the busy state here just as 0 does for the other pages in these tests.
    w().sink().sendMessage(kMsgBusy, 5, kDlgProc);
    EXPECT_FALSE(w().busy());
    h().advance(10);
    EXPECT_TRUE(controllerShown());
    EXPECT_TRUE(h().enabled(kIdRefresh));
    // The refresh after the busy period keeps the page that was shown and does not go back to page
    // 0.
    EXPECT_EQ(w().currentPage(), 4);
}

TEST_F(DeviceTest, AFirmwarePathOnTheCommandLineGoesToFieldUpdate) {
    ASSERT_TRUE(sim.startHid({}));
    harness = std::make_unique<ShellHarness>();
    // The spaces around the path are dropped and the one inside is kept, so "  /firmware/New
    // Version.kvf " arrives as "/firmware/New Version.kvf". It is set before start(), which acts
    // on it.
    h().context().commandLine = parseCommandLine("  /firmware/New Version.kvf ");
    h().start();
    EXPECT_EQ(w().currentPage(), 2);
    EXPECT_EQ(h().context().firmwarePath, "/firmware/New Version.kvf");
    // The path is moved out of the command line when it is used, so a later look finds nothing to
    // open again.
    EXPECT_TRUE(h().context().commandLine.path.empty());
    h().advance(100);
    EXPECT_FALSE(w().exited());
}

TEST_F(DeviceTest, TouchDisabledReportsFromTheControllerRaiseTheWarning) {
    ASSERT_TRUE(sim.startHid({}));
    harness = std::make_unique<ShellHarness>();
    // The warning setting is written before start() so that the shell has it when the first report
    // arrives.
    h().folders.writeFile(h().folders.userStore(), "[General]\nAbnMsg=1\n");
    h().start();
    // Touch report: status 0x8A (touch disabled), x = 0, y = 0x1A2B.
    sim.control("input 0x8A 0x00 0x00 0x2B 0x1A");
    ASSERT_TRUE(waitFor([&] { return w().tray().tip().endsWith("(Touch Disabled)"); }));
    EXPECT_EQ(w().tray().iconId(), kIconTouchDisabled);
    // The tray changes with the report, but the warning window follows only after a delay on the
    // virtual clock.
    h().advance(2000);
    ASSERT_TRUE(w().warning()->isVisible());
    // The report carries y with its low byte first: 0x2B then 0x1A gives 0x1A2B, shown as "#1A2B".
    EXPECT_EQ(control<QLabel>(w().warning(), kIdAbnState)->text(), "#1A2B");
    // 0x0A is the earlier status 0x8A with its top bit cleared, and the shell takes it as touch
    // enabled again.
    sim.control("input 0x0A 0x00 0x00 0x00 0x00");
    ASSERT_TRUE(waitFor([&] { return w().tray().tip().endsWith("(Touch Enabled)"); }));
    h().advance(500);
    EXPECT_FALSE(w().warning()->isVisible());
}

// Stands outside the fixture and keeps the same order: the simulator is declared and started
// before the harness, and is destroyed after it.
TEST(SerialDevice, LyraOnASerialPortShowsInformationWithFieldUpdateOff) {
    SimulatedController sim;
    ASSERT_TRUE(sim.startSerial({"series=lyra"}));
    ShellHarness h;
    h.start();
    ASSERT_NE(h.context().binder.device, KV_NO_DEVICE);
    EXPECT_EQ(h.context().device.type, KV_DEVICE_SERIAL);
    EXPECT_TRUE(h.context().device.lyra);
    EXPECT_TRUE(h.context().device.serial);
    EXPECT_FALSE(h.enabled(kIdFieldUpdate));
    EXPECT_FALSE(h.enabled(kIdDraw));
    EXPECT_FALSE(h.enabled(kIdDiagnostic));
    EXPECT_FALSE(h.enabled(kIdParameters));
    EXPECT_TRUE(h.enabled(kIdRefresh));
    EXPECT_EQ(h.window().currentPage(), 5);
    EXPECT_TRUE(h.text(kIdMasterText).startsWith("KV6000"));
    // Only the first 12 characters are compared, exactly the length of "RS232 / UART"; what
    // follows them is left open.
    EXPECT_EQ(h.text(kIdHostText).left(12), "RS232 / UART");
}

// qtx holds the simulated controller for two seconds; pid() waits for it to end and gives
// its process id.
class HeldByQtx {
  public:
    explicit HeldByQtx(SimulatedController& sim) : said_(sim.file("qtx.err")) {
        // The command runs on its own thread, so the socket name is copied into the lambda. The
        // lambda also reads said_ through this, which is why the object has to stay in place until
        // the command ends.
        run_ = std::async(std::launch::async, [this, socket = sim.socket()] {
            // The shell prints its own process id and then replaces itself through exec, so that
            // id is also the one of qtx. The environment variable QTX must name the program, since
            // a null pointer cannot be joined to a string. Error output goes to a file that
            // holding() can read while the command runs.
            return kvtest::runCommand(
                "sh -c 'echo $$; exec env KV_SERIAL_PORTS= KV_VIRTUAL_DEVICES=" + socket + " " +
                std::getenv("QTX") + " touches --seconds 2 2>" + said_ + "'");
        });
    }
    // The file is opened afresh at every poll. A file that is missing, empty or only partly
    // written gives false, and the wait goes on until the first line contains "listening".
    bool holding() {
        return waitFor([&] {
            std::ifstream in(said_);
            std::string line;
            return std::getline(in, line) && line.find("listening") != std::string::npos;
        });
    }
    // get() blocks until the program has ended and may be called only once, as it empties the
    // future. The id is the first line of the output.
    std::string pid() {
        const kvtest::CommandResult qtx = run_.get();
        return qtx.out.substr(0, qtx.out.find('\n'));
    }

  private:
    // Declared before run_ on purpose: a future from std::async waits in its destructor, and run_
    // is destroyed first, so the thread is done before this string goes.
    std::string said_;
    std::future<kvtest::CommandResult> run_;
};

TEST_F(DeviceTest, AControllerInUseByAnotherProgramSaysSoUntilItIsFree) {
    ASSERT_TRUE(sim.startHid({}));
    HeldByQtx holder(sim);
    ASSERT_TRUE(holder.holding());
    harness = std::make_unique<ShellHarness>();
    h().start();
    EXPECT_EQ(h().context().binder.device, KV_NO_DEVICE);
    // Taken before pid() is called, because that call returns only when the holder has ended and
    // the message might have changed by then.
    const QString shown = h().text(kIdMasterText);
    const std::string pid = holder.pid();
    EXPECT_EQ(shown.toStdString(),
              sim.socket() + " is in use by another program (pid " + pid + ")");
    expectButtons({kIdDraw, kIdRefresh, kIdInformation});
    // Once the other program has ended, Refresh finds the controller.
    h().find<CKVColorButton>(kIdRefresh)->click();
    // No restart is needed: pid() has waited for the holder to end, so a single click on Refresh
    // is enough.
    EXPECT_TRUE(controllerShown()) << h().text(kIdMasterText).toStdString();
}

TEST_F(DeviceTest, AControllerAnotherProgramLetsGoIsTakenWithoutARefresh) {
    ASSERT_TRUE(sim.startHid({}));
    HeldByQtx holder(sim);
    ASSERT_TRUE(holder.holding());
    harness = std::make_unique<ShellHarness>();
    h().start();
    ASSERT_EQ(h().context().binder.device, KV_NO_DEVICE);
    // While it is held, every look finds it held and says so.
    h().advance(1000);
    // A second on the clock lets the shell look again while the controller is held, and the
    // message must survive that look.
    EXPECT_EQ(h().context().binder.device, KV_NO_DEVICE);
    EXPECT_NE(h().text(kIdMasterText).indexOf("is in use by another program"), -1);
    // Called only for its wait; the id is not needed. Nothing clicks Refresh afterwards, so the
    // next look on the clock has to take the controller by itself.
    holder.pid();
    h().advance(1000);
    EXPECT_TRUE(controllerShown()) << h().text(kIdMasterText).toStdString();
    EXPECT_NE(h().context().binder.device, KV_NO_DEVICE);
}

TEST_F(DeviceTest, ASerialControllerLeftOnItsSlaveIsFoundAsItsMaster) {
    ASSERT_TRUE(sim.startSerial({}));
    sim.control("route 1");
    // A real pause is needed, because the simulator does not follow the virtual clock of the
    // harness.
    usleep(100000);  // kvsim reads its FIFO on its next loop turn
    harness = std::make_unique<ShellHarness>();
    h().start();
    ASSERT_NE(h().context().binder.device, KV_NO_DEVICE);
    // The dot matters: "KV2100S." also begins with "KV2100", so without it a slave shown in the
    // master's place would pass.
    EXPECT_TRUE(h().text(kIdMasterText).startsWith("KV2100."))
        << h().text(kIdMasterText).toStdString();
    EXPECT_TRUE(h().text(kIdSlaveText1).startsWith("KV2100S."))
        << h().text(kIdSlaveText1).toStdString();
}

// Paints of the window while a refresh runs, and whether the wait cursor was up for each.
class PaintWatch final : public QObject {
  public:
    // Returns false so that each event still reaches the window; the filter counts the paints and
    // does not swallow them.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Qt returns a null pointer when no override cursor is set, and such a paint counts as
            // idle.
            const QCursor* c = QApplication::overrideCursor();
            (c && c->shape() == Qt::WaitCursor ? busyPaints : idlePaints)++;
        }
        return false;
    }
    int busyPaints = 0, idlePaints = 0;
};

TEST_F(DeviceTest, ARefreshShowsItIsBusyAndKeepsTheWindowPainted) {
    startWith({});
    ASSERT_TRUE(controllerShown());
    // Handles paints still waiting from the start, which would otherwise be counted as idle once
    // the filter is in place.
    pump();
    PaintWatch watch;
    w().installEventFilter(&watch);
    // The refresh runs inside this call. The filter is removed straight after it, so later
    // ordinary paints do not count.
    w().sink().sendMessage(kMsgEnvRefresh, 0, 0);
    w().removeEventFilter(&watch);
    // Painted before the first page and after every one, under the wait cursor.
    EXPECT_GE(watch.busyPaints, 7);
    EXPECT_EQ(watch.idlePaints, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is given back";
    EXPECT_TRUE(controllerShown());
}

}  // namespace
}  // namespace kv::shell::testing
