// Window messages from other threads while the window's thread is in a library call that
// may wait for those threads: senders are let go, nothing is lost or reordered, nothing
// reaches a window that is gone; and the real case, a serial reader blocked in the touch
// callback while the program closes its device.
#include "core/deferred_sends.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "library/joining_calls.h"
#include "qt/window_sink.h"
#include "sim_fixture.h"
#include "windows/tray_icon.h"

namespace kv::shell::testing {
namespace {

// Polls without running the event loop (so no posted message is handled meanwhile).
bool holdsSoon(const std::function<bool()>& pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the time, so one that already holds returns at once. The
    // limit is real time, not the virtual clock, because it waits for real threads.
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread that sends one message and records what it got back. Should it still wait at
// the end, the sink is closed so that the test fails instead of hanging.
class Sender {
  public:
    // The result is stored before the flag is set. Whoever sees returned() as true can therefore
    // rely on result() being the final answer.
    Sender(WindowSink& sink, unsigned msg, WParam w)
        : sink_(sink), thread_([this, msg, w] {
              result_ = sink_.sendMessage(msg, w, 0);
              returned_ = true;
          }) {}
    ~Sender() {
        // join() has to follow in any case, since destroying a joinable thread ends the program;
        // closing the sink after the five seconds makes sure the join can return.
        if (!holdsSoon([this] { return returned(); })) sink_.close();
        thread_.join();
    }
    bool returned() const { return returned_; }
    LResult result() const { return result_; }

  private:
    WindowSink& sink_;
    std::atomic<bool> returned_{false};
    // -1 stands for no answer yet and differs from both possible answers: 0 for a deferred message
    // and 7 from the test's handler.
    std::atomic<LResult> result_{-1};
    // Declared last: members are initialised in this order, so both atomics exist before the
    // thread starts to write them.
    std::thread thread_;
};

struct Recorded {
    unsigned msg;
    WParam w;
};

class SinkTest : public ::testing::Test, public WithApp {
  protected:
    std::vector<Recorded> handled;
    // The handler answers 7, which lets a test tell a message that was really handled from one
    // that was put off and answered with 0. `handled` is declared first because the handler writes
    // into it.
    WindowSink sink{[this](unsigned msg, WParam w, LParam) {
        handled.push_back({msg, w});
        return LResult{7};
    }};
};

TEST_F(SinkTest, ABlockedSenderIsLetGoWhenTheScopeBeginsAndItsMessageFollowsAfter) {
    Sender sender(sink, 0x408, 0x40);
    // The sender must be seen waiting before the scope opens; otherwise it might send inside the
    // scope, which is the case of the next test.
    ASSERT_TRUE(holdsSoon([&] { return sink.waitingSenders() == 1; }));
    {
        DeferredSends scope;
        EXPECT_TRUE(holdsSoon([&] { return sender.returned(); }));
        // The answer is 0 and nothing has been handled: the sender is released without its message
        // being run inside the scope.
        EXPECT_EQ(sender.result(), 0);
        EXPECT_EQ(sink.waitingSenders(), 0);
        EXPECT_TRUE(handled.empty());
    }
    pump();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].msg, 0x408u);
    EXPECT_EQ(handled[0].w, WParam{0x40});
}

TEST_F(SinkTest, MessagesSentDuringTheScopeDoNotWaitAndArriveInOrderAfterIt) {
    std::atomic<bool> done{false};
    {
        DeferredSends scope;
        std::thread t([&] {
            for (WParam w = 1; w <= 5; ++w) EXPECT_EQ(sink.sendMessage(0x407, w, 0), 0);
            done = true;
        });
        const bool finished = holdsSoon([&] { return done.load(); });
        // Closing the sink frees a sender that is stuck, so the join below returns. The ASSERT
        // comes after the join because it leaves the function, and the thread must not be joinable
        // then.
        if (!finished) sink.close();
        t.join();
        ASSERT_TRUE(finished) << "a sender waited on a thread inside the scope";
        EXPECT_TRUE(handled.empty());
    }
    pump();
    ASSERT_EQ(handled.size(), 5u);
    // The five messages carry 1 to 5, so message w has to be found at index w - 1.
    for (WParam w = 1; w <= 5; ++w) EXPECT_EQ(handled[w - 1].w, w);
}

TEST_F(SinkTest, OutsideTheScopeSendersWaitForTheAnswer) {
    {
        // Two scopes at once, both ended before the sender starts. If leaving them did not fully
        // undo the nesting, the sender would get 0 immediately instead of waiting.
        DeferredSends nested;
        DeferredSends scope;
    }
    Sender sender(sink, 0x407, 3);
    ASSERT_TRUE(holdsSoon([&] { return sink.waitingSenders() == 1; }));
    // Still waiting, since holdsSoon() runs no event loop. The answer 7 can come only once
    // messages are handled, as happens during waitFor().
    EXPECT_FALSE(sender.returned());
    ASSERT_TRUE(waitFor([&] { return sender.returned(); }));
    EXPECT_EQ(sender.result(), 7);
    ASSERT_EQ(handled.size(), 1u);
}

TEST_F(SinkTest, AScopeOnAnotherThreadLeavesThisThreadsWindowsSynchronous) {
    std::mutex m;
    std::condition_variable cv;
    // The two flags keep the other thread inside its scope for the whole check: the test goes on
    // after `entered`, and the scope ends only after `leave`.
    bool entered = false, leave = false;
    std::thread other([&] {
        DeferredSends scope;
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return leave; });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return entered; });
    }
    {
        // In its own block, so that the sender is joined before the other thread is told to leave
        // its scope.
        Sender sender(sink, 0x407, 4);
        EXPECT_TRUE(holdsSoon([&] { return sink.waitingSenders() == 1; }));
        ASSERT_TRUE(waitFor([&] { return sender.returned(); }));
        EXPECT_EQ(sender.result(), 7);
    }
    {
        std::lock_guard lock(m);
        leave = true;
    }
    cv.notify_all();
    other.join();
}

