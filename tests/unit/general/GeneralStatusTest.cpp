/*
 * Exercises the status chain of the General page: a click on "Status" asks for device type, size
 * and version and then for sixteen ports, each reply setting off the next query. Tests feed
 * replies in through a fake serial port or socket and move a fake clock, so silence, resends and
 * time-outs fall on exact milliseconds. A scripted matrix answers what was sent, except for ports
 * a test marks silent, which park the chain at a chosen step. The chain can end by completion,
 * time-out, standby or a lost link, and the busy popup has to close in each case.
 */
#include "GeneralPageFixture.h"

namespace tessaroute::testing {
namespace {

// Inputs and outputs alternate, so a silent port leaves the ports listed after it unread.
const std::vector<std::string> kChainOrder = {"IN1", "OUTA", "IN2", "OUTB", "IN3", "OUTC", "IN4", "OUTD",
                                              "IN5", "OUTE", "IN6", "OUTF", "IN7", "OUTG", "IN8", "OUTH"};

// Picks the port queries out of the sent frames and passes over device and switch reads. Byte 3
// tells input (0x04) from output (0x05) and byte 4 is the port counted from 1, so 01 05 02 gives
// 'A' + 2 - 1, OUTB. Needs frames of at least five bytes.
std::vector<std::string> portQueriesIn(const std::vector<Bytes>& frames) {
    std::vector<std::string> out;
    for (const Bytes& f : frames) {
        if (f[2] != 0x01 || (f[3] != 0x04 && f[3] != 0x05)) continue;
        out.push_back(f[3] == 0x04 ? "IN" + std::to_string(f[4]) : std::string("OUT") + char('A' + f[4] - 1));
    }
    return out;
}

// The reads sent on opening are answered first, so the queries checked afterwards belong to the
// chain. It sends nothing until 200 ms have passed; one call then answers the first query and
// those that its replies set off, up to OUTH.
TEST_F(GeneralPageTest, StatusFillsTheSixteenLinesInChainOrderAndClosesTheBusyPopup) {
    openCom();
    page->statusClicked();
    EXPECT_TRUE(popups.busy.shown());
    EXPECT_EQ(popups.busy.visibleText(), "Getting status . . .");
    answerSerial();  // the switch-state reads
    EXPECT_TRUE(portQueriesIn(serial.written).empty()) << "the first query waits 200 ms";

    clock.advance(200);
    EXPECT_EQ(toHex(serial.written.back()), hexOf({0x01, 0x01, 0x00})) << "from the first step";
    answerSerial();

    EXPECT_EQ(page->deviceText(), "HDBT MATRIX 8X8");
    EXPECT_EQ(page->versionText(), "1.2");
    EXPECT_EQ(portQueriesIn(serial.written), kChainOrder);
    for (const auto& l : page->portLines()) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.text, "HDMI " + l.name + ": Connect");
        EXPECT_TRUE(l.connected);
    }
    EXPECT_FALSE(popups.busy.shown());
    EXPECT_TRUE(notified(Notification::PageBusy, 0));
    // Nothing keeps running: no resend, no animation, no notice.
    const auto written = serial.written.size();
    const auto dots = popups.busy.dotCounter();
    // 20 s is well past the resend at 5 s and the time-out at 10 s, so a timer left running would
    // show.
    clock.advance(20000);
    EXPECT_EQ(serial.written.size(), written);
    EXPECT_EQ(popups.busy.dotCounter(), dots);
    EXPECT_FALSE(popups.notice.shown());
}

// Pins the bytes on the wire: lead-in A5 5B, group, command, port, seven zeros and a checksum that
// brings the 8-bit sum to 0. For IN1, A5 + 5B is 0x100, 01 + 04 + 01 is 0x06, and FA completes
// 0x200.
TEST_F(GeneralPageTest, FrameTextsOfTheChain) {
    openCom();
    page->statusClicked();
    clock.advance(200);
    answerSerial();
    std::vector<std::string> expected;
    for (const Bytes& f : serial.written)
        if (f[3] == 0x04 || f[3] == 0x05) expected.push_back(toHex(f));
    ASSERT_EQ(expected.size(), 16u);
    EXPECT_EQ(expected[0], "A5 5B 01 04 01 00 00 00 00 00 00 00 FA");
    EXPECT_EQ(expected[1], "A5 5B 01 05 01 00 00 00 00 00 00 00 F9");
    EXPECT_EQ(expected[15], "A5 5B 01 05 08 00 00 00 00 00 00 00 F2");
}

