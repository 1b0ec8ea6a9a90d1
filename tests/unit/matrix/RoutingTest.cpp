/*
 * Checks how the page switches a route: a click or step sends one command, the page refuses
 * further clicks, and the grid changes when the confirmation arrives. An exchange may resend once,
 * after its first wait or after a corrupted serial confirmation, and then ends in a confirmation,
 * a "Time out!", a standby notice or a lost link. Tests common to both links start from a
 * completed refresh, while the Routing fixture starts with nothing read. The rest covers who owns
 * the TCP socket, how a byte stream is cut into frames, opening the port on creation, timer
 * numbers and stale routes.
 */
#include <gtest/gtest.h>

#include "unit/matrix/MatrixHarness.h"

namespace tessaroute {
namespace {

using testing::joined;
using testing::MatrixHarness;
using Stage = GuardedExchange::Stage;
using Checks = std::array<int, 8>;

// After A5 5B 02 03 come the input (03), a 00 and the output (02). The last byte brings the sum to
// 0 modulo 256: 100 + 02 + 03 + 03 + 02 = 10A, and 10A + F6 = 200 in hex.
constexpr const char* kRouteSet3To2 = "A5 5B 02 03 03 00 02 00 00 00 00 00 F6";

// Entered through a completed refresh (every output on input 1), so that TCP data is read.
struct RoutingOnBothLinks : ::testing::TestWithParam<LinkMode> {
    // The members below are initialised before this body runs, although they are written after it.
    // Clearing the logs drops the eight queries of the refresh, so the counts in the tests start
    // at 0.
    RoutingOnBothLinks() {
        m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
        m.serial.written.clear();
        m.tcp.sent.clear();
        m.mainWindow.notifications.clear();
    }
    MatrixHarness m{GetParam()};
    // Needs m to be declared above it, because it binds to the page that m has already built.
    MatrixPage& page = *m.page;
};

TEST_P(RoutingOnBothLinks, ClickSendsRouteSetAndChecksOnlyOnTheConfirmation) {
    page.clickInput(2, 3);
    EXPECT_EQ(m.wire(), std::vector<std::string>{kRouteSet3To2});
    EXPECT_TRUE(page.routeBusy());
    EXPECT_EQ(m.checks(), (Checks{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(page.output(2).display, "1");
    // The clicked button shows that it waits, and the page that it refuses clicks meanwhile.
    EXPECT_EQ(page.output(2).pendingInput, 3);
    EXPECT_TRUE(page.busy());
    // The confirmation names the output but not the input. The 3 that gets checked is therefore
    // the pending input the page remembered from the click.
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(page.output(2).pendingInput, 0);
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.output(2).checkedInput, 3);
    EXPECT_EQ(page.output(2).display, "3");
    EXPECT_EQ(page.currentInput(2), 3);
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Idle);
    EXPECT_EQ(m.busyNotifications().back(), 0);
}

TEST_P(RoutingOnBothLinks, FirstTimeOutResendsUnderTheBusyPopupThenTimeOut) {
    page.clickInput(2, 3);
    m.clock.advance(2999);
    EXPECT_EQ(m.sentCount(), 1u);
    EXPECT_FALSE(m.popups.busy.shown());
    m.clock.advance(1);
    EXPECT_EQ(m.wire(), (std::vector<std::string>{kRouteSet3To2, kRouteSet3To2}));
    EXPECT_TRUE(m.popups.busy.shown());
    EXPECT_EQ(m.popups.busy.visibleText(), "Please wait . . .");
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Resent);

    // The dot counter is program-wide and starts at 0.
    const char* expected[] = {"Please wait .    ", "Please wait . .  ", "Please wait . . .",
                              "Please wait .    "};
    for (const char* text : expected) {
        m.clock.advance(500);
        EXPECT_EQ(m.popups.busy.visibleText(), text);
    }
    // The four popup ticks above used 4 x 500 = 2000 ms of the final wait. Adding 2999 + 1 reaches
    // 5000 ms after the resend, 8000 ms after the click.
    m.clock.advance(2999);
    EXPECT_TRUE(page.routeBusy());
    EXPECT_FALSE(m.popups.notice.shown());
    m.clock.advance(1);
    EXPECT_FALSE(m.popups.busy.shown());
    EXPECT_TRUE(m.popups.notice.shown());
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(m.busyNotifications(), std::vector<int>{0});
    EXPECT_EQ(m.sentCount(), 2u);
    // The matrix may or may not have switched: output 2's route is unknown until read again.
    EXPECT_EQ(m.checks(), (Checks{1, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(page.output(2).display, "-");
    EXPECT_EQ(page.output(2).pendingInput, 0);
    EXPECT_EQ(page.output(1).display, "1");
    // The time-out notice closes by itself after 1500 ms. The long advance that follows shows that
    // no timer is left to send or report again.
    m.clock.advance(1500);
    EXPECT_FALSE(m.popups.notice.shown());
    m.clock.advance(20000);
    EXPECT_EQ(m.sentCount(), 2u);
}

TEST_P(RoutingOnBothLinks, NoLinkShowsTheNoticeAndSendsNothing) {
    // A separate harness without a link, since the fixture's m has already completed a refresh
    // over a working one.
    MatrixHarness down(GetParam(), false);
    down.page->clickInput(1, 2);
    down.page->stepUp(1);
    EXPECT_EQ(down.sentCount(), 0u);
    EXPECT_FALSE(down.page->routeBusy());
    EXPECT_EQ(down.popups.notice.visibleText(),
              GetParam() == LinkMode::Tcp ? "Connect to Matrix failed!" : "Open COM failed!");
    down.clock.advance(1500);
    EXPECT_FALSE(down.popups.notice.shown());
}

TEST_P(RoutingOnBothLinks, StandbyAbandonsTheSwitchAndShowsTheNotice) {
    page.clickInput(4, 6);
    // Waiting for the resend first brings up the busy popup, so the test also covers that standby
    // closes it.
    m.clock.advance(3000);
    ASSERT_TRUE(m.popups.busy.shown());
    const auto sent = m.sentCount();
    m.fromMatrix(MatrixHarness::standby());
    EXPECT_FALSE(m.popups.busy.shown());
    EXPECT_EQ(m.popups.notice.visibleText(), "Matrix is in standby mode!");
    EXPECT_FALSE(page.routeBusy());
    // The standby notice stays for 2500 ms, longer than the 1500 ms of the time-out notice.
    m.clock.advance(2499);
    EXPECT_TRUE(m.popups.notice.shown());
    m.clock.advance(1);
    EXPECT_FALSE(m.popups.notice.shown());
    m.clock.advance(20000);
    EXPECT_EQ(m.sentCount(), sent);
    EXPECT_FALSE(m.popups.notice.shown());
}

// The page checks group, command, byte 4 and output range before acting on a frame. Several cases
// carry output 2, the one that is waiting, so a skipped check would wrongly confirm the switch.
// Byte 4 counts from 0 with A5 5B in front, which makes it the third value given to frameOf.
TEST_P(RoutingOnBothLinks, FramesThePageMustIgnoreChangeNothing) {
    struct Case {
        const char* name;
        CommandFrame frame;
    };
    const Case cases[] = {
        {"RouteSetReply, byte 4 01", testing::frameOf({0x02, 0x03, 0x01, 0x00, 0x02})},
        {"RouteSetReply, byte 4 FF", testing::frameOf({0x02, 0x03, 0xFF, 0x00, 0x02})},
        {"RouteSetReply, output 0", testing::frameOf({0x02, 0x03, 0x00, 0x00, 0x00})},
        {"RouteSetReply, output 9", testing::frameOf({0x02, 0x03, 0x00, 0x00, 0x09})},
        {"RouteQueryReply, output 0", testing::frameOf({0x02, 0x01, 0x00, 0x00, 0x05})},
        {"RouteQueryReply, output 9", testing::frameOf({0x02, 0x01, 0x09, 0x00, 0x05})},
        {"route group, other command", testing::frameOf({0x02, 0x02, 0x00, 0x00, 0x02})},
        {"status group, route command bytes", testing::frameOf({0x01, 0x03, 0x00, 0x00, 0x02})},
        {"output connection reply", testing::frameOf({0x01, 0x05, 0x02, 0x00, 0x00})},
        {"EDID group", testing::frameOf({0x03, 0x01, 0x02, 0x00, 0x05})},
        {"half a standby notice", testing::frameOf({0x88, 0x00})},
        {"the other half", testing::frameOf({0x00, 0x88})},
    };
    // The switch stays outstanding through the whole loop, and the clock does not move, so a
    // change of stage or count can come only from the frame just fed.
    page.clickInput(2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.fromMatrix(c.frame);
        EXPECT_TRUE(page.routeBusy());
        EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Sent);
        EXPECT_EQ(m.checks(), (Checks{1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(m.displays(), (std::array<std::string, 8>{"1", "1", "1", "1", "1", "1", "1", "1"}));
        for (int k = 1; k <= 8; ++k) EXPECT_EQ(page.currentInput(k), 1);
        EXPECT_EQ(page.pendingInput(), 3);
        EXPECT_EQ(m.sentCount(), 1u);
        EXPECT_FALSE(m.popups.notice.shown());
        EXPECT_FALSE(m.popups.busy.shown());
    }
    // The switch still takes its own confirmation.
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(page.output(2).checkedInput, 3);
    EXPECT_FALSE(page.routeBusy());
}

INSTANTIATE_TEST_SUITE_P(Links, RoutingOnBothLinks, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         testing::linkName);

// Serial link with no refresh beforehand: outputs show a dash and have nothing checked until a
// test confirms a switch on them.
struct Routing : ::testing::Test {
    MatrixHarness m;
    MatrixPage& page = *m.page;

    // Takes the output first, as clickInput does, whereas routeSetHex takes the input first. The
    // page must be idle, or the click is refused and the reply confirms nothing.
    void confirm(int output, int input) {
        page.clickInput(output, input);
        m.fromMatrix(MatrixHarness::routeSetReply(output));
    }
};

TEST_F(Routing, ClicksWhileBusySendNothingAndKeepTheGrid) {
    confirm(3, 4);
    page.clickInput(3, 7);
    page.clickInput(5, 1);
    page.stepDown(3);
    page.stepUp(3);
    // The two frames are the one from confirm and the click on input 7. The other click and both
    // steps were refused, so 7 stays pending while 4 stays checked.
    EXPECT_EQ(m.sentCount(), 2u);
    EXPECT_EQ(page.output(3).checkedInput, 4);
    EXPECT_EQ(page.pendingInput(), 7);
}

TEST_F(Routing, StepButtonsWrapAround) {
    struct Case {
        int from;
        bool up;
        int sent;
    };
    // Inputs run from 1 to 8 as a ring: down from 1 sends 8, up from 8 sends 1, and 4 moves to 3
    // or 5.
    constexpr Case kCases[] = {{1, false, 8}, {8, true, 1}, {4, false, 3}, {4, true, 5}, {2, false, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << (c.up ? " up" : " down"));
        confirm(6, c.from);
        c.up ? page.stepUp(6) : page.stepDown(6);
        EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(c.sent, 6));
        m.fromMatrix(MatrixHarness::routeSetReply(6));
        EXPECT_EQ(page.output(6).checkedInput, c.sent);
    }
}

TEST_F(Routing, StepsCountFromTheLastConfirmedInputAfterATimeOut) {
    confirm(1, 5);
    page.clickInput(1, 2);
    // 3000 ms to the resend plus 5000 ms to the final time-out.
    m.clock.advance(8000);
    ASSERT_EQ(m.popups.notice.text(), "Time out!");
    page.stepUp(1);
    // The time-out clears the checked input but leaves the current input at the confirmed 5, so
    // the step sends 6. Counting from the unconfirmed 2 would have sent 3.
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(6, 1));
}

// The confirmation names output 5 while output 2's switch waits: nothing of output 5 waits for it.
TEST_F(Routing, AConfirmationForAnotherOutputIsUnexpected) {
    page.clickInput(2, 3);
    const CommandFrame other = MatrixHarness::routeSetReply(5);
    m.fromMatrix(other);
    EXPECT_EQ(m.unexpected.frames, std::vector<std::string>{toHex(other.view())});
    EXPECT_EQ(page.output(5).checkedInput, 0);
    EXPECT_EQ(page.output(5).display, "-");
    EXPECT_TRUE(page.routeBusy());
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Sent);
    // The resend still comes on time, so the stray confirmation did not stop the timer of output
    // 2.
    m.clock.advance(3000);
    EXPECT_EQ(m.lastSent(), kRouteSet3To2);
    EXPECT_TRUE(m.popups.busy.shown());
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(page.output(2).checkedInput, 3);
    EXPECT_FALSE(page.routeBusy());
}

// After "Time out!" the route stays unknown: a confirmation coming later is no answer of a step.
TEST_F(Routing, AConfirmationAfterTheFinalTimeOutChangesNothing) {
    page.clickInput(7, 2);
    m.clock.advance(8000);
    ASSERT_FALSE(page.routeBusy());
    // Clearing here leaves just what the late confirmation would add, because the time-out has
    // already sent its own notification.
    m.mainWindow.notifications.clear();
    const auto outcomes = m.outcomes().size();
    m.fromMatrix(MatrixHarness::routeSetReply(7));
    EXPECT_EQ(page.output(7).checkedInput, 0);
    EXPECT_EQ(page.output(7).display, "-");
    // The current input is 1 although nothing was read or confirmed. It gives the step buttons a
    // starting point and does not claim a known route, which is why the display shows a dash.
    EXPECT_EQ(page.currentInput(7), 1);
    EXPECT_EQ(m.unexpected.frames.size(), 1u);
    EXPECT_TRUE(m.mainWindow.notifications.empty());
    EXPECT_EQ(m.outcomes().size(), outcomes);
}

TEST_F(Routing, ClickingTheCheckedInputSendsAgainAndKeepsTheGroup) {
    confirm(8, 8);
    confirm(8, 8);
    // The page does not drop a click on the input that is already checked; the command goes out
    // again and is confirmed like another.
    EXPECT_EQ(m.sentCount(), 2u);
    EXPECT_EQ(page.output(8).checkedInput, 8);
}

TEST_F(Routing, CorruptedSerialConfirmationIsResentOnceAndThenConfirmed) {
    page.clickInput(2, 3);
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    // The resend goes at once, without waiting for the timer and without the busy popup that a
    // time-out resend shows.
    EXPECT_EQ(m.sentCount(), 2u);
    EXPECT_EQ(m.lastSent(), kRouteSet3To2);
    EXPECT_FALSE(m.popups.busy.shown());
    EXPECT_EQ(page.output(2).checkedInput, 0);
    EXPECT_TRUE(page.routeBusy());
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(page.output(2).checkedInput, 3);
    EXPECT_FALSE(page.routeBusy());
    // The next corrupted confirmation gets its own resend again.
    page.clickInput(2, 4);
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(4, 2));
    // Two clicks with one resend each. A resend mark left over from the first switch would have
    // ended the second one here.
    EXPECT_EQ(m.sentCount(), 4u);
}

// The exchange resends once, after its first wait or after a corrupted confirmation, whichever
// comes first: a corrupted confirmation of the resent command ends it as the last wait would.
TEST_F(Routing, ACorruptedConfirmationAfterTheTimeOutResendEndsTheSwitch) {
    page.clickInput(2, 3);
    m.clock.advance(3000);
    ASSERT_TRUE(m.popups.busy.shown());
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    // The time-out already used up the one resend, so there is no third frame.
    EXPECT_EQ(m.sentCount(), 2u);
    EXPECT_FALSE(m.popups.busy.shown());
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(page.output(2).display, "-");
    m.clock.advance(20000);
    EXPECT_EQ(m.sentCount(), 2u);
}

TEST_F(Routing, ResentAfterACorruptedConfirmationStillTimesOut) {
    page.clickInput(2, 3);
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Resent);
    // The resend starts the 5000 ms wait and replaces the click's 3000 ms wait. If that first
    // timer were still running, it would add a third frame at 3000 ms.
    m.clock.advance(4999);
    EXPECT_TRUE(page.routeBusy());
    m.clock.advance(1);
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(m.busyNotifications(), std::vector<int>{0});
    EXPECT_EQ(m.sentCount(), 2u);
}

TEST_F(Routing, SecondCorruptedConfirmationEndsLikeAFinalTimeOut) {
    page.selectOutput(0);
    page.clickOutputButton(4);  // clears idle flag 4 while outstanding
    ASSERT_FALSE(page.outputButtonIdle(4));
    // The button's sequence starts with output 1, so that is the output whose confirmation arrives
    // corrupted. Failing there ends the whole sequence: both frames belong to output 1, and the
    // idle flags are set again.
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(1));
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(1));
    EXPECT_EQ(m.sentCount(), 2u);
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.routeBusy());
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_EQ(m.busyNotifications(), std::vector<int>{0});
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(1)), Stage::Idle);
    EXPECT_EQ(page.output(1).checkedInput, 0);
    m.clock.advance(20000);
    EXPECT_EQ(m.sentCount(), 2u);
}

