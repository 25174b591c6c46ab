// Window positions under a real window manager on a virtual X display: the main window and
// the touch-disabled warning come back where they were, run after run, although the
// manager puts a frame around them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

#include "sim_fixture.h"
#include "windows/warning_window.h"

namespace kv::shell::testing {
namespace {

// A window is framed once the manager has given it its decorations.
bool framed(const QWidget& w) {
    return w.frameGeometry().topLeft() != w.geometry().topLeft();
}

class WindowPosition : public ::testing::Test {
  protected:
    void SetUp() override {
        testApp();
        if (QStandardPaths::findExecutable("icewm").isEmpty())
            GTEST_SKIP() << "no window manager (scripts/bootstrap installs icewm)";
        wm_.setProgram("icewm");
        wm_.setArguments({"--replace"});
        wm_.start();
        ASSERT_TRUE(wm_.waitForStarted(5000));
        // The manager is ready once it frames a window mapped after its start.
        bool ready = false;
        for (int attempt = 0; attempt < 20 && !ready; ++attempt) {
            QWidget probe;
            probe.resize(100, 100);
            probe.show();
            ready = waitFor([&] { return framed(probe); }, 500);
        }
        ASSERT_TRUE(ready) << "icewm frames no window";
    }
    void TearDown() override {
        if (wm_.state() == QProcess::NotRunning) return;
        wm_.terminate();
        wm_.waitForFinished(5000);
    }

    struct Run {
        QPoint window, warning;  // client positions on the screen
        QString store;           // the user's store written at exit
    };
    // One run of the program: the given store, the warning shown once, exit.
    Run run(const QString& store) {
        ShellHarness h;
        if (!store.isEmpty()) h.folders.writeFile(h.folders.userStore(), store);
        CQTXUtilityDlg& w = h.start();
        EXPECT_TRUE(waitFor([&] { return framed(w); })) << "the window manager did not frame it";
        // The warning comes up through a log's progress.
        w.sink().sendMessage(kMsgTouchEvent, kTouchLogProgress, kLogStart);
        CKVAbnMsgDlg* warning = w.warning();
        EXPECT_TRUE(waitFor([&] { return framed(*warning); }));
        waitFor([] { return false; }, 300);  // the manager's last moves
        Run r{w.geometry().topLeft(), warning->geometry().topLeft(), {}};
        w.exitPath();
        QFile file(h.folders.userStore());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        r.store = QString::fromUtf8(file.readAll());
        return r;
    }

    QProcess wm_;
};

TEST_F(WindowPosition, ThreeRunsUnderAWindowManagerKeepBothWindowsWhereTheyWere) {
    const Run first = run("[General]\nUtyPos.x=300\nUtyPos.y=200\nAbnPos.x=420\nAbnPos.y=380\n");
    const Run second = run(first.store);
    const Run third = run(second.store);
    for (const Run* r : {&second, &third}) {
        EXPECT_EQ(r->window, first.window);
        EXPECT_EQ(r->warning, first.warning);
    }
    // Where the store says, not moved by the frame.
    EXPECT_EQ(first.window, QPoint(300, 200));
    EXPECT_EQ(first.warning, QPoint(420, 380));
}

}  // namespace
}  // namespace kv::shell::testing
