/*
 * Runs sets of numbered timers on QTimer and supplies a clock and a sleep. Each set sends its
 * timeouts to one handler with the id, and they arrive only while the thread's event loop runs.
 */
#include "qt_timer_service.h"

#include <QThread>
#include <QTimer>
#include <chrono>
#include <map>

namespace kv::shell {
namespace {

class QtTimerSet final : public TimerSet {
public:
    explicit QtTimerSet(TimerService::Handler handler) : handler_(std::move(handler)) {}

    void set(int id, int periodMs) override {
        auto& timer = timers_[id];
        if (!timer) {
            timer = std::make_unique<QTimer>();
            // Capturing this is sound because the set owns its timers, and the connection ends
            // with the timer.
            QObject::connect(timer.get(), &QTimer::timeout, [this, id] { handler_(id); });
        }
        // Setting a running id restarts it with the new period. Zero or a negative period becomes
        // 1 ms.
        timer->start(std::max(periodMs, 1));
    }
    void kill(int id) override {
        auto it = timers_.find(id);
        // The timer is stopped but kept, so a handler may kill its own id and a later set reuses
        // the object.
        if (it != timers_.end()) it->second->stop();
    }
    bool running(int id) const override {
        auto it = timers_.find(id);
        return it != timers_.end() && it->second->isActive();
    }

private:
    TimerService::Handler handler_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace

std::unique_ptr<TimerSet> QtTimerService::createSet(Handler onTimer) {
    return std::make_unique<QtTimerSet>(std::move(onTimer));
}

uint64_t QtTimerService::nowMs() {
    using namespace std::chrono;
    // A steady clock is not moved by changes of the system time; use only differences between its
    // values.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void QtTimerService::sleepMs(int ms) {
    // A negative value would turn into a huge unsigned sleep.
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

}  // namespace kv::shell
