// qtx touches: the touch events of every controller as they arrive.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "binding/notice_queue.h"
#include "command.h"

namespace qtx {
namespace {

constexpr long kMaxSeconds = 86400;
volatile std::sig_atomic_t stopRequested = 0;
// Held around each print and its flush, because events arrive on other threads than the one that
// prints the greeting.
std::mutex printLock;

// Only sets a flag, since little else is allowed in a signal handler; the wait loop in touches()
// reads it.
void onSignal(int) {
    stopRequested = 1;
}

// Runs on the library's notification threads.
int onTouch(int event, uint16_t x, uint16_t y, KVHandle device) {
    std::lock_guard guard(printLock);
    std::printf("0x%02X %u %u %d\n", event, x, y, device);
    // Without the flush, events sent into a pipe would sit in the buffer instead of showing as
    // they arrive.
    std::fflush(stdout);
    return 1;
}

int touches(Context& context, const Args& args) {
    long seconds = -1;
    const auto s = args.option("seconds");
    // A day at most: a longer listening is one without --seconds, ended by a signal.
    if (!args.positional({"seconds"}).empty() || (s && !parseNumber(*s, 0, kMaxSeconds, seconds)) ||
        (!s && args.flag("seconds")))
        return fail(kUsage, "usage: qtx touches [--seconds N]");
    if (!context.loadLibrary()) return kNoLibrary;
    if (!context.connect()) return kNoDevice;
    const auto& kv = context.api();
    if (kv.RegisterTouchNotifyEx(onTouch) != 1)
        return fail(kFailed, "the touch notification could not be registered");
    kv.CreateComPortTouchNotify();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    {
        std::lock_guard guard(printLock);
        std::fprintf(stderr, "qtx: listening for touches on %s (event x y device)\n",
                     context.model().empty() ? "the controller" : context.model().c_str());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The listening ends with its controller: a serial one whose reader failed has its
    // handle closed by the library; after a removal notice the controller must still answer.
    kv::binding::NoticeQueue notices(kv);
    notices.registerNotices();
    const auto open = [&] {
        int type = 0;
        return kv.GetDeviceType(context.device(), &type) == 1;
    };
    const auto answers = [&] {
        KVVersionRecordA versions{};
        return kv.GetFWVersionA(context.device(), &versions) == 1;
    };
    bool removed = false;
    while (!removed && !stopRequested && (seconds < 0 || std::chrono::steady_clock::now() < end)) {
        removed = !open();
        for (auto change : notices.take())
            if (change == kv::binding::DeviceChange::Removal && !removed) removed = !answers();
        if (!removed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    notices.unregister();
    kv.UnRegisterTouchNotify();
    if (removed) {
        context.forgetDevice();
        std::lock_guard guard(printLock);
        return fail(kNoDevice, "the controller was removed");
    }
    return kOk;
}

}  // namespace

QTX_COMMAND("touches", "[--seconds N]",
            "touch events as they arrive: event code, x, y, device handle; for N seconds "
            "(0..86400), else until interrupted",
            touches);

}  // namespace qtx