TEST(DeferredSink, NothingReachesAWindowThatIsGone) {
    testApp();
    bool called = false;
    // Watches the message's data without keeping it alive.
    std::weak_ptr<const void> held;
    auto sink = std::make_unique<WindowSink>([&](unsigned, WParam, LParam) {
        called = true;
        return LResult{1};
    });
    {
        DeferredSends scope;
        auto data = std::make_shared<const int>(5);
        held = data;
        // The lambda holds its own copy of `data`. The thread can be joined at once because the
        // active scope keeps the send from waiting for this thread.
        std::thread([&, data] {
            sink->sendMessageHolding(0x219, 0, reinterpret_cast<LParam>(data.get()), data);
        }).join();
        // The window goes while its message is still pending inside the scope.
        sink.reset();
    }
    pump();
    EXPECT_FALSE(called);
    // Dropping the message must also release what it held; the test's own references ended with
    // the block.
    EXPECT_TRUE(held.expired());
}

TEST_F(SinkTest, WhatTheMessagePointsIntoLivesUntilItIsHandled) {
    std::string seen;
    WindowSink reader([&](unsigned, WParam, LParam l) {
        seen = reinterpret_cast<const char*>(l);
        return LResult{1};
    });
    std::weak_ptr<const void> held;
    {
        DeferredSends scope;
        std::thread([&] {
            // Once the thread has ended, the pending message is the sole owner of this text, which
            // the raw pointer in the message depends on.
            auto text = std::make_shared<const std::string>("vid_1234&pid_5678");
            held = text;
            reader.sendMessageHolding(0x219, 0x8000, reinterpret_cast<LParam>(text->c_str()), text);
        }).join();
    }
    // Before pump() the text is alive; afterwards it has been read and released.
    EXPECT_FALSE(held.expired());
    pump();
    EXPECT_EQ(seen, "vid_1234&pid_5678");
    EXPECT_TRUE(held.expired());
}

// The replaced entries: each of the calls that may wait for a library thread runs inside a
// scope, the others do not.
std::vector<std::string> calls;
// Called from within the fake entries, so it notes whether the wrapper had a scope open on the
// calling thread at that very moment.
void record(const char* name) {
    calls.push_back(std::string(name) +
                    (DeferredSends::activeOn(std::this_thread::get_id()) ? " deferred" : ""));
}
int fakeCloseDevice(KVHandle) {
    record("CloseDevice");
    return 1;
}
int fakeCloseComPorts() {
    record("CloseComPortTouchNotify");
    return 1;
}
int fakeUnregisterTouch() {
    record("UnRegisterTouchNotify");
    return 1;
}
int fakeUnregisterNotices(uintptr_t*) {
    record("UnRegisterNotify");
    return 1;
}
int fakeEnumerateRs(KVEnumCallback) {
    record("EnumerateRSDevices");
    return 1;
}
int fakeOpen(const char*, KVHandle*) {
    record("OpenDevice");
    return 1;
}
int fakeReopen(KVHandle*) {
    record("FindPreDevice");
    return 1;
}
int fakeCreateComPorts() {
    record("CreateComPortTouchNotify");
    return 1;
}
int fakeSend(KVHandle, const uint8_t*, uint8_t*) {
    record("SendCmd");
    return 1;
}

