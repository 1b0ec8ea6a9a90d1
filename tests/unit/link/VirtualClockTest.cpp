/*
 * Pins down how the virtual clock delivers timers: time moves only inside advance(), which runs
 * the handlers of the Timers objects made by create() in order of due time. The cases start
 * timers, advance the clock and compare what fired. Timers repeat until stopped, which is why
 * handlers and cases call stop().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/VirtualClock.h"

namespace tessaroute {
namespace {

struct Recorder {
    explicit Recorder(VirtualClock& clock, std::string name) : timers(clock.create()), name(std::move(name)) {
        // The handler captures this, so a Recorder must stay where it was built. It writes
        // this->name because plain name would mean the constructor's moved-from parameter.
        timers->setHandler([this](int id) {
            fired.push_back(id);
            if (log) log->push_back(this->name + std::to_string(id));
        });
    }
    std::unique_ptr<Timers> timers;
    std::string name;
    std::vector<int> fired;
    std::vector<std::string>* log = nullptr;
};

TEST(VirtualClock, FiresInTimeOrderAcrossWindows) {
    VirtualClock clock;
    std::vector<std::string> log;
    Recorder a(clock, "a"), b(clock, "b");
    a.log = b.log = &log;
    a.timers->start(1, 300);
    b.timers->start(2, 100);
    a.timers->start(3, 100);
    clock.advance(299);
    // Both 100 ms timers come due at 100 and 200, and b goes first because it was started first;
    // the 300 ms timer is still 1 ms away at 299.
    EXPECT_EQ(log, (std::vector<std::string>{"b2", "a3", "b2", "a3"}));
    log.clear();
    a.timers->stop(3);
    b.timers->stop(2);
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1"}));
}

TEST(VirtualClock, ListsTheIdsRunningOnEachWindow) {
    VirtualClock clock;
    Recorder a(clock, "a"), b(clock, "b");
    a.timers->start(9, 100);
    a.timers->start(2, 500);
    b.timers->start(4, 100);
    EXPECT_EQ(clock.runningIds(*a.timers), (std::vector<int>{2, 9}));
    a.timers->stop(9);
    clock.advance(1000);  // repeating timers stay listed
    EXPECT_EQ(clock.runningIds(*a.timers), std::vector<int>{2});
    EXPECT_EQ(clock.runningIds(*b.timers), std::vector<int>{4});
    VirtualClock other;
    EXPECT_TRUE(other.runningIds(*a.timers).empty());
}

TEST(VirtualClock, StartRestartsTheSameId) {
    VirtualClock clock;
    Recorder r(clock, "r");
    r.timers->start(5, 1000);
    clock.advance(900);
    r.timers->start(5, 1000);
    clock.advance(900);
    EXPECT_TRUE(r.fired.empty());
    // The restart at 900 moved the due time from 1000 to 1900, so 1800 passes silently and this
    // step reaches it.
    clock.advance(100);
    EXPECT_EQ(r.fired, std::vector<int>{5});
}

TEST(VirtualClock, HandlerMayStopItsOwnTimer) {
    VirtualClock clock;
    auto timers = clock.create();
    int count = 0;
    timers->setHandler([&](int id) {
        ++count;
        timers->stop(id);
    });
    timers->start(7, 100);
    clock.advance(1000);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timers->isRunning(7));
}

TEST(VirtualClock, HandlerStartingATimerSeesItFireLaterInTheSameAdvance) {
    VirtualClock clock;
    auto timers = clock.create();
    std::vector<std::pair<int, std::int64_t>> fired;
    timers->setHandler([&](int id) {
        fired.emplace_back(id, clock.now());
        timers->stop(id);
        if (id == 1) timers->start(2, 50);
    });
    timers->start(1, 100);
    clock.advance(200);
    // Timer 2 counts its 50 ms from the 100 at which the handler ran, not from the end of the
    // advance at 200.
    EXPECT_EQ(fired, (std::vector<std::pair<int, std::int64_t>>{{1, 100}, {2, 150}}));
}

TEST(VirtualClock, TimersOutliveNothing) {
    auto clock = std::make_unique<VirtualClock>();
    auto timers = clock->create();
    timers->start(1, 10);
    clock.reset();
    timers->start(1, 10);  // harmless once the clock is gone
    EXPECT_FALSE(timers->isRunning(1));
}

}  // namespace
}  // namespace tessaroute