TEST_F(Routing, CorruptedConfirmationForAnOutputWithoutAnExchangeIsIgnored) {
    m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
    const auto sent = m.sentCount();
    // Nothing outstanding at all.
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(3));
    // An exchange for output 2 outstanding, the corrupted confirmation names output 5.
    page.clickInput(2, 4);
    // Brings output 2 to its resent stage, where a corrupted confirmation matched to the wrong
    // output would end the switch with "Time out!".
    m.clock.advance(3000);
    ASSERT_TRUE(m.popups.busy.shown());
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(5));
    EXPECT_EQ(m.sentCount(), sent + 2) << "the click and its own resend only";
    EXPECT_TRUE(m.popups.busy.shown());
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(5)), Stage::Idle);
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Resent);
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(m.checks(), (Checks{1, 4, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(page.routeBusy());
    m.clock.advance(20000);
    EXPECT_EQ(m.sentCount(), sent + 2);
    EXPECT_FALSE(m.popups.notice.shown()) << m.popups.notice.text();
}

TEST_F(Routing, StandbyForgetsTheResendOfACorruptedConfirmation) {
    m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
    page.clickInput(2, 3);
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    ASSERT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Resent);
    m.fromMatrix(MatrixHarness::standby());
    // Lets the standby notice run out, so that the later check for a hidden notice concerns the
    // new switch alone.
    m.clock.advance(2500);
    // The next switch gets its own resend for its first corrupted confirmation.
    page.clickInput(2, 6);
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(6, 2));
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Resent);
    EXPECT_FALSE(m.popups.notice.shown()) << m.popups.notice.text();
    EXPECT_TRUE(page.routeBusy());
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(page.output(2).checkedInput, 6);
}

