// Timers on a virtual clock: order, restart, kill from a handler, a late tick, and two sets
// on one clock.
#include "common/clock_timer_service.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kvsim/virtual_clock.h"

namespace kv {
namespace {

struct Timers : ::testing::Test {
    kvsim::VirtualClock clock{0};
    ClockTimerService service{clock};
    std::vector<std::string> fired;
    std::unique_ptr<TimerSet> set = service.createSet([this](int id) {
        fired.push_back(std::to_string(id) + "@" + std::to_string(clock.nowMs()));
    });
};

TEST_F(Timers, FireInDueOrderAndPeriodically) {
    set->set(2, 30);
    set->set(1, 20);
    service.advance(60);
    // At 60 both are due; the one re-armed first (2, at 30) fires first.
    EXPECT_EQ(fired, (std::vector<std::string>{"1@20", "2@30", "1@40", "2@60", "1@60"}));
    EXPECT_EQ(clock.nowMs(), 60u);
}

TEST_F(Timers, RestartKillAndKillFromTheHandler) {
    set = service.createSet([this](int id) {
        fired.push_back(std::to_string(id) + "@" + std::to_string(clock.nowMs()));
        set->kill(id);
        if (id == 1) set->set(3, 5);
    });
    set->set(1, 10);
    set->set(2, 10);
    set->set(2, 50);  // restarted with the new period
    service.advance(100);
    EXPECT_EQ(fired, (std::vector<std::string>{"1@10", "3@15", "2@50"}));
    EXPECT_EQ(service.runningCount(), 0);
}

TEST_F(Timers, TickDueDuringABusyHandlerFiresOnceAtOnce) {
    set = service.createSet([this](int id) {
        fired.push_back(std::to_string(id) + "@" + std::to_string(clock.nowMs()));
        if (fired.size() == 1) clock.sleepMs(35);  // the handler works for 35 ms
    });
    set->set(1, 10);
    service.advance(60);
    EXPECT_EQ(fired, (std::vector<std::string>{"1@10", "1@45", "1@55"}));
}

// Timers of two sets share one clock: they fire in time order over both sets.
TEST(VirtualTimers, FireInTimeOrderAndRepeatUntilKilled) {
    kvsim::VirtualClock clock{0};
    ClockTimerService service{clock};
    std::vector<std::pair<int, uint64_t>> fired;
    std::unique_ptr<TimerSet> a, b;
    a = service.createSet([&](int id) {
        fired.push_back({id, service.nowMs()});
        if (id == 1 && service.nowMs() >= 300) a->kill(1);
    });
    b = service.createSet([&](int id) { fired.push_back({100 + id, service.nowMs()}); });
    a->set(1, 100);
    b->set(2, 250);
    service.advance(1000);
    const std::vector<std::pair<int, uint64_t>> expected = {
        {1, 100}, {1, 200}, {102, 250}, {1, 300}, {102, 500}, {102, 750}, {102, 1000}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(a->running(1));
    EXPECT_TRUE(b->running(2));
    // Setting a running timer again restarts its period.
    fired.clear();
    service.advance(100);
    b->set(2, 250);
    service.advance(200);
    EXPECT_TRUE(fired.empty());
    service.advance(50);
    EXPECT_EQ(fired.size(), 1u);
    b.reset();
    EXPECT_EQ(service.runningCount(), 0);
}

}  // namespace
}  // namespace kv