// IN5 does not answer, so the chain parks there after OUTD. Counted from its first query, the one
// resend comes at 5000 ms and the time-out at 10000 ms; steps of 4999 and 1 pin each to the
// millisecond. Lines read before the silence keep their text, while OUTE stays empty because its
// query follows IN5's reply.
TEST_F(GeneralPageTest, SilentPortGetsOneResendAndTimesOutTenSecondsAfterTheFirstQuery) {
    matrix.silent = {{0x04, 5}};
    openCom();
    page->statusClicked();
    clock.advance(200);
    answerSerial();
    const std::string in5 = hexOf({0x01, 0x04, 0x05});
    auto in5Queries = [&] {
        int n = 0;
        for (const Bytes& f : serial.written) n += toHex(f) == in5;
        return n;
    };
    ASSERT_EQ(in5Queries(), 1);
    clock.advance(4999);
    EXPECT_EQ(in5Queries(), 1);
    clock.advance(1);
    EXPECT_EQ(in5Queries(), 2);
    clock.advance(4999);
    EXPECT_FALSE(popups.notice.shown());
    EXPECT_TRUE(popups.busy.shown());
    clock.advance(1);
    EXPECT_TRUE(popups.notice.shown());
    EXPECT_EQ(popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(popups.busy.shown());
    EXPECT_TRUE(notified(Notification::PageBusy, 0));

    const auto texts = lineTexts();
    for (const char* name : {"IN1", "OUTA", "IN2", "OUTB", "IN3", "OUTC", "IN4", "OUTD"})
        EXPECT_EQ(line(name).text, std::string("HDMI ") + name + ": Connect") << name;
    EXPECT_EQ(line("IN5").text, "");
    EXPECT_EQ(line("OUTE").text, "");

    clock.advance(999);
    EXPECT_TRUE(popups.notice.shown());
    clock.advance(1);
    EXPECT_FALSE(popups.notice.shown());
    EXPECT_EQ(in5Queries(), 2) << "nothing is retried after the time-out";
    EXPECT_EQ(lineTexts(), texts);
}

// Of the values tried, 0xFF in byte 6 alone means disconnected. It comes last so that the lines,
// which read "Connect" from the earlier rows, have to change.
TEST_F(GeneralPageTest, ByteSixDecidesConnected) {
    struct Case {
        std::uint8_t value;
        bool connected;
    };
    for (const Case c : {Case{0x00, true}, Case{0x01, true}, Case{0x02, true}, Case{0xFF, false}}) {
        SCOPED_TRACE(int(c.value));
        matrix.valueByte[0x04] = matrix.valueByte[0x05] = c.value;
        if (!state.comOpen) openCom();
        page->statusClicked();
        clock.advance(200);
        answerSerial();
        const char* word = c.connected ? "Connect" : "Disconnect";
        EXPECT_EQ(line("IN1").text, std::string("HDMI IN1: ") + word);
        EXPECT_EQ(line("OUTH").text, std::string("HDMI OUTH: ") + word);
        EXPECT_EQ(line("OUTH").connected, c.connected);
        EXPECT_EQ(line("IN4").connected, c.connected);
    }
}

struct ChecksumCase {
    const char* name;
    CommandFrame reply;
    const char* text;  // of line IN1; empty when the reply is ignored
    friend void PrintTo(const ChecksumCase& c, std::ostream* os) { *os << toHex(c.reply.view()); }
};

struct SerialChecksum : GeneralPageTest, ::testing::WithParamInterface<ChecksumCase> {};

// IN1 is kept silent so that the chain waits there for the hand-made reply. A good one fills the
// line and sends OUTA's query at once; a corrupted one changes neither line nor chain, and the
// wait for the resend runs on.
TEST_P(SerialChecksum, RepliesNeedAnEightBitSumOfZero) {
    const ChecksumCase& c = GetParam();
    matrix.silent = {{0x04, 1}};
    openCom();
    page->statusClicked();
    clock.advance(200);
    answerSerial();  // device, size and version
    serial.written.clear();
    serial.receive(c.reply);
    EXPECT_EQ(line("IN1").text, c.text);
    if (*c.text) {
        EXPECT_EQ(serial.writtenHex(), std::vector<std::string>{hexOf({0x01, 0x05, 0x01})});
        return;
    }
    EXPECT_TRUE(serial.written.empty());
    clock.advance(5000);  // the resend still comes, and a sound reply then counts
    EXPECT_EQ(serial.writtenHex(), std::vector<std::string>{hexOf({0x01, 0x04, 0x01})});
    serial.receive(frameOf({0x01, 0x04, 0x01, 0x00, 0x00}));
    EXPECT_EQ(line("IN1").text, "HDMI IN1: Connect");
    EXPECT_EQ(serial.writtenHex().back(), hexOf({0x01, 0x05, 0x01}));
}

// In Byte6Is7F the lead-in adds 0x100, 01 + 04 + 01 + 7F is 0x85 and the checksum is 0x7B: 0x200
// in total, whose low byte is 0. Taken as signed bytes the same frame gives 0 + 133 + 123 = 256,
// so a check for a plain signed sum of 0 would throw a good reply away. The last argument makes
// each name a test suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Replies, SerialChecksum,
    ::testing::Values(
        // Genuine: their bytes wrap around to a sum of 0, so their signed-byte sum is 256 or -256.
        ChecksumCase{"Byte6Is7F", frameOf({0x01, 0x04, 0x01, 0x00, 0x7F}), "HDMI IN1: Connect"},
        ChecksumCase{"LargeUnreadBytes", frameOf({0x01, 0x04, 0x01, 0x7F, 0x7F, 0x7F}), "HDMI IN1: Connect"},
        ChecksumCase{"Bytes80", frameOf({0x01, 0x04, 0x01, 0x80, 0xFF, 0x80}), "HDMI IN1: Disconnect"},
        // Corrupted on the way.
        ChecksumCase{"ChecksumOffByOne", withBadChecksum(frameOf({0x01, 0x04, 0x01, 0x00, 0x00})), ""},
        ChecksumCase{"ChecksumOff80", withBadChecksum(frameOf({0x01, 0x04, 0x01, 0x00, 0xFF}), 0x80), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Same bytes as LargeUnreadBytes in the serial suite. Byte 6 is 0x7F, not 0xFF, hence "Connect".
TEST_F(GeneralPageTest, TcpRepliesHaveNoChecksumTest) {
    connectTcp();
    startTcpStatusUpToIn1();
    tcp.receive(frameOf({0x01, 0x04, 0x01, 0x7F, 0x7F, 0x7F}));
    EXPECT_EQ(line("IN1").text, "HDMI IN1: Connect");
}

// On serial, a device type reply that comes by itself counts as step one, and the chain runs on
// from the size query. Type 2 gives the name, the size reply adds "8X8", and the version reply
// supplies 1 in byte 4 and 2 in byte 6, shown as "1.2".
TEST_F(GeneralPageTest, DeviceTypeReplyOnItsOwnStartsTheChainAtStepTwoOnSerialOnly) {
    openCom();
    ignoreSentSoFar();
    serial.receive(frameOf({0x01, 0x01, 0x02}));
    EXPECT_EQ(page->deviceText(), "HDBT MATRIX");
    EXPECT_EQ(toHex(serial.written.back()), hexOf({0x01, 0x02, 0x00}));
    serial.receive(frameOf({0x01, 0x02, 0x08, 0x00, 0x08}));
    EXPECT_EQ(page->deviceText(), "HDBT MATRIX 8X8");
    EXPECT_EQ(toHex(serial.written.back()), hexOf({0x01, 0x03, 0x00}));
    serial.receive(frameOf({0x01, 0x03, 0x01, 0x00, 0x02}));
    EXPECT_EQ(page->versionText(), "1.2");
    EXPECT_EQ(toHex(serial.written.back()), hexOf({0x01, 0x04, 0x01}));
    answerSerial();
    EXPECT_EQ(line("OUTH").text, "HDMI OUTH: Connect");
}

// Type 1 would have changed the name to "HDMI MATRIX", and a started chain would have sent the
// size query; neither happens here.
TEST_F(GeneralPageTest, DeviceTypeReplyOverTcpIsIgnored) {
    connectTcp();
    const auto sent = tcp.sent.size();
    tcp.receive(frameOf({0x01, 0x01, 0x01}));
    EXPECT_EQ(page->deviceText(), "HDBT MATRIX 8X8") << "as the read after connecting left it";
    EXPECT_EQ(tcp.sent.size(), sent);
}

TEST_F(GeneralPageTest, UnknownDeviceTypeKeepsTheStoredType) {
    openCom();
    serial.receive(frameOf({0x01, 0x01, 0x01}));
    EXPECT_EQ(page->deviceText(), "HDMI MATRIX");
    serial.receive(frameOf({0x01, 0x01, 0x09}));
    EXPECT_EQ(page->deviceText(), "HDMI MATRIX");
}

// 88 88 is the matrix's standby message. It ends the chain in the middle of a wait and puts up a
// notice for 2500 ms. The 20 s afterwards span both the resend and the time-out that the
// unanswered query would otherwise have brought.
TEST_F(GeneralPageTest, StandbyDuringAQueryStopsItAndShowsTheNotice) {
    openCom();
    page->statusClicked();
    clock.advance(200);
    ASSERT_TRUE(popups.busy.shown());
    serial.receive(frameOf({0x88, 0x88}));
    EXPECT_FALSE(popups.busy.shown());
    EXPECT_EQ(popups.notice.visibleText(), "Matrix is in standby mode!");
    const auto written = serial.written.size();
    clock.advance(2499);
    EXPECT_TRUE(popups.notice.shown());
    clock.advance(1);
    EXPECT_FALSE(popups.notice.shown());
    clock.advance(20000);
    EXPECT_EQ(serial.written.size(), written) << "no resend after standby";
    EXPECT_FALSE(popups.notice.shown()) << "no time-out after standby";
}

// Standby arrives at 100 ms, halfway through the wait before the first query. If that wait
// survived, the chain would still start at 200 ms.
TEST_F(GeneralPageTest, StandbyInTheFirst200MsOfASerialStatusEndsItBeforeItsFirstQuery) {
    openCom();
    page->statusClicked();
    answerSerial();
    clock.advance(100);
    serial.receive(frameOf({0x88, 0x88}));
    EXPECT_EQ(popups.notice.visibleText(), "Matrix is in standby mode!");
    clock.advance(20000);
    EXPECT_TRUE(portQueriesIn(serial.written).empty()) << "timer 91 stopped with the others";
    EXPECT_FALSE(popups.busy.shown());
    EXPECT_FALSE(popups.notice.shown()) << "no time-out after standby";
}

TEST_F(GeneralPageTest, StandbyReplacesAnOpenNotice) {
    connectTcp();
    popups.notice.show("Time out!");
    tcp.receive(frameOf({0x88, 0x88}));
    EXPECT_EQ(popups.notice.visibleText(), "Matrix is in standby mode!");
}

// OUTH is the last port of the chain. Keeping it silent holds the chain one reply short of its
// end, so that "Please wait..." can be put up before that reply comes.
TEST_F(GeneralPageTest, EndOfTheChainWhilePleaseWaitIsUpClosesTheNoticeAndTheBusyPopup) {
    matrix.silent = {{0x05, 8}};
    openCom();
    page->statusClicked();
    clock.advance(200);
    answerSerial();
    popups.notice.show(NoticeState::kPleaseWait);
    serial.receive(frameOf({0x01, 0x05, 0x08, 0x00, 0x00}));
    EXPECT_FALSE(popups.notice.shown());
    EXPECT_FALSE(popups.busy.shown());
    const auto dots = popups.busy.dotCounter();
    clock.advance(2000);
    EXPECT_EQ(popups.busy.dotCounter(), dots) << "the animation stopped";
}

// The notice is up when the time-out falls due, 10 s after IN1's query. The chain then takes it
// down and leaves the time-out unsaid, but still closes the busy popup and reports the page idle.
TEST_F(GeneralPageTest, TimeOutWhilePleaseWaitIsUpClosesItWithoutTimeOutNotice) {
    matrix.silent = {{0x04, 1}};
    openCom();
    page->statusClicked();
    clock.advance(200);
    answerSerial();
    popups.notice.show(NoticeState::kPleaseWait);
    clock.advance(10000);
    EXPECT_FALSE(popups.notice.shown());
    EXPECT_FALSE(popups.busy.shown());
    EXPECT_NE(popups.notice.text(), "Time out!");
    EXPECT_TRUE(notified(Notification::PageBusy, 0));
}

// Only "Please wait..." belongs to the chain; any other notice closes by its own timer 55.
TEST_F(GeneralPageTest, ANoticeOtherThanPleaseWaitStaysUntilItsOwnTimerWhenTheChainEnds) {
    struct Case {
        const char* name;
        bool timesOut;
        int closesAfterMs;  // after the chain's end: the 1500 ms left, or the 1000 ms the time-out sets
    };
    // In the time-out row the notice goes up 300 ms before the chain gives up, so 1200 ms of its
    // 1500 would be left; the time-out keeps the text but sets the timer to 1000 ms. In the other
    // row the clock stands still between the notice and the last reply, so the full 1500 ms
    // remain.
    constexpr Case kCases[] = {{"chain ends", false, 1500}, {"chain times out", true, 1000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage t;
        t.matrix.silent = {{0x05, 8}};
        t.openCom();
        t.page->statusClicked();
        t.clock.advance(GeneralPage::kSerialQueryMs);
        t.answerSerial();  // everything up to OUTH, which stays silent
        if (c.timesOut) t.clock.advance(2 * GeneralPage::kStepMs - 300);
        t.page->enterMatrixAddress("1.2.3");  // a notice of the page's own, 1500 ms
        ASSERT_EQ(t.popups.notice.visibleText(), "Invalid IP address!");
        if (c.timesOut)
            t.clock.advance(300);
        else
            t.serial.receive(frameOf({0x01, 0x05, 0x08, 0x00, 0x00}));
        EXPECT_FALSE(t.popups.busy.shown());
        EXPECT_TRUE(t.popups.notice.shown());
        EXPECT_EQ(t.popups.notice.visibleText(), "Invalid IP address!");
        EXPECT_TRUE(t.notified(Notification::PageBusy, 0));
        t.clock.advance(c.closesAfterMs - 1);
        EXPECT_TRUE(t.popups.notice.shown());
        t.clock.advance(1);
        EXPECT_FALSE(t.popups.notice.shown());
    }
}

// The counter belongs to the popup, not to the page, and goes round 1, 2, 3. Left at 1, it gives
// two dots after the first 500 ms, then three, then one. Blanks pad the text to 20 characters: 15
// of wording and 5 for the dots. No reply is given, so the chain keeps waiting and the popup stays
// open.
TEST_F(GeneralPageTest, DotAnimationUsesTheSharedCounter) {
    popups.busy.nextDot();  // another page left the counter at 1
    openCom();
    page->statusClicked();
    const std::vector<std::string> expected = {"Getting status . .  ", "Getting status . . .",
                                               "Getting status .    ", "Getting status . .  "};
    for (const auto& text : expected) {
        clock.advance(500);
        EXPECT_EQ(popups.busy.visibleText(), text);
        EXPECT_EQ(text.size(), 20u);
    }
}

TEST_F(GeneralPageTest, ClearEmptiesTheLines) {
    openCom();
    page->statusClicked();
    clock.advance(200);
    answerSerial();
    page->clearClicked();
    for (const auto& text : lineTexts()) EXPECT_EQ(text, "");
}

TEST_F(GeneralPageTest, StatusWithTheComLinkClosedOpensTheSelectedPortFirst) {
    probe.present = {3, 5};
    serial.presentPorts = {{5, true}};
    // Gives the page time to notice the changed ports; index 1 is then COM5.
    clock.advance(500);
    page->selectPort(1);
    page->statusClicked();
    EXPECT_EQ(serial.portNumber(), 5);
    EXPECT_TRUE(state.comOpen);
    EXPECT_EQ(state.comPortNumber, 5);
    // Opening through "Status" begins with the IR read, not with the device read that a click on
    // Connect sends first; the chain asks for the device itself.
    EXPECT_EQ(toHex(serial.written.front()), hexOf({0x01, 0x0A, 0x00}));
    EXPECT_TRUE(popups.busy.shown());
}

// A failed open ends the click there: no chain starts, so no busy popup, query or later time-out
// follows.
TEST_F(GeneralPageTest, StatusThatCannotOpenTheComLinkShowsOnlyOpenComFailed) {
    serial.presentPorts.clear();
    page->statusClicked();
    EXPECT_EQ(popups.notice.visibleText(), "Open COM failed!");
    EXPECT_FALSE(popups.busy.shown());
    clock.advance(20000);
    EXPECT_TRUE(serial.written.empty());
}

// releaseSerial() and the label click play a visit to another page. The first "Status" after it
// has to open the port anew before the chain can send.
TEST_F(GeneralPageTest, StatusAfterAPageSwitchReopensTheComPortBeforeQuerying) {
    openCom();
    page->releaseSerial();
    page->onPageLabelClicked(PageId::General);
    const int opens = serial.openCalls;
    page->statusClicked();
    EXPECT_EQ(serial.openCalls, opens + 1);
    EXPECT_TRUE(serial.isOpen());
    clock.advance(200);
    EXPECT_EQ(toHex(serial.written.back()), hexOf({0x01, 0x01, 0x00}));
    page->statusClicked();  // no longer just switched: no reopen
    EXPECT_EQ(serial.openCalls, opens + 1);
}

// The TCP path of "Status": reconnect when the socket is down.
TEST_F(GeneralPageTest, StatusOverTcpReconnectsWhenTheSocketIsDown) {
    connectTcp();
    tcp.peerCloses();
    page->statusClicked();
    ASSERT_EQ(tcp.connects.size(), 2u);
    EXPECT_EQ(tcp.connects.back().first, "127.0.0.1");
    EXPECT_FALSE(popups.busy.shown());
    clock.advance(2000);  // a slow network: the wait goes on
    EXPECT_FALSE(popups.notice.shown());
    // From here the link is up: the IR read goes out at once and the busy popup opens, which it
    // had not done while connecting. The first query of the chain follows 200 ms later.
    tcp.completeConnect();
    EXPECT_EQ(page->tcpButtonText(), "Disconnect");
    EXPECT_TRUE(state.linkUp);
    EXPECT_EQ(tcp.sentHex().back(), hexOf({0x01, 0x0A, 0x00}));
    EXPECT_TRUE(popups.busy.shown());
    clock.advance(199);
    EXPECT_EQ(tcp.sentHex().back(), hexOf({0x01, 0x0A, 0x00}));
    clock.advance(1);
    EXPECT_EQ(tcp.sentHex().back(), hexOf({0x01, 0x01, 0x00}));
    answerTcp();
    EXPECT_EQ(page->deviceText(), "HDBT MATRIX 8X8") << "taken over TCP while the chain asks";
    EXPECT_EQ(page->versionText(), "1.2");
    EXPECT_EQ(line("OUTH").text, "HDMI OUTH: Connect");
    EXPECT_FALSE(popups.busy.shown());
}

// The connection is not completed in time, so the wait runs out at kConnectWaitMs. The page closes
// the socket then, and a connection that comes through afterwards must not count, or the link
// would be up behind a button that says "Connect".
TEST_F(GeneralPageTest, StatusOverTcpReconnectThatFailsShowsConnectFailed) {
    page->selectTcpMode();
    page->enterMatrixAddress("127.0.0.1");
    page->statusClicked();
    const int disconnects = tcp.disconnects;
    clock.advance(GeneralPage::kConnectWaitMs - 1);
    EXPECT_FALSE(popups.notice.shown());
    clock.advance(1);
    EXPECT_EQ(popups.notice.visibleText(), "Connect to Matrix failed!");
    EXPECT_EQ(page->tcpButtonText(), "Connect");
    EXPECT_EQ(page->tcpIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_EQ(tcp.disconnects, disconnects + 1) << "the socket is closed with the failure";
    EXPECT_FALSE(popups.busy.shown());
    clock.advance(1000);
    EXPECT_FALSE(popups.notice.shown());
    tcp.completeConnect();  // too late: nothing is connected
    EXPECT_FALSE(state.socketConnected);
    page->statusClicked();  // and "Status" tries again
    EXPECT_EQ(tcp.connects.size(), 2u);
}

// The socket goes at 100 ms, before the first query due at 200 ms. No query is waiting for an
// answer yet, so the popup cannot depend on a reply or a resend to be closed.
TEST_F(GeneralPageTest, StatusOverTcpWhoseSocketDropsBeforeTheFirstQueryDoesNotHang) {
    page->selectTcpMode();
    page->enterMatrixAddress("127.0.0.1");
    page->statusClicked();
    tcp.completeConnect();
    clock.advance(100);
    ASSERT_TRUE(popups.busy.shown());
    tcp.peerCloses();
    clock.advance(200);
    EXPECT_FALSE(popups.busy.shown());
    EXPECT_EQ(popups.notice.visibleText(), "The matrix closed the connection.");
}

// After a page switch, TCP status replies are passed over even though a chain was started before
// it; the next "Status" lifts that. Type 1 reads "HDMI MATRIX", which tells an accepted reply from
// an ignored one.
TEST_F(GeneralPageTest, TcpStatusRepliesAreIgnoredAfterAPageSwitchUntilStatus) {
    connectTcp();
    page->statusClicked();
    page->onPageLabelClicked(PageId::General);
    tcp.receive(frameOf({0x01, 0x01, 0x01}));
    EXPECT_EQ(page->deviceText(), "HDBT MATRIX 8X8") << "as the read after connecting left it";
    page->statusClicked();
    tcp.receive(frameOf({0x01, 0x01, 0x01}));
    EXPECT_EQ(page->deviceText(), "HDMI MATRIX");
}

// The first reply arrives while another page is active and is dropped, so IN1 is still open when
// the second comes; "Disconnect" can stem from the second alone. That one is cut after 5 of its 13
// bytes, and the trace must show it as one whole frame.
TEST_F(GeneralPageTest, TcpRepliesReachThePageOnlyWhileItIsActive) {
    connectTcp();
    startTcpStatusUpToIn1();
    state.activePage = PageId::Matrix;
    tcp.receive(frameOf({0x01, 0x04, 0x01, 0x00, 0x00}));
    EXPECT_EQ(line("IN1").text, "");
    state.activePage = PageId::General;
    // A frame split over two reads is joined.
    const CommandFrame reply = frameOf({0x01, 0x04, 0x01, 0x00, 0xFF});
    tcp.receive(ByteView(reply.bytes()).first(5));
    tcp.receive(ByteView(reply.bytes()).subspan(5));
    EXPECT_EQ(line("IN1").text, "HDMI IN1: Disconnect");
    EXPECT_NE(page->link().trace().received().find(toHex(reply.view()) + " \r\n"), std::string::npos);
}

TEST_F(GeneralPageTest, EveryFrameOfATcpReadIsHandledInOrder) {
    connectTcp();
    startTcpStatusUpToIn1();
    const std::string tracedBefore = page->link().trace().received();
    const CommandFrame in1 = frameOf({0x01, 0x04, 0x01, 0x00, 0x00});
    const CommandFrame outA = frameOf({0x01, 0x05, 0x01, 0x00, 0xFF});
    const CommandFrame in2 = frameOf({0x01, 0x04, 0x02, 0x00, 0x00});
    // Two replies and the start of a third in one read; junk before a lead-in is dropped.
    Bytes read = joined({in1, outA});
    // Offset 13 is the end of the first frame, so the junk lies between the two replies. Its last
    // byte is A5, right before the A5 5B of OUTA's reply; a reader that took the lone A5 for a
    // lead-in would lose that reply.
    read.insert(read.begin() + 13, {0x00, 0x5B, 0xA5});
    read.insert(read.end(), in2.bytes().begin(), in2.bytes().begin() + 3);
    tcp.receive(read);
    EXPECT_EQ(line("IN1").text, "HDMI IN1: Connect");
    EXPECT_EQ(line("OUTA").text, "HDMI OUTA: Disconnect");
    EXPECT_EQ(line("IN2").text, "");
    // The rest of the third over two more reads.
    tcp.receive(ByteView(in2.bytes()).subspan(3, 6));
    EXPECT_EQ(line("IN2").text, "");
    tcp.receive(ByteView(in2.bytes()).subspan(9));
    EXPECT_EQ(line("IN2").text, "HDMI IN2: Connect");
    // The trace gains whole frames alone: the junk is missing and the split reply appears once.
    EXPECT_EQ(page->link().trace().received(), tracedBefore + toHex(in1.view()) + " \r\n" +
                                                   toHex(outA.view()) + " \r\n" + toHex(in2.view()) +
                                                   " \r\n");
}

// A status chain waiting for an answer when its link goes ends at once: popup closed, one notice,
// page idle, and nothing left to resend or time out.
TEST_F(GeneralPageTest, ALostLinkEndsTheStatusChainAtOnce) {
    struct Case {
        const char* name;
        LinkLoss loss;
        const char* notice;
    };
    for (const Case c : {Case{"serial port fails", LinkLoss::Serial, "The serial port COM3 went away."},
                         Case{"matrix closes TCP", LinkLoss::Tcp, "The matrix closed the connection."}}) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage rig;
        // Opens the link the row loses (unless it is open) and runs "Status" on it.
        const auto status = [&] {
            if (c.loss == LinkLoss::Serial) {
                if (!rig.state.comOpen) rig.openCom();
                rig.page->statusClicked();
                rig.clock.advance(200);
                rig.answerSerial();
            } else {
                rig.connectTcp();
                rig.page->statusClicked();
                rig.answerTcp();
            }
        };
        // IN3 stays silent, so IN1, OUTA, IN2 and OUTB have been read and the chain is waiting
        // when the link goes. OUTB thus stands for a line that was read, OUTH for one that was
        // not.
        rig.matrix.silent = {{0x04, 3}};
        status();
        ASSERT_TRUE(rig.popups.busy.shown());
        ASSERT_EQ(rig.line("OUTB").text, "HDMI OUTB: Connect");
        EXPECT_FALSE(rig.line("OUTB").stale);
        // false selects the outputs: 2 is OUTB, 8 is OUTH.
        EXPECT_EQ(rig.page->portSignal(false, 2), PortSignal::Present);
        EXPECT_EQ(rig.page->portSignal(false, 8), PortSignal::Unknown) << "not read yet";
        if (c.loss == LinkLoss::Serial)
            rig.page->linkLost(LinkLoss::Serial);  // as the main window passes a port failure on
        else
            rig.tcp.peerCloses();
        EXPECT_FALSE(rig.popups.busy.shown());
        EXPECT_EQ(rig.popups.notice.visibleText(), c.notice);
        EXPECT_TRUE(rig.notified(Notification::PageBusy, 0));
        // Adds up both links and the sends tried while the socket was down, so a resend on a dead
        // link would count too.
        const std::size_t sent = rig.serial.written.size() + rig.tcp.sent.size() + rig.tcp.sendsWhileDown;
        const auto dots = rig.popups.busy.dotCounter();
        rig.clock.advance(1500);
        EXPECT_FALSE(rig.popups.notice.shown());
        rig.clock.advance(20000);
        EXPECT_FALSE(rig.popups.notice.shown()) << "no late \"Time out!\"";
        EXPECT_EQ(rig.serial.written.size() + rig.tcp.sent.size() + rig.tcp.sendsWhileDown, sent);
        EXPECT_EQ(rig.popups.busy.dotCounter(), dots);
        EXPECT_EQ(rig.line("OUTB").text, "HDMI OUTB: Connect") << "what was read stays";
        EXPECT_TRUE(rig.line("OUTB").stale) << "but is no longer taken for the present";
        EXPECT_EQ(rig.page->portSignal(false, 2), PortSignal::Unknown);
        EXPECT_FALSE(rig.line("OUTH").stale) << "a line never read is not stale";
        // A new reading makes it current again.
        rig.matrix.silent.clear();
        status();
        rig.clock.advance(5000);
        EXPECT_FALSE(rig.line("OUTB").stale);
    }
}

}  // namespace
}  // namespace tessaroute::testing