TEST(RoutingOverTcp, CorruptedConfirmationIsAccepted) {
    MatrixHarness m(LinkMode::Tcp);
    m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
    m.page->clickInput(2, 3);
    const auto sent = m.sentCount();
    // The same frame that causes a resend over serial counts as a valid confirmation over TCP.
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    EXPECT_EQ(m.sentCount(), sent);
    EXPECT_EQ(m.page->output(2).checkedInput, 3);
    EXPECT_FALSE(m.page->routeBusy());
}

TEST(RoutingOverTcp, DataIsDroppedUntracedWhileTheLinkIsNotOwned) {
    MatrixHarness m(LinkMode::Tcp);
    // Clicking a page label gives up the socket, even for this page's own label. Sending still
    // works afterwards, but what arrives is thrown away before it reaches the trace.
    m.page->onPageLabelClicked(PageId::Matrix);
    ASSERT_FALSE(m.page->ownsTcpLink());
    m.page->clickInput(2, 3);
    EXPECT_EQ(m.lastSent(), kRouteSet3To2);
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(m.page->link().trace().received(), "");
    EXPECT_EQ(m.page->output(2).checkedInput, 0);
    EXPECT_TRUE(m.page->routeBusy());
    // The confirmation was dropped, so the switch runs through both waits, 3000 + 5000 ms.
    m.clock.advance(8000);
    EXPECT_EQ(m.popups.notice.text(), "Time out!");

    // Owned after the refresh starts; any page-label click gives it up again.
    m.page->takeOver();
    EXPECT_TRUE(m.page->ownsTcpLink());
    m.page->onPageLabelClicked(PageId::Edid);
    EXPECT_FALSE(m.page->ownsTcpLink());
    // Query 1 is outstanding, so this reply would be applied if the page still owned the link.
    m.fromMatrix(MatrixHarness::routeQueryReply(1, 4));
    EXPECT_EQ(m.page->output(1).checkedInput, 0);
}

