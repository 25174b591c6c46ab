/*
 * Runs periodic timers on a single clock, without threads: handlers are called only from within
 * advance(), on the caller's thread. Each timer set enters itself in the service's list when
 * created and leaves it when destroyed, and advance() searches all listed sets for the earliest
 * due timer. One sequence counter, shared by all sets, orders ties and marks each start.
 */
#include "common/clock_timer_service.h"

#include <algorithm>

namespace kv {
namespace {

struct Entry {
    int periodMs = 0;
    uint64_t due = 0;
    uint64_t order = 0;  // start order breaks ties between timers due at the same time
};

}  // namespace

struct ClockTimerService::Set final : TimerSet {
    Set(ClockTimerService& s, Handler h) : service(s), handler(std::move(h)) {}
    // Reaches into the service, so a set must be destroyed before the service it came from.
    ~Set() override { std::erase(service.sets_, this); }
    void set(int id, int periodMs) override {
        // A period of 0 would leave the timer due at the same moment for ever, and advance() would
        // not end.
        const int period = std::max(periodMs, 1);
        timers[id] = Entry{period, service.nowMs() + period, ++service.sequence_};
    }
    void kill(int id) override { timers.erase(id); }
    bool running(int id) const override { return timers.count(id) != 0; }

    ClockTimerService& service;
    Handler handler;
    std::map<int, Entry> timers;
};

ClockTimerService::~ClockTimerService() = default;

std::unique_ptr<TimerSet> ClockTimerService::createSet(Handler onTimer) {
    auto set = std::make_unique<Set>(*this, std::move(onTimer));
    sets_.push_back(set.get());
    return set;
}

void ClockTimerService::advance(int ms) {
    // A negative ms counts as 0, which still fires what is already due.
    const uint64_t target = nowMs() + static_cast<uint64_t>(std::max(ms, 0));
    for (;;) {
        Set* bestSet = nullptr;
        int bestId = 0;
        const Entry* best = nullptr;
        for (Set* s : sets_)
            for (const auto& [id, e] : s->timers)
                if (e.due <= target &&
                    (!best || e.due < best->due || (e.due == best->due && e.order < best->order))) {
                    best = &e;
                    bestSet = s;
                    bestId = id;
                }
        if (!best) break;
        const uint64_t now = nowMs();
        if (best->due > now) clock_.sleepMs(static_cast<int>(best->due - now));
        Entry& e = bestSet->timers[bestId];
        // The next tick is booked before the handler runs, so the handler can kill or restart its
        // own timer and have the last word.
        e.due += static_cast<uint64_t>(e.periodMs);
        e.order = ++sequence_;
        const uint64_t order = e.order;
        Handler handler = bestSet->handler;  // the set may be destroyed by its own handler
        handler(bestId);
        // Ticks that fell due while the handler worked come as one, right away.
        if (std::find(sets_.begin(), sets_.end(), bestSet) == sets_.end()) continue;
        auto again = bestSet->timers.find(bestId);
        // A different order means the handler restarted the timer, whose new due time then stands.
        // Otherwise missed ticks merge: with period 100, a tick due at 100 whose handler ends at
        // 450 is next due at 450, not at 200, 300 and 400.
        if (again != bestSet->timers.end() && again->second.order == order)
            again->second.due = std::max(again->second.due, nowMs());
    }
    const uint64_t now = nowMs();
    if (target > now) clock_.sleepMs(static_cast<int>(target - now));
}

int ClockTimerService::runningCount() const {
    int n = 0;
    for (const Set* s : sets_) n += static_cast<int>(s->timers.size());
    return n;
}

}  // namespace kv
