/*
 * Runs timers on a counter instead of real time. Each set registers itself with the service, and
 * advance repeatedly picks the earliest due timer over the registered sets, moves the clock to it
 * and calls its handler. Sets point back to the service, so they must be destroyed before it.
 */
#include "virtual_timer_service.h"

#include <algorithm>

namespace kv::shell {

struct VirtualTimerService::Entry {
    int periodMs = 0;
    uint64_t due = 0;
    uint64_t order = 0;  // start order breaks ties between timers due at the same time
};

struct VirtualTimerService::Set final : TimerSet {
    Set(VirtualTimerService& s, Handler h) : service(s), handler(std::move(h)) {}
    // Unregistering keeps advance from following a pointer to a destroyed set.
    ~Set() override { std::erase(service.sets_, this); }
    void set(int id, int periodMs) override {
        // A period of 0 would leave the timer due at the same moment forever, and advance would
        // never end.
        const int period = std::max(periodMs, 1);
        timers[id] = Entry{period, service.now_ + period, ++service.sequence_};
    }
    void kill(int id) override { timers.erase(id); }
    bool running(int id) const override { return timers.count(id) != 0; }

    VirtualTimerService& service;
    Handler handler;
    std::map<int, Entry> timers;
};

VirtualTimerService::VirtualTimerService() = default;
VirtualTimerService::~VirtualTimerService() = default;

std::unique_ptr<TimerSet> VirtualTimerService::createSet(Handler onTimer) {
    auto set = std::make_unique<Set>(*this, std::move(onTimer));
    sets_.push_back(set.get());
    return set;
}

void VirtualTimerService::sleepMs(int ms) {
    // Nothing fires here; timers passed over fire in the next advance.
    if (ms > 0) now_ += static_cast<uint64_t>(ms);
}

void VirtualTimerService::advance(int ms) {
    const uint64_t target = now_ + static_cast<uint64_t>(std::max(ms, 0));
    for (;;) {
        // The earliest due timer over all sets; handlers may add, kill or destroy timers.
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
        // After sleepMs a timer may be overdue, and the clock must not step back to its due time.
        now_ = std::max(now_, best->due);
        Entry& e = bestSet->timers[bestId];
        // Rearmed before the call, so the handler can kill or restart its own timer. A 100 ms
        // timer started at 0 fires at 100 and 200 during advance(250) and is next due at 300.
        e.due += static_cast<uint64_t>(e.periodMs);
        e.order = ++sequence_;
        Handler handler = bestSet->handler;  // the set may be destroyed by its own handler
        handler(bestId);
    }
    now_ = target;
}

int VirtualTimerService::runningCount() const {
    int n = 0;
    for (const Set* s : sets_) n += static_cast<int>(s->timers.size());
    return n;
}

}  // namespace kv::shell