// The socket a page switch opens for the page is the page's from its connect on: a click before the
// take-over step has its confirmation read, not resent.
TEST(RoutingOverTcp, TheSwitchsSocketIsOwnedOnceItConnects) {
    MatrixHarness m(LinkMode::Tcp, false);
    m.state.linkUp = true;
    m.page->onPageLabelClicked(PageId::Matrix);
    m.page->link().connectTcp(m.page.get());
    EXPECT_FALSE(m.page->ownsTcpLink());
    // A non-zero error code means that the connect failed. Ownership needs a successful connect,
    // so the page has to connect again.
    m.tcp.completeConnect(111);
    EXPECT_FALSE(m.page->ownsTcpLink()) << "refused";
    m.page->link().connectTcp(m.page.get());
    m.tcp.completeConnect();
    EXPECT_TRUE(m.page->ownsTcpLink());
    m.page->clickInput(2, 3);
    m.fromMatrix(MatrixHarness::routeSetReply(2));
    EXPECT_EQ(m.page->output(2).checkedInput, 3);
    EXPECT_FALSE(m.page->routeBusy());
    // Longer than both waits together: a confirmation that had been missed would show up as a
    // second frame.
    m.clock.advance(10000);
    EXPECT_EQ(m.wire(), std::vector<std::string>{kRouteSet3To2});
}

