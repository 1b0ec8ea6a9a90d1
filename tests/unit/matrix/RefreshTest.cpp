/*
 * Drives the page's read of the eight routes over serial and TCP through a harness that supplies
 * the link, clock and popups. takeOver or clickRefresh sends the query for output 1, and each
 * accepted reply moves the sequence on to the next output until the eighth ends it. The tests feed
 * replies with fromMatrix, move time with clock.advance, and compare the frames sent, the output
 * grid, the popups and the busy notifications. Order matters: a reply is taken while its own query
 * is outstanding, so replies are fed in output order, and a clock step meant to force a resend
 * comes before the reply.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "unit/matrix/MatrixHarness.h"

namespace tessaroute {
namespace {

using testing::MatrixHarness;
using Checks = std::array<int, 8>;
using Displays = std::array<std::string, 8>;

// Runs each of its tests once per link mode. The two links share the query sequence but differ in
// their busy notifications, in when the busy popup closes and in how they print a reported byte,
// so the tests branch on tcp() just for those expectations.
struct RefreshOnBothLinks : ::testing::TestWithParam<LinkMode> {
    MatrixHarness m{GetParam()};
    // Bound to the object m.page points to, so m must stay declared before it. Replacing m.page
    // inside a test would leave this reference dangling.
    MatrixPage& page = *m.page;
    bool tcp() const { return GetParam() == LinkMode::Tcp; }
};

TEST_P(RefreshOnBothLinks, FillsTheEightGroupsOneAfterTheOther) {
    page.takeOver();
    EXPECT_TRUE(page.routeBusy());
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        // Query k is out before reply k is fed, so a count of exactly k shows that one query waits
        // at a time and that the next goes only after an answer.
        EXPECT_EQ(m.sentCount(), static_cast<std::size_t>(k));
        EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(k));
        // Output 1 gets 8, output 2 gets 7, down to output 8 with 1. No output receives its own
        // number, so a mix-up of output and input would show.
        m.fromMatrix(MatrixHarness::routeQueryReply(k, static_cast<std::uint8_t>(9 - k)));
        EXPECT_EQ(page.output(k).checkedInput, 9 - k);
        EXPECT_EQ(page.currentInput(k), 9 - k);
    }
    EXPECT_EQ(m.sentCount(), 8u);
    // The last byte brings the sum of the frame to 0 modulo 256: A5 + 5B = 100, plus 02 + 01 + 01
    // = 104, plus FC = 200 in hex.
    EXPECT_EQ(m.wire().front(), "A5 5B 02 01 01 00 00 00 00 00 00 00 FC");
    EXPECT_EQ(m.displays(), (Displays{"8", "7", "6", "5", "4", "3", "2", "1"}));
    EXPECT_FALSE(page.routeBusy());
    // Over TCP the first three replies keep the page buttons disabled until the end.
    EXPECT_EQ(m.busyNotifications(), (tcp() ? std::vector<int>{1, 1, 1, 0} : std::vector<int>{0}));
    // Far longer than the waits of the sequence, so a timer left running after the eighth reply
    // would show up as a resend or a notice.
    m.clock.advance(30000);
    EXPECT_EQ(m.sentCount(), 8u);
    EXPECT_FALSE(m.popups.notice.shown());
}

TEST_P(RefreshOnBothLinks, InvalidInputsAreShownButNotApplied) {
    // Serial prints the reported byte as a signed number and TCP as an unsigned one: FF gives -1
    // or 255, 80 gives -128 or 128. The values 00 and 09 lie just outside the range 1 to 8 and
    // read the same on both links.
    struct Case {
        std::uint8_t reported;
        const char* serialText;
        const char* tcpText;
    };
    constexpr Case kCases[] = {
        {0x00, "0", "0"}, {0xFF, "-1", "255"}, {0x09, "9", "9"}, {0x80, "-128", "128"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.reported));
        // Starting from 4 everywhere lets the test tell "left alone" (4) from "cleared" (0) and
        // from the 2 that the valid replies carry.
        m.refreshWith({4, 4, 4, 4, 4, 4, 4, 4});
        page.takeOver();
        m.fromMatrix(MatrixHarness::routeQueryReply(1, 2));
        m.fromMatrix(MatrixHarness::routeQueryReply(2, 2));
        m.fromMatrix(MatrixHarness::routeQueryReply(3, c.reported));
        EXPECT_EQ(page.output(3).display, tcp() ? c.tcpText : c.serialText);
        EXPECT_EQ(page.output(3).checkedInput, 4);
        EXPECT_EQ(page.currentInput(3), 4);
        EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(4));
        // Answers the remaining queries so that the page is idle again; the next case could not
        // start its refresh while this one is under way.
        for (int k = 4; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, 2));
        EXPECT_FALSE(page.routeBusy());
    }
}

TEST_P(RefreshOnBothLinks, AnInvalidInputForOutputEightStillEndsTheRefresh) {
    m.refreshWith({3, 3, 3, 3, 3, 3, 3, 0xFF});
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(m.busyNotifications().back(), 0);
    // No valid input was read for output 8 before, so nothing is checked, although the display
    // shows the reported value. The click that follows proves that the page accepts switches
    // again.
    EXPECT_EQ(page.output(8).checkedInput, 0);
    EXPECT_EQ(page.output(8).display, tcp() ? "255" : "-1");
    page.clickInput(8, 2);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 8));
}

// Timeline: query 1 goes at 0 ms and again at 3000 ms, where its reply is fed and query 2 goes.
// Query 2 goes again at 8000 ms, and the refresh gives up at 13000 ms. That makes four frames, and
// outputs 3 to 8 are not asked.
TEST_P(RefreshOnBothLinks, WaitsThreeSecondsForTheFirstReplyAndFiveForTheOthers) {
    page.takeOver();
    m.clock.advance(2999);
    EXPECT_EQ(m.sentCount(), 1u);
    m.clock.advance(1);
    EXPECT_EQ(m.wire(), std::vector<std::string>(2, MatrixHarness::routeQueryHex(1)));
    EXPECT_TRUE(m.popups.busy.shown());
    EXPECT_EQ(m.popups.busy.visibleText(), "Please wait . . .");
    m.fromMatrix(MatrixHarness::routeQueryReply(1, 5));
    // Serial keeps the popup open until the refresh ends; TCP closes it with each reply.
    EXPECT_EQ(m.popups.busy.shown(), !tcp());
    m.clock.advance(4999);
    EXPECT_EQ(m.sentCount(), 3u);
    m.clock.advance(1);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(2));
    EXPECT_EQ(m.sentCount(), 4u);
    EXPECT_TRUE(page.routeBusy());
    m.clock.advance(4999);
    EXPECT_FALSE(m.popups.notice.shown());
    m.clock.advance(1);
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(m.popups.busy.shown());
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(m.busyNotifications().back(), 0);
    // Outputs not read keep their look.
    EXPECT_EQ(m.checks(), (Checks{5, 0, 0, 0, 0, 0, 0, 0}));
    m.clock.advance(20000);
    EXPECT_EQ(m.sentCount(), 4u);
}

TEST_P(RefreshOnBothLinks, ClicksDuringTheRefreshDoNothing) {
    page.takeOver();
    page.clickInput(1, 3);
    page.stepDown(2);
    page.stepUp(2);
    page.clickOutputButton(4);
    // One query on the wire means that none of the four calls was sent or queued behind the
    // refresh.
    EXPECT_EQ(m.wire(), std::vector<std::string>{MatrixHarness::routeQueryHex(1)});
    EXPECT_TRUE(page.busy());
}

TEST_P(RefreshOnBothLinks, StandbyAbandonsTheRefreshAndEnablesThePageButtons) {
    page.takeOver();
    m.fromMatrix(MatrixHarness::routeQueryReply(1, 2));
    m.fromMatrix(MatrixHarness::standby());
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(m.popups.notice.visibleText(), "Matrix is in standby mode!");
    // Over TCP the single reply had already sent a 1, which the standby notice must take back with
    // a 0. Over serial nothing was reported yet, so nothing is taken back.
    EXPECT_EQ(m.busyNotifications(), (tcp() ? std::vector<int>{1, 0} : std::vector<int>{}));
    m.clock.advance(20000);
    // The two frames are query 1 and the query 2 that its reply set off. Query 2 must not be
    // resent once the refresh is abandoned.
    EXPECT_EQ(m.sentCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Links, RefreshOnBothLinks, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         testing::linkName);

TEST(RefreshTakeOver, WithoutALinkShowsTheNoticeAndStaysIdle) {
    struct Case {
        const char* name;
        LinkMode mode;
        bool ready;
        int comPort;
        const char* notice;
    };
    const Case kCases[] = {
        {"tcp not connected", LinkMode::Tcp, false, 0, "Connect to Matrix failed!"},
        {"com closed", LinkMode::Serial, false, 0, "Open COM failed!"},
        {"port does not open", LinkMode::Serial, true, 7, "Open COM failed!"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MatrixHarness m(c.mode, c.ready);
        // A comPort of 0 in the table means that the harness keeps its own port number. The last
        // case has a ready link but a port that cannot be opened, so the failure comes from the
        // open itself.
        if (c.comPort) m.state.comPortNumber = c.comPort;
        m.page->takeOver();
        EXPECT_EQ(m.popups.notice.visibleText(), c.notice);
        EXPECT_EQ(m.sentCount(), 0u);
        EXPECT_FALSE(m.page->routeBusy());
        EXPECT_FALSE(m.page->ownsTcpLink());
    }
}

TEST(RefreshTakeOver, SerialReopensThePortOnTheChosenComNumber) {
    MatrixHarness m;
    // Closing the port first makes takeOver open it anew, so the settings compared below come from
    // that open.
    m.page->releaseSerial();
    ASSERT_FALSE(m.serial.isOpen());
    m.page->takeOver();
    EXPECT_TRUE(m.serial.isOpen());
    EXPECT_EQ(m.serial.portNumber(), 3);
    EXPECT_EQ(m.serial.lastSettings, (SerialSettings{115200, 'N', 8, 1}));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(1));
}

// The take-over step comes while an exchange the operator started after the switch is in flight:
// the port is left as it is and nothing goes until the exchange has ended, however it ended; then
// the routes are read once, unless the matrix is in standby or the link is gone. A refresh or a
// sequence reads them itself.
TEST_P(RefreshOnBothLinks, AnExchangeStartedBeforeTheTakeOverGoesFirst) {
    enum class Ends { Confirmed, TimedOut, Standby, LinkLost, Sequence, Refresh };
    struct Case {
        const char* name;
        Ends ends;
        int reads;  // how often the eight routes are read from the take-over on
        const char* notice;
    };
    const Case kCases[] = {
        {"switch confirmed", Ends::Confirmed, 1, ""},
        {"switch timed out", Ends::TimedOut, 1, "Time out!"},
        {"standby", Ends::Standby, 0, "Matrix is in standby mode!"},
        {"link lost", Ends::LinkLost, 0,
         tcp() ? "The matrix closed the connection." : "The serial port COM3 went away."},
        {"port to port", Ends::Sequence, 1, ""},
        {"refresh", Ends::Refresh, 1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case needs a page with no history, so it builds its own harness instead of using
        // the fixture's m.
        MatrixHarness h(GetParam());
        MatrixPage& p = *h.page;
        if (c.ends == Ends::Sequence)
            p.selectOutput(MatrixPage::kPortToPort);
        else if (c.ends == Ends::Refresh)
            p.clickRefresh();
        else
            p.clickInput(3, 7);
        // Snapshot of the wire and the open count before the take-over, so that anything takeOver
        // itself does shows as a difference.
        const auto clicked = h.wire();
        const int opens = h.serial.openCalls;
        p.takeOver();
        EXPECT_EQ(h.wire(), clicked) << "nothing goes beside the exchange";
        EXPECT_EQ(h.serial.openCalls, opens) << "the port is not opened again";
        switch (c.ends) {
            case Ends::Confirmed:
                h.fromMatrix(MatrixHarness::routeSetReply(3));
                break;
            case Ends::TimedOut:
                h.clock.advance(matrix::kClickFirstTimeoutMs);
                EXPECT_EQ(h.lastSent(), MatrixHarness::routeSetHex(7, 3)) << "the input clicked";
                h.clock.advance(matrix::kFinalTimeoutMs);
                break;
            case Ends::Standby:
                h.fromMatrix(MatrixHarness::standby());
                break;
            case Ends::LinkLost:
                p.linkLost(tcp() ? LinkLoss::Tcp : LinkLoss::Serial);
                break;
            case Ends::Sequence:
                for (int k = 1; k <= 8; ++k) h.fromMatrix(MatrixHarness::routeSetReply(k));
                break;
            // The refresh needs no step of its own here: query 1 is already waiting, and the loop
            // below answers it.
            case Ends::Refresh:
                break;
        }
        // Answers query k only if it is the last frame sent. Where no refresh follows, as after
        // standby or a lost link, the loop feeds nothing.
        for (int k = 1; k <= 8; ++k)
            if (h.lastSent() == MatrixHarness::routeQueryHex(k))
                h.fromMatrix(MatrixHarness::routeQueryReply(k, 5));
        const auto wire = h.wire();
        // A read of the routes starts with query 1, so counting that frame counts the reads. In
        // the refresh case a 2 would mean that the take-over had added a second read.
        EXPECT_EQ(std::count(wire.begin(), wire.end(), MatrixHarness::routeQueryHex(1)), c.reads);
        if (c.reads == 1) {
            EXPECT_EQ(h.checks(), (Checks{5, 5, 5, 5, 5, 5, 5, 5}));
        }
        EXPECT_EQ(h.popups.notice.text(), c.notice);
        EXPECT_FALSE(p.routeBusy());
        EXPECT_FALSE(h.popups.busy.shown());
        // The list can be empty, and calling back() on an empty vector is undefined.
        if (!h.busyNotifications().empty()) {
            EXPECT_EQ(h.busyNotifications().back(), 0);
        }
        const std::size_t sent = h.sentCount();
        h.clock.advance(30000);
        EXPECT_EQ(h.sentCount(), sent) << "nothing more goes";
        for (int k = 1; k <= 8; ++k) {
            EXPECT_EQ(p.exchanges().stage(matrix::kRouteExchange(k)), GuardedExchange::Stage::Idle) << k;
            EXPECT_EQ(p.exchanges().stage(matrix::kRefreshExchange(k)), GuardedExchange::Stage::Idle) << k;
        }
    }
}

// One answer to the first query and one to its resend: the second is unexpected and the rest of
// the refresh runs once.
TEST(RefreshReplies, ADuplicateReplyRunsTheRestOnce) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "tcp" : "serial");
        MatrixHarness m(mode);
        m.page->takeOver();
        m.clock.advance(3000);
        m.fromMatrix(MatrixHarness::routeQueryReply(1, 2));
        m.fromMatrix(MatrixHarness::routeQueryReply(1, 6));
        EXPECT_EQ(m.wire(),
                  (std::vector<std::string>{MatrixHarness::routeQueryHex(1), MatrixHarness::routeQueryHex(1),
                                            MatrixHarness::routeQueryHex(2)}));
        EXPECT_EQ(m.page->output(1).checkedInput, 2);
        EXPECT_EQ(m.unexpected.frames.size(), 1u);
        for (int k = 2; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, 3));
        // Query 1 twice, then queries 2 to 8 once each: 2 + 7 = 9. A second run set off by the
        // duplicate would raise the count.
        EXPECT_EQ(m.sentCount(), 9u);
        EXPECT_FALSE(m.page->routeBusy());
    }
}

// Output 8's query answered just after its resend went, so its second answer comes after the
// refresh has ended, while the operator's switch of output B waits for its confirmation.
TEST(RefreshReplies, ALateSecondAnswerLeavesTheSwitchUnderWayAlone) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "tcp" : "serial");
        MatrixHarness m(mode);
        m.page->takeOver();
        for (int k = 1; k <= 7; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, 1));
        m.clock.advance(5000);  // output 8's query goes again
        m.fromMatrix(MatrixHarness::routeQueryReply(8, 1));
        ASSERT_FALSE(m.page->routeBusy());

        m.page->clickInput(2, 5);
        ASSERT_TRUE(m.page->routeBusy());
        const std::size_t sent = m.sentCount();
        m.fromMatrix(MatrixHarness::routeQueryReply(8, 1));  // the answer to the resend
        EXPECT_TRUE(m.page->routeBusy()) << "the switch still waits for its confirmation";
        EXPECT_EQ(m.sentCount(), sent);
        m.clock.advance(3000);  // the switch's first time-out resends what the operator chose
        EXPECT_EQ(m.wire().back(), MatrixHarness::routeSetHex(5, 2));
        m.fromMatrix(MatrixHarness::routeSetReply(2));
        EXPECT_EQ(m.page->output(2).display, "5");
        EXPECT_EQ(m.page->output(2).checkedInput, 5);
        // The array counts from 0, so index 7 is output 8, which keeps the input from its first
        // answer.
        EXPECT_EQ(m.displays()[7], "1");
        EXPECT_FALSE(m.page->routeBusy());
    }
}

TEST(RefreshOverTcp, StartsWhenTheSwitchsConnectCompletesLate) {
    MatrixHarness m(LinkMode::Tcp, false);
    // The link counts as up while its socket is still connecting. takeOver must then wait quietly
    // instead of reporting a failed connection.
    m.state.linkUp = true;
    m.page->link().connectTcp(m.page.get());  // the page switch's connect, still under way
    m.page->takeOver();
    m.clock.advance(2000);
    EXPECT_EQ(m.sentCount(), 0u);
    EXPECT_FALSE(m.page->routeBusy());
    EXPECT_FALSE(m.popups.notice.shown());
    // Completing the connect is what starts the waiting refresh; no second takeOver is called.
    m.tcp.completeConnect();
    EXPECT_EQ(m.wire(), std::vector<std::string>{MatrixHarness::routeQueryHex(1)});
    EXPECT_TRUE(m.page->routeBusy());
    EXPECT_TRUE(m.page->ownsTcpLink());
    for (int k = 1; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, 4));
    EXPECT_EQ(m.checks(), (Checks{4, 4, 4, 4, 4, 4, 4, 4}));
    EXPECT_FALSE(m.page->routeBusy());
    m.clock.advance(10000);
    EXPECT_FALSE(m.popups.notice.shown());
}

}  // namespace
}  // namespace tessaroute
