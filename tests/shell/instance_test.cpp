// One program of the tool family at a time: a second start hands over to the first.
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <future>

#include "app/application.h"
#include "platform/instance_channel.h"
#include "platform/stop_signals.h"
#include "resources/resource_ids.h"
#include "shell_fixture.h"
#include "windows/tray_icon.h"

namespace kv::shell::testing {
namespace {

// A window of another program: its socket is served by a thread with its own event loop,
// as another process would.
class ForeignWindow {
  public:
    // Returns only after the thread has begun serving the title and has set loop_, so a test can
    // start its program at once and the destructor finds a valid loop. The channel and the loop
    // live on the thread's stack and end with it.
    ForeignWindow(const QString& runtime, const QString& title) {
        thread_.reset(QThread::create([this, runtime, title] {
            InstanceChannel channel(runtime);
            channel.serve(title, nullptr, {});
            QEventLoop loop;
            loop_ = &loop;
            ready_.set_value();
            loop.exec();
        }));
        thread_->start();
        ready_.get_future().wait();
    }
    ~ForeignWindow() {
        // The loop belongs to the other thread, so quit is queued to it; if it arrives before
        // exec() has begun, it is handled as soon as exec() runs. The wait must follow, because a
        // QThread may not be destroyed while it is running.
        QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
        thread_->wait();
    }

  private:
    std::unique_ptr<QThread> thread_;
    QEventLoop* loop_ = nullptr;
    std::promise<void> ready_;
};

class InstanceTest : public ::testing::Test {
  protected:
    // The channels in these tests are all given this one folder, which is how they find each other
    // while staying apart from a program really running on the machine.
    QString runtime() const { return h.folders.root() + "/runtime"; }
    ShellHarness h;
};

TEST_F(InstanceTest, ASecondInstanceBringsTheFirstToTheFrontAndEnds) {
    auto& w = h.start();
    InstanceChannel channel(runtime());
    ASSERT_TRUE(channel.createMutex());
    int restored = 0;
    ASSERT_TRUE(channel.serve(kMainWindowTitle, &w.sink(), [&] {
        ++restored;
        w.showNormal();
    }));
    w.sink().sendMessage(kMsgTaskbarCreated, 0, 0);
    ASSERT_TRUE(w.tray().added());
    w.showMinimized();
    pump();

    QProcess second;
    // The program to start is named by the environment variable QTXUTILITY; without it the start
    // fails at the next assertion.
    second.start(QString::fromLocal8Bit(qgetenv("QTXUTILITY")), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    // This process has to keep pumping while it waits, because the second program's request is
    // answered from this event loop. A blocking wait would leave both sides waiting; the 20
    // seconds bound a hang.
    QElapsedTimer t;
    t.start();
    while (second.state() != QProcess::NotRunning && t.elapsed() < 20000) pump(1);
    ASSERT_EQ(second.state(), QProcess::NotRunning) << "the second instance did not end";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(w.tray().added());  // the icon stays while the program runs
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.exited());
}

TEST_F(InstanceTest, AnInstanceWithoutWindowBlocksTheStart) {
    // Holds the mutex but serves no title, so the second start finds the place taken and no window
    // to bring forward. It must then explain itself in a box and still return 0.
    InstanceChannel first(runtime());
    ASSERT_TRUE(first.createMutex());
    const int code = CQTXUtilityApp(h.context()).run({});
    EXPECT_EQ(code, 0);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text,
              "Warning: Korvanta QTXUtility cannot start because another Korvanta QTX "
              "Application is running.");
    EXPECT_EQ(h.prompts.shown[0].caption, "Application cannot start.");
    EXPECT_EQ(h.prompts.shown[0].icon, PromptIcon::Error);
    EXPECT_FALSE(h.prompts.shown[0].question);
}

TEST_F(InstanceTest, TheResidentProgramBlocksTheStartAndTheMutexIsNotKept) {
    ForeignWindow resident(runtime(), kResidentActiveTitle);
    EXPECT_EQ(CQTXUtilityApp(h.context()).run({}), 0);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text,
              "Warning: Korvanta QTXUtility cannot start because Korvanta QTX Resident "
              "Application is running.");
    // Creating the mutex succeeds only if the run that was turned away has released its own, even
    // though it ended early.
    InstanceChannel next(runtime());
    EXPECT_TRUE(next.createMutex());
}