TEST_F(Routing, SerialConfirmationWhoseBytesWrapAroundConfirmsAtOnce) {
    page.clickInput(2, 3);
    // A reply whose byte sum overflows is still intact and must not be mistaken for a corrupted
    // one, which would cause a resend.
    m.fromMatrix(MatrixHarness::wrappedRouteSetReply(2));
    EXPECT_EQ(m.sentCount(), 1u) << "no resend";
    EXPECT_EQ(page.output(2).checkedInput, 3);
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(2)), Stage::Idle);
}

TEST(RoutingOverTcp, EveryFrameOfAReadIsDecodedAndTracedOnItsOwnLine) {
    MatrixHarness m(LinkMode::Tcp);
    m.page->takeOver();
    const CommandFrame reply = MatrixHarness::routeQueryReply(1, 6);
    const std::string hex = toHex(reply.view()) + " ";
    // A frame split over three reads is joined.
    m.tcp.receive(ByteView(reply.bytes()).first(2));
    m.tcp.receive(ByteView(reply.bytes()).subspan(2, 3));
    // Five bytes at three characters each, two digits and a space, make 15. The trace shows bytes
    // as they arrive, while the route waits for the complete frame.
    EXPECT_EQ(m.page->link().trace().received(), hex.substr(0, 15));
    EXPECT_EQ(m.page->output(1).checkedInput, 0);
    m.tcp.receive(ByteView(reply.bytes()).subspan(5));
    EXPECT_EQ(m.page->link().trace().received(), hex + "\r\n");
    EXPECT_EQ(m.page->output(1).checkedInput, 6);

    // Two replies in one read, behind stray bytes: both decoded, each on its own line.
    const Bytes two = joined({MatrixHarness::routeQueryReply(2, 7), MatrixHarness::routeQueryReply(3, 8)});
    // The 5B is the second byte of the frame start without its A5, so it must not be taken for the
    // beginning of a frame.
    Bytes read = {0x00, 0x5B};
    read.insert(read.end(), two.begin(), two.end());
    m.tcp.receive(read);
    // A frame of 13 bytes prints as 13 x 3 - 1 = 38 characters. Position 38 is the space between
    // the two frames, so the second one starts at 39. The stray bytes stay on the line of the
    // first frame.
    EXPECT_EQ(m.page->link().trace().received(),
              hex + "\r\n00 5B " + toHex(two).substr(0, 38) + " \r\n" + toHex(two).substr(39) + " \r\n");
    EXPECT_EQ(m.page->output(2).checkedInput, 7);
    EXPECT_EQ(m.page->output(3).checkedInput, 8);
}

