/*
 * Checks repeating timers keyed by integer ids against real time. The fixture's handler logs each
 * firing with its time and then calls an optional per-test hook, through which tests stop or
 * restart a timer from inside its own callback. Firings happen only while a test runs the event
 * loop.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "integration/RealIo.h"
#include "platform/QtTimers.h"

namespace tessaroute::testing {
namespace {

struct Fired {
    int id;
    qint64 atMs;
};

class QtTimersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_.start();
        timers_.setHandler([this](int id) {
            fired_.push_back({id, clock_.elapsed()});
            // Called after the firing is logged, so a hook that calls count(id) already sees the
            // current one.
            if (onFire_) onFire_(id);
        });
    }
    int count(int id) const {
        int n = 0;
        for (const auto& f : fired_) n += f.id == id;
        return n;
    }

    QtTimers timers_;
    QElapsedTimer clock_;
    std::vector<Fired> fired_;
    std::function<void(int)> onFire_;
};

TEST_F(QtTimersTest, ARunningTimerRepeatsUntilStopped) {
    timers_.start(7, 20);
    EXPECT_TRUE(timers_.isRunning(7));
    ASSERT_TRUE(waitFor([&] { return count(7) >= 3; }));
    timers_.stop(7);
    EXPECT_FALSE(timers_.isRunning(7));
    // Taken after the stop; the 80 ms below would fit about four more periods of 20 ms.
    const int seen = count(7);
    runEventLoop(80);
    EXPECT_EQ(count(7), seen);
}

TEST_F(QtTimersTest, StartingARunningIdRestartsItWithTheNewPeriod) {
    timers_.start(3, 2000);
    timers_.start(3, 30);
    ASSERT_TRUE(waitFor([&] { return count(3) >= 1; }));
    // The bound lies between the two periods: a timer still on 2000 ms could not fire this early.
    EXPECT_LT(fired_[0].atMs, 1000);
    timers_.stop(3);
}

TEST_F(QtTimersTest, AHandlerMayStopItsOwnTimerForOneShot) {
    onFire_ = [this](int id) { timers_.stop(id); };
    timers_.start(55, 20);
    timers_.start(60, 10);
    ASSERT_TRUE(waitFor([&] { return count(55) == 1 && count(60) == 1; }));
    runEventLoop(80);
    EXPECT_EQ(count(55), 1);
    EXPECT_EQ(count(60), 1);
    EXPECT_FALSE(timers_.isRunning(55));
}

TEST_F(QtTimersTest, AHandlerMayRestartItsTimer) {
    onFire_ = [this](int id) {
        // The first firing restarts the timer at 40 ms, the second stops it, so the count ends at
        // 2.
        if (count(id) == 1)
            timers_.start(id, 40);
        else
            timers_.stop(id);
    };
    timers_.start(9, 10);
    ASSERT_TRUE(waitFor([&] { return count(9) == 2; }));
    // Accepts a timer that fires somewhat before its 40 ms, while the old 10 ms period would
    // normally fall short.
    EXPECT_GE(fired_[1].atMs - fired_[0].atMs, 30);
    EXPECT_FALSE(timers_.isRunning(9));
}

TEST_F(QtTimersTest, StopRangeStopsOnlyThatRange) {
    timers_.start(1, 30);
    timers_.start(79, 30);
    timers_.start(80, 30);
    // Both ends are included: 1 and 79 stop, 80 keeps running.
    timers_.stopRange(1, 79);
    EXPECT_FALSE(timers_.isRunning(1));
    EXPECT_FALSE(timers_.isRunning(79));
    EXPECT_TRUE(timers_.isRunning(80));
    ASSERT_TRUE(waitFor([&] { return count(80) >= 1; }));
    // These had the same 30 ms period and started earlier, so they would be due by the time 80 has
    // fired.
    EXPECT_EQ(count(1) + count(79), 0);
    timers_.stop(80);
}

}  // namespace
}  // namespace tessaroute::testing