TEST(JoiningCalls, TheCallsThatMayWaitForALibraryThreadRunInsideAScope) {
    binding::EntryPoints raw;
    raw.CloseDevice = fakeCloseDevice;
    raw.CloseComPortTouchNotify = fakeCloseComPorts;
    raw.UnRegisterTouchNotify = fakeUnregisterTouch;
    raw.UnRegisterNotify = fakeUnregisterNotices;
    raw.EnumerateRSDevices = fakeEnumerateRs;
    raw.OpenDevice = fakeOpen;
    raw.FindPreDevice = fakeReopen;
    raw.CreateComPortTouchNotify = fakeCreateComPorts;
    raw.SendCmd = fakeSend;
    // The wrapped table is built from the raw one, so every fake has to be set before this line.
    const binding::EntryPoints api = withDeferredSends(raw);
    KVHandle h = 3;
    uintptr_t handles[3] = {};
    // The list is shared by the whole file and starts empty for this comparison.
    calls.clear();
    api.CloseDevice(3);
    api.CloseComPortTouchNotify();
    api.UnRegisterTouchNotify();
    api.UnRegisterNotify(handles);
    api.EnumerateRSDevices(nullptr);
    api.OpenDevice("/dev/pts/9", &h);
    api.FindPreDevice(&h);
    api.CreateComPortTouchNotify();
    api.SendCmd(3, nullptr, nullptr);
    // The list checks three things at once: that each wrapper reaches its own entry, that it does
    // so exactly once, and that seven of the nine calls run deferred.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "CloseDevice deferred", "CloseComPortTouchNotify deferred",
                         "UnRegisterTouchNotify deferred", "UnRegisterNotify deferred",
                         "EnumerateRSDevices deferred", "OpenDevice deferred",
                         "FindPreDevice deferred", "CreateComPortTouchNotify", "SendCmd"}));
    // The scopes last no longer than the calls.
    EXPECT_FALSE(DeferredSends::activeOn(std::this_thread::get_id()));
    // A missing export stays missing.
    EXPECT_EQ(api.EnumerateHidDevices, nullptr);
}

// Closes the window's sink when `finished` is not set in time: a deadlocked library call
// then ends (the blocked sender is released) and the test fails instead of hanging.
class Watchdog {
  public:
    Watchdog(WindowSink& sink, std::chrono::seconds limit)
        : thread_([this, &sink, limit] {
              std::unique_lock lock(mutex_);
              // With a predicate, wait_for returns false only if the limit has passed and
              // `finished_` is still unset. A finish() that comes before the thread starts waiting
              // is therefore not lost.
              if (!cv_.wait_for(lock, limit, [this] { return finished_; })) {
                  fired_ = true;
                  sink.close();
              }
          }) {}
    ~Watchdog() {
        // The thread has to be woken before the join, or a test that leaves early would sit out
        // the full limit. A second finish() changes nothing.
        finish();
        thread_.join();
    }
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        cv_.notify_all();
    }
    bool fired() const { return fired_; }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool finished_ = false;
    std::atomic<bool> fired_{false};
    // Last member, so that the mutex, the condition and the flags exist before the thread uses
    // them.
    std::thread thread_;
};

TEST(TouchDeadlock, ClosingTheDeviceWhileItsReaderWaitsInTheTouchCallbackEnds) {
    SimulatedController sim;
    ASSERT_TRUE(sim.startSerial());
    ShellHarness h;
    CQTXUtilityDlg& w = h.start();
    Binder& b = h.context().binder;
    ASSERT_NE(b.device, KV_NO_DEVICE);
    ASSERT_EQ(h.context().device.type, KV_DEVICE_SERIAL);
    // The cast to a reference throws if the window has another kind of sink; the test needs the
    // count of waiting senders.
    auto& sink = dynamic_cast<WindowSink&>(w.sink());
    ASSERT_EQ(b.api().CreateComPortTouchNotify(), 1);

    // Touch disabled (water): the serial reader sends 0x408 to the main window and waits.
    sim.control("water on");
    // No event loop runs here, so the message stays in flight and the reader stays blocked, which
    // the unchanged tray text confirms.
    ASSERT_TRUE(holdsSoon([&] { return sink.waitingSenders() == 1; }));
    EXPECT_NE(w.tray().tip(), "Korvanta QTXUtility (Touch Disabled)");

    {
        Watchdog watchdog(sink, std::chrono::seconds(10));
        // Called on the window's own thread, the one the reader is waiting for. The scope around
        // the library call lets the reader go, so the close can come to its end.
        EXPECT_EQ(b.api().CloseDevice(b.device), 1);
        watchdog.finish();
        // The return value alone would not do: a close that was stuck until the watchdog closed
        // the sink could return 1 as well.
        ASSERT_FALSE(watchdog.fired()) << "CloseDevice waited for a reader blocked on the window";
    }
    // The device was closed directly at the library, so the binder's handle is cleared by hand.
    b.device = KV_NO_DEVICE;
    EXPECT_EQ(sink.waitingSenders(), 0);

    // The touch that was in flight still reaches the window.
    ASSERT_TRUE(waitFor([&] { return w.tray().tip() == "Korvanta QTXUtility (Touch Disabled)"; }));
}

}  // namespace
}  // namespace kv::shell::testing