TEST(RoutingOverTcp, AConfirmationAndANoticeInOneReadBothTakeEffect) {
    MatrixHarness m(LinkMode::Tcp);
    m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
    m.page->clickInput(2, 3);
    // The frames act in the order they were received: the confirmation completes the switch, and
    // then the notice is shown. The other way round, standby would have abandoned the switch
    // first.
    m.tcp.receive(joined({MatrixHarness::routeSetReply(2), MatrixHarness::standby()}));
    EXPECT_EQ(m.page->output(2).checkedInput, 3);
    EXPECT_EQ(m.popups.notice.visibleText(), "Matrix is in standby mode!");
    EXPECT_FALSE(m.page->routeBusy());
}

TEST(MatrixPageCreation, DisplaysADashChecksNothingAndOpensThePortOnlyOnAnOpenComLink) {
    struct Case {
        LinkMode mode;
        int comPort;
        bool comOpen;
        bool opens;
    };
    // COM3 is present; a port number left behind by a Disconnect or a failed Connect opens nothing.
    constexpr Case kCases[] = {{LinkMode::Serial, 3, true, true},
                               {LinkMode::Serial, 3, false, false},
                               {LinkMode::Serial, 5, true, false},
                               {LinkMode::Serial, 0, false, false},
                               {LinkMode::Tcp, 3, true, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "COM" << c.comPort << (c.comOpen ? " open" : " closed"));
        MatrixHarness m(c.mode, false);
        m.state.comPortNumber = c.comPort;
        m.state.comOpen = c.comOpen;
        // The page decides about the port when it is built, so it is built again after the state
        // has been set. The harness was created without a link, which keeps its first page from
        // adding to the open count.
        m.page = std::make_unique<MatrixPage>(m.services(), m.serial, *m.timers);
        EXPECT_EQ(m.serial.isOpen(), c.opens);
        // Counts attempts, not successes: COM5 is tried once and fails, without a notice.
        EXPECT_EQ(m.serial.openCalls, c.mode == LinkMode::Serial && c.comOpen ? 1 : 0);
        EXPECT_FALSE(m.popups.notice.shown());
        // Nothing read yet: a dash, not a route.
        EXPECT_EQ(m.displays(), (std::array<std::string, 8>{"-", "-", "-", "-", "-", "-", "-", "-"}));
        EXPECT_EQ(m.checks(), Checks{});
        EXPECT_TRUE(m.page->allSequencesIdle());
    }
}

