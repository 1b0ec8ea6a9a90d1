/*
 * Drives the main window's logic on a virtual clock, with fake pages, ports, socket and popups. A
 * label click moves the selection, shows the page and prepares its link at once, and 150 ms later
 * the page's take-over step runs, which the tests step up to and past by single milliseconds.
 * Notifications from the pages feed the same logic: they lock the page buttons, close the COM link
 * and drive the configuration popup through its timed texts. The last tests use placeholder pages
 * to check the take-over step itself, including its wait for a TCP connect.
 */
#include <gtest/gtest.h>

#include "unit/shell/ShellFixture.h"

namespace tessaroute {
namespace {

using testing::FakePage;
using testing::ShellRig;
using L = MainWindowLogic;

constexpr PageId kAll[] = {PageId::General, PageId::Edid, PageId::Matrix, PageId::Firmware};

struct MainWindowLogicTest : ::testing::Test {
    ShellRig rig;
    // Creates every page once, as if the user had visited them all, and comes back to "General".
    void visitAll() {
        for (PageId id : kAll) rig.page(id);
    }
};

TEST_F(MainWindowLogicTest, OpensOnTheGeneralPage) {
    EXPECT_TRUE(rig.logic.selected(PageId::General));
    EXPECT_EQ(rig.host.shown, PageId::General);
    EXPECT_NE(rig.pages.created(PageId::General), nullptr);
    EXPECT_EQ(rig.pages.created(PageId::Matrix), nullptr);
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
}

// While a question is open, further close requests are refused without a new one. "No" clears the
// question and the next request asks again; "yes" allows the close and uses the question up, so a
// second "yes" counts for nothing. With the warning gone, closing needs no question.
TEST_F(MainWindowLogicTest, ClosingAsksFirstWhileAPageWarns) {
    EXPECT_TRUE(rig.logic.closeRequested());
    visitAll();
    rig.page(PageId::Firmware).warning = "careful";
    EXPECT_FALSE(rig.logic.closeRequested());
    EXPECT_EQ(rig.logic.closeQuestion(), "careful");
    EXPECT_FALSE(rig.logic.closeRequested()) << "asked once";
    EXPECT_FALSE(rig.logic.closeAnswered(false));
    EXPECT_EQ(rig.logic.closeQuestion(), "");
    EXPECT_FALSE(rig.logic.closeRequested());
    EXPECT_TRUE(rig.logic.closeAnswered(true));
    EXPECT_FALSE(rig.logic.closeAnswered(true)) << "no question open";
    rig.page(PageId::Firmware).warning.clear();
    EXPECT_TRUE(rig.logic.closeRequested());
}

TEST_F(MainWindowLogicTest, LabelClickMarksTheLabelAndHandsThePageOver) {
    struct Case {
        PageId page;
        int timer;
    };
    // Each page has its own take-over timer, and the numbers do not follow the order of kAll.
    const Case cases[] = {
        {PageId::Edid, 2}, {PageId::Firmware, 3}, {PageId::Matrix, 4}, {PageId::General, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        // A fresh rig for each case, so every click starts from the opening state and no earlier
        // timer is left running.
        ShellRig r;
        r.click(c.page);
        for (PageId id : kAll) EXPECT_EQ(r.logic.selected(id), id == c.page);
        EXPECT_EQ(r.state.activePage, c.page);
        EXPECT_EQ(r.host.shown, c.page);
        EXPECT_TRUE(r.logic.timers().isRunning(c.timer));
        r.clock.advance(149);
        EXPECT_EQ(r.page(c.page).takeOvers, 0);
        r.clock.advance(1);
        EXPECT_EQ(r.page(c.page).takeOvers, 1);
        EXPECT_FALSE(r.logic.timers().isRunning(c.timer));
        // The timer fires once; a repeating one would have raised the count by now.
        r.clock.advance(1000);
        EXPECT_EQ(r.page(c.page).takeOvers, 1);
    }
}

// The page is already selected, yet each click shows it again, tells it of the click and starts
// its take-over, so a user can retry the link by clicking the same label.
TEST_F(MainWindowLogicTest, ClickingTheSelectedLabelRunsTheSwitchAgain) {
    rig.state.comPortNumber = 3;
    FakePage& general = rig.page(PageId::General);
    rig.click(PageId::General);
    rig.clock.advance(150);
    rig.click(PageId::General);
    rig.clock.advance(150);
    EXPECT_EQ(general.takeOvers, 2);
    EXPECT_EQ(rig.host.shows, 3);  // the opening, then both switches
    EXPECT_EQ(general.labelClicks, (std::vector<PageId>{PageId::General, PageId::General}));
}

// Pages other than the target are told as well, each exactly once and with the page that was
// clicked, not their own id.
TEST_F(MainWindowLogicTest, EveryCreatedPageHearsOfTheClickBeforeTheSwitch) {
    visitAll();
    rig.click(PageId::Matrix);
    for (PageId id : kAll) EXPECT_EQ(rig.page(id).labelClicks, std::vector<PageId>{PageId::Matrix});
}

TEST_F(MainWindowLogicTest, ClicksAreIgnoredWhileAnyPageIsBusy) {
    visitAll();
    // Any page can block the switch, the shown one or a hidden one, so each takes its turn at
    // being busy.
    for (PageId busy : kAll) {
        SCOPED_TRACE(static_cast<int>(busy));
        rig.page(busy).isBusy = true;
        rig.click(PageId::Edid);
        // Well past the 150 ms of a take-over, which shows that the click was dropped and not put
        // off.
        rig.clock.advance(500);
        EXPECT_TRUE(rig.logic.selected(PageId::General));
        EXPECT_EQ(rig.state.activePage, PageId::General);
        // Still the one from the opening.
        EXPECT_EQ(rig.host.shows, 1);
        EXPECT_TRUE(rig.page(PageId::Edid).labelClicks.empty());
        EXPECT_EQ(rig.page(PageId::Edid).takeOvers, 0);
        rig.page(busy).isBusy = false;
    }
    rig.click(PageId::Edid);
    EXPECT_TRUE(rig.logic.selected(PageId::Edid));
}

TEST_F(MainWindowLogicTest, TcpWithoutConfirmedLinkShowsTheFailureAndKeepsTheSocket) {
    rig.state.mode = LinkMode::Tcp;
    rig.state.matrixAddress = "127.0.0.1";
    FakePage& general = rig.page(PageId::General);
    // Gives the General page the socket first. The record of connects is then cleared, so that any
    // entry found later must come from the click.
    general.link().connectTcp(&general);
    rig.tcp.connects.clear();

    rig.click(PageId::Matrix);
    EXPECT_EQ(rig.host.shown, PageId::Matrix);
    EXPECT_TRUE(rig.popups.notice.shown());
    EXPECT_EQ(rig.popups.notice.visibleText(), "Connect to Matrix failed!");
    EXPECT_TRUE(rig.tcp.connects.empty());
    EXPECT_EQ(rig.tcp.client(), &general);
    // The page is shown, but with no link to hand over none of the four take-over timers is
    // started.
    for (int timer : {1, 2, 3, 4}) EXPECT_FALSE(rig.logic.timers().isRunning(timer));

    // The notice closes itself after 1500 ms.
    rig.clock.advance(1499);
    EXPECT_TRUE(rig.popups.notice.shown());
    rig.clock.advance(1);
    EXPECT_FALSE(rig.popups.notice.shown());
    EXPECT_EQ(rig.page(PageId::Matrix).takeOvers, 0);
}

// The socket serves one page at a time, so a switch connects it anew with the target page as its
// client.
TEST_F(MainWindowLogicTest, TcpWithConfirmedLinkReconnectsForTheTargetPage) {
    rig.state.mode = LinkMode::Tcp;
    rig.state.linkUp = true;
    rig.state.socketConnected = true;
    rig.state.matrixAddress = "127.0.0.7";

    rig.click(PageId::Edid);
    FakePage& edid = rig.page(PageId::Edid);
    ASSERT_EQ(rig.tcp.connects.size(), 1u);
    EXPECT_EQ(rig.tcp.connects[0], (std::pair<std::string, std::uint16_t>{"127.0.0.7", 8000}));
    EXPECT_EQ(rig.tcp.client(), &edid);
    // The old connection is gone and the new one is not complete, but the matrix still counts as
    // reachable: socketConnected drops until completeConnect() while linkUp stays.
    EXPECT_FALSE(rig.state.socketConnected);
    EXPECT_TRUE(rig.state.linkUp);
    EXPECT_FALSE(rig.popups.notice.shown());

    rig.tcp.completeConnect();
    EXPECT_TRUE(rig.state.socketConnected);
    rig.clock.advance(150);
    EXPECT_EQ(edid.takeOvers, 1);
}

TEST_F(MainWindowLogicTest, SerialSwitchReleasesTheOtherPagesPorts) {
    rig.state.comPortNumber = 3;
    visitAll();
    // Every page holds its port open at this point, a state the switch has to bring down to one,
    // as the pages share a single COM port number.
    for (PageId id : kAll) ASSERT_TRUE(rig.page(id).link().bindSerial());

    rig.click(PageId::Matrix);
    for (PageId id : kAll) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(rig.page(id).serial.isOpen(), id == PageId::Matrix);
    }
}

TEST_F(MainWindowLogicTest, TcpSwitchLeavesSerialPortsAlone) {
    rig.state.comPortNumber = 3;
    ASSERT_TRUE(rig.page(PageId::General).link().bindSerial());
    // Changed after the port was bound, so an open serial port meets a switch made in TCP mode.
    rig.state.mode = LinkMode::Tcp;
    rig.state.linkUp = true;
    rig.click(PageId::Edid);
    EXPECT_TRUE(rig.page(PageId::General).serial.isOpen());
}

// The first take-over is due at 150 ms, but the second click comes at 100 ms and cancels it. Only
// the Matrix page's own runs, at 250 ms.
TEST_F(MainWindowLogicTest, OnlyTheLastChosenPageTakesTheLinkOver) {
    rig.click(PageId::Edid);
    rig.clock.advance(100);
    rig.click(PageId::Matrix);
    rig.clock.advance(1000);
    EXPECT_EQ(rig.page(PageId::Edid).takeOvers, 0);
    EXPECT_EQ(rig.page(PageId::Matrix).takeOvers, 1);
}

TEST_F(MainWindowLogicTest, PageBusyNotificationEnablesAndDisablesThePageButtons) {
    struct Case {
        bool before;
        int parameter;
        bool after;
    };
    // Only 1 and 0 have an effect: 1 disables the buttons and 0 enables them. With 2 they stay as
    // they were, whichever state that was.
    const Case cases[] = {{true, 1, false},  {false, 0, true}, {true, 0, true},
                          {false, 1, false}, {true, 2, true},  {false, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " " << c.parameter);
        // Brings the buttons into the starting state; the second call is the one under test.
        rig.logic.notify(Notification::PageBusy, c.before ? 0 : 1);
        rig.logic.notify(Notification::PageBusy, c.parameter);
        EXPECT_EQ(rig.logic.pageButtonsEnabled(), c.after);
    }
}

TEST_F(MainWindowLogicTest, SerialFailureClosesTheComLinkOnEveryPage) {
    rig.state.comPortNumber = 3;
    rig.state.comOpen = true;
    visitAll();
    for (PageId id : kAll) ASSERT_TRUE(rig.page(id).link().bindSerial());

    rig.logic.notify(Notification::Configure, L::kSerialFailure);
    for (PageId id : kAll) EXPECT_FALSE(rig.page(id).serial.isOpen());
    // The General page holds the COM controls and is asked once, however many pages had a port
    // open.
    EXPECT_EQ(rig.page(PageId::General).closeComs, 1);
}

TEST_F(MainWindowLogicTest, SerialFailureWithoutComControlsStillClosesTheLink) {
    rig.state.comPortNumber = 3;
    rig.state.comOpen = true;
    // With no page to run the COM disconnect, the logic has to close the ports and clear comOpen
    // itself.
    rig.logic.setGeneral(nullptr);
    ASSERT_TRUE(rig.page(PageId::General).link().bindSerial());
    rig.logic.notify(Notification::Configure, L::kSerialFailure);
    EXPECT_FALSE(rig.page(PageId::General).serial.isOpen());
    EXPECT_FALSE(rig.state.comOpen);
}

// Counted from the confirmation, the success text stays for 2000 ms, the search starts at 2500 ms,
// is given up at 7500 ms, and the popup closes at 8000 ms. The confirmation itself comes 700 ms
// after the sending, so that the waiting text has begun to animate and must be stopped.
TEST_F(MainWindowLogicTest, ConfigurationFlowAnnouncesAndRunsTheFollowUpSearch) {
    ConfigurePopup& popup = rig.logic.configurePopup();
    FakePage& general = rig.page(PageId::General);

    rig.logic.notify(Notification::Configure, L::kConfigurationSent);
    EXPECT_TRUE(popup.shown());
    EXPECT_EQ(popup.text(), "Configuring . . .");

    rig.clock.advance(700);
    rig.logic.notify(Notification::MatrixAnswered, L::kConfigurationConfirmed);
    EXPECT_EQ(popup.text(), "Matrix configuration completed successfully!");
    // The notice receives the same texts as the popup but is not opened by them.
    EXPECT_EQ(rig.popups.notice.text(), "Matrix configuration completed successfully!");
    EXPECT_FALSE(rig.popups.notice.shown());

    rig.clock.advance(1999);
    EXPECT_EQ(popup.text(), "Matrix configuration completed successfully!");  // the animation stopped
    rig.clock.advance(1);
    EXPECT_EQ(popup.text(), "Searching Matrix IP . . .");
    EXPECT_EQ(rig.popups.notice.text(), "Searching Matrix IP . . .");
    EXPECT_EQ(general.searches, 0);

    rig.clock.advance(500);
    EXPECT_EQ(general.searches, 1);

    rig.clock.advance(5000);
    EXPECT_EQ(popup.text(), "Search Matrix IP failed!");
    EXPECT_EQ(rig.popups.notice.text(), "Search Matrix IP failed!");
    EXPECT_TRUE(popup.shown());
    rig.clock.advance(500);
    EXPECT_FALSE(popup.shown());

    // The popup's own 10 s limit ended with its window.
    rig.clock.advance(20000);
    EXPECT_FALSE(popup.shown());
    EXPECT_EQ(general.searches, 1);
}

TEST_F(MainWindowLogicTest, AMatrixAnsweringTheSearchClosesThePopup) {
    ConfigurePopup& popup = rig.logic.configurePopup();
    rig.logic.notify(Notification::Configure, L::kConfigurationSent);
    rig.logic.notify(Notification::MatrixAnswered, L::kConfigurationConfirmed);
    // The search starts at 2500 ms and has run for 1200 ms of its 5000 ms limit when the answer
    // comes.
    rig.clock.advance(2500 + 1200);
    EXPECT_EQ(rig.page(PageId::General).searches, 1);
    rig.logic.notify(Notification::MatrixAnswered, L::kMatrixFound);
    EXPECT_FALSE(popup.shown());
    EXPECT_FALSE(rig.logic.timers().isRunning(L::kSearchLimitTimer));
    // Long enough for the search limit to have run out, had the answer not stopped it.
    rig.clock.advance(10000);
    EXPECT_FALSE(popup.shown());
    EXPECT_NE(rig.popups.notice.text(), "Search Matrix IP failed!");
}

// Nothing announced a configuration here, so the popup is closed when the confirmation arrives.
// The search follows on the same schedule, but the popup must not open for it.
TEST_F(MainWindowLogicTest, ConfirmationAfterThePopupClosedStillStartsTheSearch) {
    rig.logic.notify(Notification::MatrixAnswered, L::kConfigurationConfirmed);
    EXPECT_FALSE(rig.logic.configurePopup().shown());
    rig.clock.advance(2500);
    EXPECT_EQ(rig.page(PageId::General).searches, 1);
    EXPECT_FALSE(rig.logic.configurePopup().shown());
}

TEST_F(MainWindowLogicTest, AnUnconfirmedConfigurationAfterASuccessfulOneReportsFailure) {
    ConfigurePopup& popup = rig.logic.configurePopup();
    rig.logic.notify(Notification::Configure, L::kConfigurationSent);
    rig.logic.notify(Notification::MatrixAnswered, L::kConfigurationConfirmed);
    // Runs the whole successful flow to its end: the wait before the search, the search limit and
    // the closing delay.
    rig.clock.advance(2500 + 5000 + 500);
    ASSERT_FALSE(popup.shown());

    rig.logic.notify(Notification::Configure, L::kConfigurationSent);
    // No confirmation this time, so the popup's own 10 s limit decides. A success remembered from
    // the first round would keep the failure from being reported.
    rig.clock.advance(10000);
    EXPECT_EQ(popup.text(), "configure failed!");
    rig.clock.advance(2000);
    EXPECT_FALSE(popup.shown());
}

// Both clicks fail for want of a TCP link. The notice from the first, at 0 ms, would close at 1500
// ms; the second, at 1000 ms, moves that to 2500 ms.
TEST_F(MainWindowLogicTest, ASecondNoticeRestartsTheCloseTimerAndKeepsTheVisibleText) {
    rig.state.mode = LinkMode::Tcp;
    rig.click(PageId::Edid);
    rig.clock.advance(1000);
    rig.popups.notice.show("Time out!");  // something else reports while the first is open
    rig.click(PageId::Matrix);
    EXPECT_EQ(rig.popups.notice.visibleText(), "Connect to Matrix failed!");
    EXPECT_EQ(rig.popups.notice.text(), "Connect to Matrix failed!");
    rig.clock.advance(1000);
    EXPECT_TRUE(rig.popups.notice.shown());  // the first timer would have closed it here
    rig.clock.advance(500);
    EXPECT_FALSE(rig.popups.notice.shown());
}

// The take-over step of a page that has nothing of its own to do on entry.
struct PlaceholderTakeOverTest : ::testing::Test {
    // With true the rig fills its page set with PlaceholderPage objects instead of the fakes, so
    // the real take-over step runs.
    ShellRig rig{true};
};

TEST_F(PlaceholderTakeOverTest, SerialWithTheComLinkClosedReportsOpenComFailed) {
    rig.click(PageId::Edid);
    rig.clock.advance(149);
    EXPECT_FALSE(rig.popups.notice.shown());
    rig.clock.advance(1);
    EXPECT_TRUE(rig.popups.notice.shown());
    EXPECT_EQ(rig.popups.notice.visibleText(), "Open COM failed!");
    rig.clock.advance(1500);
    EXPECT_FALSE(rig.popups.notice.shown());
}

// A page entered after its link went by itself says what happened to it rather than that an open
// or connect failed, which nothing tried; on the other link the usual notice stays.
TEST(PlaceholderTakeOver, AfterALossThePageNamesTheLoss) {
    struct Case {
        const char* what;
        LinkMode mode;
        std::optional<LinkMode> lost;
        const char* notice;
    };
    // The loss is named only when the link that was lost is also the one now chosen. In every
    // other row the notice speaks of the chosen link.
    const Case cases[] = {
        {"serial lost", LinkMode::Serial, LinkMode::Serial, "The serial port COM3 went away."},
        {"TCP lost", LinkMode::Tcp, LinkMode::Tcp, "The matrix closed the connection."},
        {"serial lost, TCP chosen", LinkMode::Tcp, LinkMode::Serial, "Connect to Matrix failed!"},
        {"TCP lost, serial chosen", LinkMode::Serial, LinkMode::Tcp, "Open COM failed!"},
        {"nothing lost", LinkMode::Serial, std::nullopt, "Open COM failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellRig r{true};
        r.state.mode = c.mode;
        r.state.comPortNumber = 3;
        r.state.lostByItself = c.lost;
        r.click(PageId::Edid);
        r.clock.advance(MainWindowLogic::kTakeOverDelayMs);
        EXPECT_EQ(r.popups.notice.visibleText(), c.notice);
    }
}

TEST_F(PlaceholderTakeOverTest, SerialBindsThePagePortOnTheComPortNumber) {
    struct Case {
        bool comOpen;
        int port;
        bool bound;
    };
    // Binding needs both the COM link open and a port that can be opened: COM5 fails although the
    // link is open, and COM3 is not bound while it is closed.
    const Case cases[] = {{true, 3, true}, {true, 5, false}, {false, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.comOpen << " COM" << c.port);
        ShellRig r{true};
        r.state.comOpen = c.comOpen;
        r.state.comPortNumber = c.port;
        r.click(PageId::Matrix);
        r.clock.advance(150);
        EXPECT_EQ(r.serialOf(PageId::Matrix).isOpen(), c.bound);
        EXPECT_EQ(r.popups.notice.shown(), !c.bound);
        if (!c.bound) {
            EXPECT_EQ(r.popups.notice.visibleText(), "Open COM failed!");
        }
    }
}

// The chosen page can be used from the click on its label on: its port opens then, on every visit.
// The take-over step opens it afresh, unless something went out on it since the click, whose
// answer the reopen would throw away.
TEST_F(PlaceholderTakeOverTest, SerialOpensThePortAtTheSwitchAndReopensItOnlyWhenUnused) {
    rig.state.comOpen = true;
    rig.state.comPortNumber = 3;
    // The unused round is repeated after the used one, to show that a frame sent on an earlier
    // visit does not stop a later visit from reopening the port.
    for (const bool used : {false, true, false}) {
        SCOPED_TRACE(used ? "used before the take-over" : "unused");
        // Leaves the Matrix page and lets the General page's take-over finish, so each round
        // begins with the Matrix port released.
        rig.click(PageId::General);
        rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
        testing::FakeSerialPort& port = rig.serialOf(PageId::Matrix);
        // The port object lives through all rounds and its count goes on, so each round compares
        // with the count at its own start.
        const int opens = port.openCalls;
        rig.click(PageId::Matrix);
        EXPECT_TRUE(port.isOpen());
        EXPECT_EQ(port.openCalls, opens + 1);
        if (used) rig.pages.ensure(PageId::Matrix).link().send(CommandFrame::build({0x02, 0x01, 0x01}));
        rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
        EXPECT_TRUE(port.isOpen());
        // One opening at the click, and a second at the take-over only if nothing was sent: opens
        // + 2 when unused, opens + 1 when used.
        EXPECT_EQ(port.openCalls, opens + (used ? 1 : 2));
        EXPECT_FALSE(rig.popups.notice.shown());
    }
}

// The switch's connect may complete long after the 150 ms of the take-over on a routed network:
// the take-over waits for it up to 3 s.
TEST_F(PlaceholderTakeOverTest, TcpWaitsForTheSwitchsConnectUpToThreeSeconds) {
    struct Case {
        const char* name;
        int outcomeAfterMs;  // after the take-over step; -1: none
        int error;
        bool takesOver;
    };
    constexpr Case kCases[] = {{"connected before the step", -2, 0, true},
                               {"connected 2 s after the step", 2000, 0, true},
                               {"connected just before the limit", 2999, 0, true},
                               {"refused", 300, 111, false},
                               {"no answer", -1, 0, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ShellRig r{true};
        r.state.mode = LinkMode::Tcp;
        r.state.linkUp = true;
        r.click(PageId::Firmware);
        auto& page = r.pages.get<PlaceholderPage>(PageId::Firmware);
        // The value -2 marks the case where the connect completes between the click and the
        // take-over step, so the step has nothing to wait for.
        if (c.outcomeAfterMs == -2) r.tcp.completeConnect();
        r.clock.advance(MainWindowLogic::kTakeOverDelayMs);
        // The step has run once in every case. What differs is whether it could finish or had to
        // start waiting.
        EXPECT_EQ(page.takeOvers(), 1);
        // Read after the step, so that a disconnect made by the switch itself is not counted.
        const int disconnects = r.tcp.disconnects;
        if (c.outcomeAfterMs >= 0) {
            r.clock.advance(c.outcomeAfterMs);
            EXPECT_FALSE(r.popups.notice.shown()) << "still waiting";
            r.tcp.completeConnect(c.error);
        } else if (c.outcomeAfterMs == -1) {
            // One millisecond before the limit the page must still be waiting. The next one ends
            // the wait with the failure notice.
            r.clock.advance(ConnectWait::kLimitMs - 1);
            EXPECT_FALSE(r.popups.notice.shown()) << "still waiting";
            r.clock.advance(1);
        }
        EXPECT_EQ(r.popups.notice.shown(), !c.takesOver);
        if (c.takesOver) {
            EXPECT_TRUE(r.state.socketConnected);
            // A connect that completes during the wait calls the step again, which makes two. One
            // that came before needs no second run.
            EXPECT_EQ(page.takeOvers(), c.outcomeAfterMs == -2 ? 1 : 2)
                << "the step runs again on the connect";
            EXPECT_EQ(r.tcp.disconnects, disconnects);
        } else {
            EXPECT_EQ(r.popups.notice.visibleText(), "Connect to Matrix failed!");
            EXPECT_EQ(r.tcp.disconnects, disconnects + 1) << "the socket is closed with the failure";
            // A connect completing after the page gave up must not revive the link, since the
            // socket is already closed.
            r.tcp.completeConnect();
            EXPECT_FALSE(r.state.socketConnected);
        }
        // Far past every limit, to show that no timer of the wait is left to run the step again.
        r.clock.advance(10000);
        EXPECT_EQ(page.takeOvers(), c.takesOver && c.outcomeAfterMs != -2 ? 2 : 1);
    }
}

// The Firmware page starts waiting at 150 ms and would give up at 3150 ms. The switch to another
// page at 1150 ms takes the socket away, so the old wait must neither report that limit nor take
// the new connect for its own, and the Firmware page's count stays at one.
TEST_F(PlaceholderTakeOverTest, AWaitLeftBehindByAnotherSwitchReportsNothing) {
    rig.state.mode = LinkMode::Tcp;
    rig.state.linkUp = true;
    rig.click(PageId::Firmware);
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    rig.clock.advance(1000);
    rig.click(PageId::Edid);  // the socket goes to the "EDID" page
    rig.tcp.completeConnect();
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    rig.clock.advance(10000);
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    EXPECT_TRUE(rig.state.socketConnected);
    EXPECT_EQ(rig.pages.get<PlaceholderPage>(PageId::Firmware).takeOvers(), 1);
}

TEST_F(PlaceholderTakeOverTest, TcpWithoutAConnectUnderWayReportsAtOnce) {
    rig.state.mode = LinkMode::Tcp;
    // Called directly, without a label click, so no connect was started. There is nothing to wait
    // for, and the notice is up before the clock moves at all.
    rig.pages.ensure(PageId::Firmware).takeOver();
    EXPECT_EQ(rig.popups.notice.visibleText(), "Connect to Matrix failed!");
}

}  // namespace
}  // namespace tessaroute