TEST_F(InstanceTest, OtherProgramsMayOnlyAskTheWindowToComeForward) {
    auto& w = h.start();
    InstanceChannel channel(runtime());
    ASSERT_TRUE(channel.serve(kMainWindowTitle, &w.sink(), {}));
    InstanceChannel peer(runtime());
    // Messages arrive through this process's own event loop, so the peer's blocking request
    // runs on a thread of its own.
    auto ask = [&](unsigned msg) {
        auto reply = std::async(std::launch::async, [&] {
            InstanceChannel c(runtime());
            return c.sendMessage(kMainWindowTitle, msg, 0, 0);
        });
        while (reply.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) pump(1);
        return reply.get();
    };
    // The reset is refused and leaves no trace in the window, while the request to come forward,
    // sent the same way, is accepted.
    EXPECT_FALSE(ask(kMsgResetDevice));
    EXPECT_FALSE(w.resetPending());
    EXPECT_TRUE(ask(kMsgActivate));
}

// A logout or a service stop (SIGTERM) and Ctrl-C (SIGINT) close the program as its close
// box does: the settings, written only at exit, are there afterwards.
TEST_F(InstanceTest, TheStopSignalsCloseTheProgramThroughItsExitPath) {
    for (const int signal : {SIGTERM, SIGINT}) {
        QFile::remove(h.folders.userStore());
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromLocal8Bit(qgetenv("QTXUTILITY")), {});
        ASSERT_TRUE(program.waitForStarted(5000));
        // Running once its window serves the single-instance channel.
        InstanceChannel channel(runtime());
        QElapsedTimer t;
        t.start();
        while (!channel.windowExists(kMainWindowTitle) && t.elapsed() < 20000) QThread::msleep(20);
        ASSERT_TRUE(channel.windowExists(kMainWindowTitle));
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(10000)) << "signal " << signal;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(QFileInfo::exists(h.folders.userStore())) << "signal " << signal;
    }
}

// While a firmware update runs, a stop signal is refused with the message Escape gives.
TEST_F(InstanceTest, AStopSignalDuringAnUpdateIsRefusedAsEscapeIs) {
    auto& w = h.start();
    StopSignals stop([&w] { w.stopRequested(); });
    w.sink().sendMessage(kMsgBusy, 1, res::kDlgUpdate);
    ASSERT_TRUE(w.busy());
    h.prompts.shown.clear();
    std::raise(SIGTERM);
    for (int i = 0; i < 50 && h.prompts.shown.empty(); ++i) pump(1);
    h.advance(100);
    ASSERT_EQ(h.prompts.shown.size(), 1u);
    EXPECT_EQ(h.prompts.shown[0].text.rfind("Please wait until the running operation", 0), 0u);
    EXPECT_FALSE(w.exited());
    w.sink().sendMessage(kMsgBusy, 0, res::kDlgUpdate);
    std::raise(SIGINT);
    for (int i = 0; i < 50 && !w.exited(); ++i) {
        pump(1);
        h.advance(20);
    }
    EXPECT_TRUE(w.exited());
}

// A box in front of the window when the signal comes is cancelled first; then the window
// closes.
TEST_F(InstanceTest, AStopSignalCancelsTheBoxInFrontAndCloses) {
    auto& w = h.start();
    StopSignals stop([&w] { w.stopRequested(); });
    bool answered = false, rejected = false;
    QTimer::singleShot(0, &w, [&] {
        QDialog box(&w);
        QTimer::singleShot(0, &box, [] { std::raise(SIGTERM); });
        rejected = box.exec() == QDialog::Rejected;
        answered = true;
    });
    for (int i = 0; i < 100 && !answered; ++i) pump(1);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(rejected);
    for (int i = 0; i < 50 && !w.exited(); ++i) {
        pump(1);
        h.advance(20);
    }
    EXPECT_TRUE(w.exited());
}

}  // namespace
}  // namespace kv::shell::testing