TEST(MatrixPageTimers, IdsFollowTheOutputNumber) {
    using namespace matrix;
    // The values fit two timers per output k: 2k - 1 and 2k for a switch, 16 + 2k and 17 + 2k for
    // a refresh. Output 8 thus ends at 16 and at 33, and 17 and 34 belong to no timer.
    EXPECT_EQ(kRouteFirstTimeout(2), 3);
    EXPECT_EQ(kRouteFinalTimeout(2), 4);
    EXPECT_EQ(kRefreshFirstTimeout(1), 18);
    EXPECT_EQ(kRefreshFinalTimeout(8), 33);
    EXPECT_FALSE(timerRole(17).has_value());
    EXPECT_FALSE(timerRole(34).has_value());
}

// An exchange waiting for an answer when its link goes ends at once, whatever it is; the routes
// shown stay in view as stale until "Refresh" reads them again.
TEST_P(RoutingOnBothLinks, ALostLinkEndsTheExchangeAtOnceAndLeavesTheRoutesStale) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, which lets the table be
        // constexpr.
        void (*start)(MatrixPage&);
    };
    constexpr Case kCases[] = {
        {"click", [](MatrixPage& p) { p.clickInput(2, 3); }},
        {"resent click", [](MatrixPage& p) { p.clickInput(2, 3); }},
        {"refresh", [](MatrixPage& p) { p.clickRefresh(); }},
        {"preset", [](MatrixPage& p) { p.clickSet(); }},
        {"idle", [](MatrixPage&) {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MatrixHarness h(GetParam());
        // Output k is on input k, so the "5" expected on output 5 below can be told from its
        // neighbours' values.
        h.refreshWith({1, 2, 3, 4, 5, 6, 7, 8});
        h.mainWindow.notifications.clear();
        c.start(*h.page);
        // Brings up the busy popup and leaves the final timer running, so the loss has both to
        // clear.
        if (std::string(c.name) == "resent click") h.clock.advance(3000);
        const bool inFlight = h.page->routeBusy();
        EXPECT_EQ(inFlight, std::string(c.name) != "idle");
        if (GetParam() == LinkMode::Tcp)
            h.tcp.peerCloses();
        else
            h.page->linkLost(LinkLoss::Serial);  // as the main window passes a port failure on
        EXPECT_FALSE(h.page->routeBusy());
        EXPECT_FALSE(h.popups.busy.shown());
        EXPECT_TRUE(h.page->allSequencesIdle());
        EXPECT_EQ(h.page->output(2).pendingInput, 0);
        // The notice depends on whether an exchange was cut off. An idle page just marks its
        // routes as stale.
        if (inFlight) {
            EXPECT_EQ(h.popups.notice.visibleText(), GetParam() == LinkMode::Tcp
                                                         ? "The matrix closed the connection."
                                                         : "The serial port COM3 went away.");
            EXPECT_EQ(h.busyNotifications().back(), 0);
        } else {
            EXPECT_FALSE(h.popups.notice.shown());
        }
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(h.page->output(k).stale);
            EXPECT_EQ(h.page->exchanges().stage(matrix::kRouteExchange(k)), Stage::Idle);
            EXPECT_EQ(h.page->exchanges().stage(matrix::kRefreshExchange(k)), Stage::Idle);
        }
        // Adds the count of sends made on a down socket, so that an attempt after the loss is
        // noticed as well.
        const std::size_t sent = h.sentCount() + h.tcp.sendsWhileDown;
        h.clock.advance(1500);
        EXPECT_FALSE(h.popups.notice.shown());
        h.clock.advance(20000);
        EXPECT_FALSE(h.popups.notice.shown()) << "no late \"Time out!\"";
        EXPECT_EQ(h.sentCount() + h.tcp.sendsWhileDown, sent);
        EXPECT_EQ(h.page->output(5).display, "5") << "the last values stay in view";
        // The serial loss told twice (every page hears it) shows nothing more.
        h.popups.notice.close();
        if (GetParam() == LinkMode::Serial) h.page->linkLost(LinkLoss::Serial);
        EXPECT_FALSE(h.popups.notice.shown());
    }
}

