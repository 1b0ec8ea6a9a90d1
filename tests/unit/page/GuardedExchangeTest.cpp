/*
 * Checks the send, wait, resend and time-out cycle of GuardedExchange on a virtual clock. Starting
 * an exchange sends attempt 0 and runs its first timer; each expiry but the last sends again and
 * moves on to the next timer id, and the last reports a time-out. The fixture routes timer ids to
 * the exchanges and records what they send, so tests can check both sides of a deadline to the
 * millisecond.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/VirtualClock.h"
#include "page/GuardedExchange.h"

namespace tessaroute {
namespace {

using Stage = GuardedExchange::Stage;

constexpr int kRoute = 1;   // resend once, 3 s then 5 s, on timers 3 and 4
constexpr int kReboot = 2;  // a reboot wait: eight 3 s waits, on timers 12 to 19 here

// One page's exchanges on a virtual clock, recording every send and time-out.
struct GuardedExchangeTest : ::testing::Test {
    GuardedExchangeTest() {
        // As a page's timer handler does: every id goes to the exchanges first.
        timers->setHandler([this](int id) {
            // An id reaches the second exchange only when the first turns it down, so where both
            // use the same timer the first must be idle.
            if (!exchange.onTimer(id) && other) other->onTimer(id);
        });
        exchange.setHandlers({.send =
                                  [this](int ex, int attempt) {
                                      sends.push_back({ex, attempt});
                                  },
                              .timedOut = [this](int ex) { timeOuts.push_back(ex); }});
    }

    // The order of these three matters: the timers come from the clock, and the exchange keeps
    // working through the timers.
    VirtualClock clock;
    std::unique_ptr<Timers> timers = clock.create();
    GuardedExchange exchange{*timers, {{kRoute, 3, 3000, 5000}}};
    std::vector<std::pair<int, int>> sends;
    std::vector<int> timeOuts;
    // Not owned. Tests point it at a local exchange, so the clock must not advance once that local
    // is gone.
    GuardedExchange* other = nullptr;
};

TEST_F(GuardedExchangeTest, ResendsOnceAtTheFirstTimeOutAndFailsAtTheFinalOne) {
    exchange.start(kRoute);
    EXPECT_EQ(sends, (std::vector<std::pair<int, int>>{{kRoute, 0}}));
    EXPECT_EQ(exchange.stage(kRoute), Stage::Sent);

    clock.advance(2999);
    EXPECT_EQ(sends.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(sends, (std::vector<std::pair<int, int>>{{kRoute, 0}, {kRoute, 1}}));
    EXPECT_EQ(exchange.stage(kRoute), Stage::Resent);
    EXPECT_FALSE(timers->isRunning(3));
    EXPECT_TRUE(timers->isRunning(4));

    clock.advance(4999);
    EXPECT_TRUE(timeOuts.empty());
    clock.advance(1);
    EXPECT_EQ(timeOuts, std::vector<int>{kRoute});
    EXPECT_EQ(exchange.stage(kRoute), Stage::Idle);
    clock.advance(60000);
    EXPECT_EQ(sends.size(), 2u) << "nothing runs after the final time-out";
    EXPECT_EQ(timeOuts.size(), 1u);
}

TEST_F(GuardedExchangeTest, AnAnswerInEitherWaitEndsTheExchange) {
    // Both edges of both waits: 2999 is the last millisecond before the resend, 3000 is just after
    // it, and 7999 is the last before the time-out at 3000 + 5000. The sends are therefore 1, 1, 2
    // and 2.
    const int waitBeforeAnswer[] = {0, 2999, 3000, 7999};
    for (int ms : waitBeforeAnswer) {
        SCOPED_TRACE(ms);
        sends.clear();
        exchange.start(kRoute);
        clock.advance(ms);
        exchange.answered(kRoute);
        EXPECT_EQ(exchange.stage(kRoute), Stage::Idle);
        clock.advance(60000);
        EXPECT_EQ(sends.size(), ms < 3000 ? 1u : 2u);
        EXPECT_TRUE(timeOuts.empty());
    }
}

TEST_F(GuardedExchangeTest, AStartCanShortenOrLengthenItsFirstWait) {
    // The argument replaces only the first wait, for this start: the resend comes at 5000 instead
    // of 3000, and the configured final wait of 5000 ends the exchange at 10000.
    exchange.start(kRoute, 5000);
    clock.advance(4999);
    EXPECT_EQ(sends.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(sends.size(), 2u);
    clock.advance(5000);
    EXPECT_EQ(timeOuts, std::vector<int>{kRoute});
}

TEST_F(GuardedExchangeTest, TimersOfOtherRolesAreLeftToThePage) {
    // The exchange holds timers 3 and 4, one per attempt, so 4 maps to attempt 1, while 2 and 5
    // lie just outside.
    EXPECT_FALSE(exchange.onTimer(55));
    EXPECT_FALSE(exchange.onTimer(5));
    ASSERT_TRUE(exchange.roleOf(4).has_value());
    EXPECT_EQ(exchange.roleOf(4)->exchange, kRoute);
    EXPECT_EQ(exchange.roleOf(4)->attempt, 1);
    EXPECT_FALSE(exchange.roleOf(2).has_value());
}

TEST_F(GuardedExchangeTest, StopAllEndsEveryExchangeWithoutATimeOut) {
    GuardedExchange two{*timers, {{kRoute, 3, 3000, 5000}, {7, 20, 5000, 5000}}};
    other = &two;
    two.setHandlers({.send =
                         [this](int ex, int attempt) {
                             sends.push_back({ex, attempt});
                         },
                     .timedOut = [this](int ex) { timeOuts.push_back(ex); }});
    two.start(kRoute);
    two.start(7);
    clock.advance(3000);
    // At this point kRoute is in its second wait on timer 4 and exchange 7 still in its first on
    // timer 20, so both stages are stopped.
    two.stopAll();
    EXPECT_EQ(two.stage(kRoute), Stage::Idle);
    EXPECT_EQ(two.stage(7), Stage::Idle);
    clock.advance(60000);
    // Two starts and the resend of kRoute at 3000. That resend happens only because the fixture's
    // own exchange, idle on the same timer 3, lets the id through to this one.
    EXPECT_EQ(sends.size(), 3u);
    EXPECT_TRUE(timeOuts.empty());
}

TEST_F(GuardedExchangeTest, ALongerChainResendsOnEveryWaitButTheLast) {
    GuardedExchange reboot{*timers, {{kReboot, 12, 3000, 3000, 8}}};
    other = &reboot;
    std::vector<int> attempts;
    bool failed = false;
    reboot.setHandlers({.send = [&](int, int attempt) { attempts.push_back(attempt); },
                        .timedOut = [&](int) { failed = true; }});
    reboot.start(kReboot);
    // One millisecond short of 24000: attempts 0 to 7 went out at 0, 3000 and so on up to 21000,
    // and the eighth wait runs on timer 12 + 7 = 19.
    clock.advance(3000 * 8 - 1);
    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(timers->isRunning(19));
    clock.advance(1);
    EXPECT_TRUE(failed) << "the eighth wait ends it 24 s after the first query";
}

}  // namespace
}  // namespace tessaroute