TEST_P(RoutingOnBothLinks, RefreshRereadsEveryRouteAndClearsTheStaleMark) {
    // Told to the page directly, which marks the routes stale without closing the harness's own
    // link; TCP is then bound to the page again.
    page.linkLost(GetParam() == LinkMode::Tcp ? LinkLoss::Tcp : LinkLoss::Serial);
    ASSERT_TRUE(page.output(1).stale);
    if (GetParam() == LinkMode::Tcp) m.bindTcp(page);  // the link is back
    page.clickRefresh();
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(1));
    EXPECT_TRUE(page.routeBusy());
    page.clickRefresh();  // refused while it runs
    EXPECT_EQ(m.sentCount(), 1u);
    // The stale mark goes output by output as the replies come in, so a refresh that stops halfway
    // leaves the unread outputs marked. The check on k + 1 ends at 7 because there is no output 9.
    for (int k = 1; k <= 8; ++k) {
        m.fromMatrix(MatrixHarness::routeQueryReply(k, static_cast<std::uint8_t>(9 - k)));
        EXPECT_FALSE(page.output(k).stale);
        if (k < 8) {
            EXPECT_TRUE(page.output(k + 1).stale);
        }
    }
    EXPECT_EQ(m.checks(), (Checks{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(page.routeBusy());
}

TEST(MatrixRefreshButton, NeedsTheLink) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        MatrixHarness down(mode, false);
        down.page->clickRefresh();
        // The link is checked before the first query goes, so the page stays idle and has no timer
        // to wait for.
        EXPECT_EQ(down.sentCount(), 0u);
        EXPECT_FALSE(down.page->routeBusy());
        EXPECT_EQ(down.popups.notice.visibleText(),
                  mode == LinkMode::Tcp ? "Connect to Matrix failed!" : "Open COM failed!");
    }
}

}  // namespace
}  // namespace tessaroute
