/*
 * Drives a General page over fake serial and TCP links and checks what the operator would see:
 * port list, button texts, icons, enabled controls and notices. A test presses a button, lets a
 * fake link or the port probe react, moves the virtual clock, then reads the page and the shared
 * state back. Time passes only when a test advances the clock, and a TCP press stays pending until
 * completeConnect or the wait limit. Cases that count connects or need a clean page build a
 * FreshGeneralPage each; the port list, peer close and typed address loops keep one page
 * throughout. The last test checks isDottedIpv4 alone.
 */
#include "GeneralPageFixture.h"
#include "discovery/Ipv4Text.h"

namespace tessaroute::testing {
namespace {

std::vector<std::string> portNames(const GeneralPage& page) {
    std::vector<std::string> out;
    for (const auto& p : page.portEntries()) out.push_back(p.name);
    return out;
}
// A negative selection means that no port is selected and gives "". It has to be tested before the
// cast, which would turn -1 into a huge index.
std::string selectedPort(const GeneralPage& page) {
    return page.portSelection() < 0 ? ""
                                    : page.portEntries()[static_cast<std::size_t>(page.portSelection())].name;
}

TEST_F(GeneralPageTest, OpensInComModeWithTheProbedPortsAndTheTcpFrameDisabled) {
    EXPECT_TRUE(page->comModeChecked());
    EXPECT_EQ(portNames(*page), std::vector<std::string>{"COM3"});
    EXPECT_EQ(selectedPort(*page), "COM3");
    EXPECT_EQ(page->portEntries()[0].devicePath, "/dev/fake3");
    // The number stays 19 although COM3 is selected: it does not follow the list. It is the port
    // tried when the list is empty, see EmptyPortListTriesComNineteenAndFails.
    EXPECT_EQ(page->comPortNumber(), 19);
    const auto& e = page->enables();
    EXPECT_TRUE(e.comGroup && e.portList && e.comButton && e.portLabel);
    EXPECT_FALSE(e.tcpGroup || e.matrixIpList || e.matrixIpLabel || e.searchButton || e.configButton ||
                 e.tcpButton);
    EXPECT_EQ(page->comButtonText(), "Connect");
    EXPECT_EQ(page->tcpButtonText(), "Connect");
    EXPECT_EQ(page->deviceText(), "Not Known");
    EXPECT_EQ(serial.openCalls, 0) << "the probe never opens a port";
}

// The steps run on one page, so each starts from the list and selection the step before left;
// reordering them changes the expected selection.
TEST_F(GeneralPageTest, PortListFollowsTheProbeAndKeepsTheSelectedPort) {
    struct Step {
        std::vector<int> present;
        std::vector<std::string> shown;
        std::string selected;
    };
    const Step steps[] = {
        {{1, 3, 5}, {"COM1", "COM3", "COM5"}, "COM3"},  // adapters plugged in; COM3 stays selected
        {{1, 5}, {"COM1", "COM5"}, "COM1"},             // the selected one unplugged: the first
        {{5, 12}, {"COM5", "COM12"}, "COM5"},
        {{}, {}, ""},
        {{19}, {"COM19"}, "COM19"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::PrintToString(s.present));
        probe.present = s.present;
        const auto before = portNames(*page);
        // 499 ms and then 1 ms make exactly one probe period, so every step ends on a tick and the
        // next one starts a full period away from its own.
        clock.advance(499);
        EXPECT_EQ(portNames(*page), before) << "not before the 500 ms tick";
        clock.advance(1);
        EXPECT_EQ(portNames(*page), s.shown);
        EXPECT_EQ(selectedPort(*page), s.selected);
        EXPECT_EQ(page->comPortNumber(), 19);
        // COM5 is picked at index 1. In the next step, {5, 12}, it sits at index 0 and must still
        // be selected; a page that kept the index instead of the port would show COM12.
        if (s.present == std::vector<int>{1, 5}) page->selectPort(1);  // the operator picks COM5
    }
}

TEST_F(GeneralPageTest, ProbingStopsWhileTheComLinkIsOpen) {
    openCom();
    // The count is taken after the port is open, so the passes made before do not matter. The 5000
    // ms that follow would hold ten passes of 500 ms.
    const int probes = probe.probes;
    clock.advance(5000);
    EXPECT_EQ(probe.probes, probes);
    page->comConnectClicked();
    EXPECT_FALSE(state.comOpen);
    clock.advance(500);
    EXPECT_EQ(probe.probes, probes + 1);
}

TEST_F(GeneralPageTest, ComConnectOpensTheSelectedPortAndShowsTheOpenLook) {
    page->comConnectClicked();
    // The port opened is the selected entry, COM3, not the page's comPortNumber of 19.
    EXPECT_EQ(serial.portNumber(), 3);
    // The parentheses around the braced value are needed: the preprocessor would otherwise split
    // the macro's arguments at the commas inside the braces.
    EXPECT_EQ(serial.lastSettings, (SerialSettings{115200, 'N', 8, 1}));
    EXPECT_TRUE(state.comOpen);
    EXPECT_EQ(state.comPortNumber, 3);
    EXPECT_EQ(page->comButtonText(), "Disconnect");
    EXPECT_EQ(page->comIcon(), GeneralPage::LinkIcon::Open);
    EXPECT_FALSE(page->enables().portList);

    // The same button closes the link: what a press does depends on state.comOpen.
    page->comConnectClicked();
    EXPECT_FALSE(state.comOpen);
    EXPECT_FALSE(serial.isOpen());
    EXPECT_EQ(page->comButtonText(), "Connect");
    EXPECT_EQ(page->comIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_TRUE(page->enables().portList);
}

TEST_F(GeneralPageTest, EmptyPortListTriesComNineteenAndFails) {
    // The probe's list and serial.presentPorts are separate. Emptying this one clears the page's
    // list at the next pass; the open then fails because the fake serial link knows port 3 only.
    probe.present = {};
    clock.advance(500);
    ASSERT_TRUE(page->portEntries().empty());
    page->comConnectClicked();
    EXPECT_EQ(serial.portNumber(), 19);
    EXPECT_FALSE(state.comOpen);
    EXPECT_EQ(popups.notice.visibleText(), "Open COM failed!");
    EXPECT_EQ(page->comButtonText(), "Connect");
    // The COM notice stays up for 1500 ms: still there at 1499, gone one millisecond later.
    clock.advance(1499);
    EXPECT_TRUE(popups.notice.shown());
    clock.advance(1);
    EXPECT_FALSE(popups.notice.shown());
}

TEST_F(GeneralPageTest, CloseComFromASerialFailureReturnsTheClosedLook) {
    openCom();
    const int probes = probe.probes;
    // The link fails first and closeCom follows, called here by the test itself. The page must
    // then look as it does after a press of "Disconnect", with probing running again.
    serial.fail();
    page->closeCom();
    EXPECT_FALSE(state.comOpen);
    EXPECT_EQ(page->comButtonText(), "Connect");
    EXPECT_EQ(page->comIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_TRUE(page->enables().portList);
    clock.advance(500);
    EXPECT_EQ(probe.probes, probes + 1) << "probing resumes";
    page->comConnectClicked();  // the next press opens again
    EXPECT_TRUE(state.comOpen);
}

TEST_F(GeneralPageTest, ModeButtonsEnableTheirFrames) {
    openCom();
    page->selectTcpMode();
    EXPECT_TRUE(state.tcp());
    // A copy, which does not follow the page; it is read again after the switch back to COM mode.
    auto e = page->enables();
    EXPECT_FALSE(e.comGroup || e.portLabel || e.portList || e.comButton);
    EXPECT_TRUE(e.tcpGroup && e.matrixIpLabel && e.matrixIpList && e.searchButton && e.configButton &&
                e.tcpButton);
    EXPECT_TRUE(state.comOpen) << "the COM link stays open";

    page->selectComMode();
    e = page->enables();
    EXPECT_TRUE(e.comGroup && e.comButton);
    // The list needs two things to be enabled: COM mode selected and the COM port closed. Going
    // through TCP mode must not unlock it while the port is open.
    EXPECT_FALSE(e.portList) << "the list stays locked while COM is open";
    EXPECT_FALSE(e.tcpGroup || e.tcpButton);
}

TEST_F(GeneralPageTest, TcpModeIgnoresSerialBytesAndSendsOnTheSocket) {
    openCom();
    connectTcp();
    // A complete reply to the 0x0B status query, arriving on the link that is open but not
    // selected.
    serial.receive(frameOf({0x01, 0x0B, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(page->beepChecked());
    // Taken just before the click, so that the queries written by openCom do not count.
    const auto written = serial.written.size();
    page->beepClicked();
    EXPECT_EQ(serial.written.size(), written);
    EXPECT_EQ(tcp.sentHex().back(), hexOf({0x06, 0x01, 0x0F}));
}

TEST_F(GeneralPageTest, TcpConnectIsConfirmedWhenTheConnectionCompletesWithinThreeSeconds) {
    // A LAN answers at once; a routed network or a VPN may take seconds.
    for (const int completesAfterMs : {0, 100, 1500, 2999}) {
        SCOPED_TRACE(completesAfterMs);
        FreshGeneralPage t;
        t.page->selectTcpMode();
        t.page->enterMatrixAddress("127.0.0.1");
        t.page->tcpConnectClicked();
        ASSERT_EQ(t.tcp.connects.size(), 1u);
        EXPECT_EQ(t.tcp.connects[0], (std::pair<std::string, std::uint16_t>{"127.0.0.1", 8000}));
        EXPECT_EQ(t.state.matrixAddress, "127.0.0.1");
        // The latest case, 2999 ms, is one millisecond short of the 3000 ms limit, and even then
        // the button must not have changed yet.
        t.clock.advance(completesAfterMs);
        EXPECT_EQ(t.page->tcpButtonText(), "Connect");
        EXPECT_FALSE(t.popups.notice.shown());
        t.tcp.completeConnect();
        EXPECT_EQ(t.page->tcpButtonText(), "Disconnect") << "confirmed as soon as it connects";
        EXPECT_EQ(t.page->tcpIcon(), GeneralPage::LinkIcon::Open);
        EXPECT_TRUE(t.state.linkUp);
        // Exactly one frame: nothing is sent before the connection completes, and the device type
        // query goes first.
        EXPECT_EQ(t.tcp.sentHex(), std::vector<std::string>{hexOf({0x01, 0x01, 0x00})});
        t.answerDeviceRead();
        EXPECT_EQ(t.tcp.sentHex().back(), hexOf({0x01, 0x0A, 0x00}));
        // answerDeviceRead stops at the 0x0A query, which therefore stays unanswered for these 10
        // s. Neither that nor the connect wait, long past its 3 s, may raise a notice or drop the
        // link.
        t.clock.advance(10000);
        EXPECT_FALSE(t.popups.notice.shown());
        EXPECT_TRUE(t.state.linkUp);

        const int disconnects = t.tcp.disconnects;
        t.page->tcpConnectClicked();  // connected: closes instead of reconnecting
        EXPECT_EQ(t.tcp.connects.size(), 1u);
        EXPECT_EQ(t.tcp.disconnects, disconnects + 1);
        EXPECT_FALSE(t.state.socketConnected);
        EXPECT_FALSE(t.state.linkUp);
        EXPECT_EQ(t.page->tcpButtonText(), "Connect");
        EXPECT_EQ(t.page->tcpIcon(), GeneralPage::LinkIcon::Closed);
    }
}

TEST_F(GeneralPageTest, TcpConnectThatFailsOrDoesNotComeClosesTheSocket) {
    struct Case {
        const char* name;
        int failsAfterMs;
        int error;  // 0: no outcome before the limit
    };
    constexpr Case kCases[] = {{"no answer within 3 s", GeneralPage::kConnectWaitMs, 0},
                               {"refused", 40, 111},
                               {"unreachable after a while", 2500, 113}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage t;
        t.page->selectTcpMode();
        t.page->enterMatrixAddress("127.0.0.1");
        // Counted after the mode and address are set, so that only the failure's own disconnect
        // makes the difference of one.
        const int disconnects = t.tcp.disconnects;
        t.page->tcpConnectClicked();
        t.clock.advance(c.failsAfterMs - 1);
        EXPECT_FALSE(t.popups.notice.shown());
        EXPECT_EQ(t.tcp.disconnects, disconnects);
        t.clock.advance(1);
        // With error 0 nothing is reported to the page: the clock reaching 3000 ms ends the wait
        // by itself. The other cases fail through the socket, at 40 and 2500 ms.
        if (c.error) t.tcp.completeConnect(c.error);
        EXPECT_EQ(t.popups.notice.visibleText(), "Connect to Matrix failed!");
        EXPECT_EQ(t.tcp.disconnects, disconnects + 1) << "the socket is closed with the failure";
        EXPECT_EQ(t.page->tcpButtonText(), "Connect");
        EXPECT_EQ(t.page->tcpIcon(), GeneralPage::LinkIcon::Closed);
        EXPECT_FALSE(t.state.linkUp);
        // This notice lasts 1000 ms, shorter than the 1500 ms of the failed COM open.
        t.clock.advance(999);
        EXPECT_TRUE(t.popups.notice.shown());
        t.clock.advance(1);
        EXPECT_FALSE(t.popups.notice.shown());

        // A connection the matrix accepts only now finds no socket: the link stays closed.
        t.tcp.completeConnect();
        EXPECT_FALSE(t.state.socketConnected);
        EXPECT_EQ(t.page->tcpButtonText(), "Connect");
        t.page->beepClicked();
        EXPECT_EQ(t.popups.notice.visibleText(), "Connect to Matrix failed!");
        // Empty for the whole case: neither the late connection's device query nor the frame of
        // the beep click went out.
        EXPECT_TRUE(t.tcp.sent.empty());
        // And the next "Connect" connects again.
        t.page->tcpConnectClicked();
        EXPECT_EQ(t.tcp.connects.size(), 2u);
    }
}

TEST_F(GeneralPageTest, ChoosingAnotherAddressWhileConnectingEndsTheWait) {
    page->selectTcpMode();
    page->enterMatrixAddress("127.0.0.1");
    page->tcpConnectClicked();
    clock.advance(1000);
    page->enterMatrixAddress("127.0.0.2");
    // The first wait would have run out at 3000 ms, which is 2000 ms into this advance; a timer
    // left running would show its notice here.
    clock.advance(5000);
    EXPECT_FALSE(popups.notice.shown()) << popups.notice.text();
    page->tcpConnectClicked();
    tcp.completeConnect();
    EXPECT_TRUE(state.linkUp);
    EXPECT_EQ(tcp.connects.back().first, "127.0.0.2");
}

TEST_F(GeneralPageTest, PeerCloseShowsTheLinkClosedAndTheNextConnectConnects) {
    for (LinkMode mode : {LinkMode::Tcp, LinkMode::Serial}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "TCP mode" : "COM mode selected meanwhile");
        connectTcp();
        // The socket stays connected behind COM mode, so its loss has to be noticed there too.
        if (mode == LinkMode::Serial) page->selectComMode();
        tcp.peerCloses();
        EXPECT_FALSE(state.socketConnected);
        EXPECT_FALSE(state.linkUp);
        EXPECT_EQ(page->tcpButtonText(), "Connect");
        EXPECT_EQ(page->tcpIcon(), GeneralPage::LinkIcon::Closed);
        EXPECT_FALSE(popups.notice.shown()) << "nothing was waiting for an answer";
        // "Connect" opens a fresh connection rather than closing one that is gone.
        const std::size_t connects = tcp.connects.size();
        page->selectTcpMode();
        page->tcpConnectClicked();
        EXPECT_EQ(tcp.connects.size(), connects + 1);
        tcp.completeConnect();
        EXPECT_TRUE(state.linkUp);
        EXPECT_EQ(page->tcpButtonText(), "Disconnect");
        // Closes the link again: the next round's connectTcp presses the same button, which would
        // disconnect if the link were still up.
        page->tcpConnectClicked();
    }
}

TEST_F(GeneralPageTest, TypedAddressesMustBeDottedIpv4) {
    connectTcp();
    for (const char* bad :
         {"192.168.1.256", "abc", "1.2.3", "1.2.3.4.5", "1..2.3", "", "1.2.3.-4", "1.2.3.4 x"}) {
        SCOPED_TRACE(bad);
        // Clears the notice of the previous address, so that each refusal has to raise its own.
        popups.notice.close();
        page->enterMatrixAddress(bad);
        EXPECT_EQ(popups.notice.visibleText(), "Invalid IP address!");
        EXPECT_EQ(state.matrixAddress, "127.0.0.1");
        EXPECT_EQ(page->matrixIpText(), "127.0.0.1");
        // The page keeps two texts: matrixIpText is the address in force, matrixIpFieldText what
        // was typed. They differ only after a refusal here.
        EXPECT_EQ(page->matrixIpFieldText(), bad) << "kept in the field for correction";
        EXPECT_TRUE(state.linkUp) << "a refused address leaves the link alone";
    }
    popups.notice.close();
    page->enterMatrixAddress(" 10.0.0.7 ");
    EXPECT_FALSE(popups.notice.shown());
    EXPECT_EQ(state.matrixAddress, "10.0.0.7");
    EXPECT_EQ(page->matrixIpText(), "10.0.0.7");
    EXPECT_EQ(page->matrixIpFieldText(), "10.0.0.7");
    EXPECT_FALSE(state.linkUp) << "a new address drops the link";
    EXPECT_EQ(page->tcpButtonText(), "Connect");
    page->tcpConnectClicked();
    EXPECT_EQ(tcp.connects.back().first, "10.0.0.7");
}

// takeOver complains only if the selected mode's link is not up: the first call finds no
// connection, the second a confirmed one.
TEST_F(GeneralPageTest, TakeOverInTcpMode) {
    page->selectTcpMode();
    page->takeOver();
    EXPECT_EQ(popups.notice.visibleText(), "Connect to Matrix failed!");
    clock.advance(1500);
    EXPECT_FALSE(popups.notice.shown());

    connectTcp();
    page->takeOver();
    EXPECT_FALSE(popups.notice.shown());
}

TEST_F(GeneralPageTest, TakeOverInSerialMode) {
    // COM closed: probing restarts and the notice says so.
    page->takeOver();
    EXPECT_EQ(popups.notice.visibleText(), "Open COM failed!");
    clock.advance(1500);
    EXPECT_FALSE(popups.notice.shown());

    // COM open: the page's port is opened again.
    openCom();
    // Releasing closes the port but leaves state.comOpen set; that mark is what makes takeOver
    // open the port again.
    page->releaseSerial();
    EXPECT_FALSE(serial.isOpen());
    page->takeOver();
    EXPECT_TRUE(serial.isOpen());
    EXPECT_EQ(serial.portNumber(), 3);
    EXPECT_FALSE(popups.notice.shown());

    // The port went away meanwhile: the open look stays, the notice tells.
    page->releaseSerial();
    // With no port present the reopen fails, while comOpen remains from before.
    serial.presentPorts.clear();
    page->takeOver();
    EXPECT_EQ(popups.notice.visibleText(), "Open COM failed!");
    EXPECT_TRUE(state.comOpen);
    EXPECT_EQ(page->comButtonText(), "Disconnect");
    page->comConnectClicked();  // the mark is still set: the press closes
    EXPECT_FALSE(state.comOpen);
}

TEST_F(GeneralPageTest, ChangesAreReported) {
    int changes = 0;
    page->setChangeCallback([&] { ++changes; });
    page->comConnectClicked();
    // Only "at least one" is checked: how many reports an action makes is not part of the rule.
    EXPECT_GT(changes, 0);
    changes = 0;
    // The device type query of the connect is still unanswered, yet a whole frame for another
    // command is reported as well.
    serial.receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_GT(changes, 0);
}

// A flood of junk redraws nothing: only a whole frame can change what the page shows.
TEST_F(GeneralPageTest, ChangesComeWithWholeFramesNotWithEveryByte) {
    Bytes junk;
    // The remainder runs from 0 to 0xA4: i = 164 gives 0xA4 and i = 165 starts again at 0, so the
    // byte 0xA5 never occurs.
    for (int i = 0; i < 5000; ++i) junk.push_back(static_cast<std::uint8_t>(i % 0xA5));  // no frame start
    const CommandFrame reply = frameOf({0x01, 0x0A, 0x00, 0x00, 0x00});
    const ByteView whole = reply.view();
    int changes = 0;
    page->setChangeCallback([&] { ++changes; });
    page->comConnectClicked();
    // Connecting reports changes of its own; they are dropped before the junk arrives.
    changes = 0;
    serial.receive(junk);
    serial.receive(whole.first(whole.size() - 1));
    EXPECT_EQ(changes, 0) << "serial: junk and a frame not yet whole";
    // The missing last byte alone completes the frame, so the parser must have kept the earlier
    // part across two receives and found its start behind 5000 bytes of junk.
    serial.receive(whole.last(1));
    EXPECT_GT(changes, 0) << "serial: the frame is whole";

    FreshGeneralPage rig;
    rig.connectTcp();
    int tcpChanges = 0;
    rig.page->setChangeCallback([&] { ++tcpChanges; });
    // Ten reads of 500 bytes. The min caps the last one if the junk's length is ever no multiple
    // of 500.
    for (std::size_t at = 0; at < junk.size(); at += 500)
        rig.tcp.receive(ByteView(junk).subspan(at, std::min<std::size_t>(500, junk.size() - at)));
    EXPECT_EQ(tcpChanges, 0) << "TCP: reads that hold no frame";
    rig.tcp.receive(reply);
    EXPECT_GT(tcpChanges, 0) << "TCP: a read that holds one";
}

TEST_F(GeneralPageTest, AProbePassReportsAChangeOnlyWhenItFindsOne) {
    int changes = 0;
    page->setChangeCallback([&] { ++changes; });
    // Five passes that find COM3 each time.
    clock.advance(5 * GeneralPage::kPortProbeMs);
    EXPECT_EQ(changes, 0) << "the same ports: nothing to redraw";
    probe.present = {3, 5};
    clock.advance(GeneralPage::kPortProbeMs);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(portNames(*page), (std::vector<std::string>{"COM3", "COM5"}));
    probe.present = {5};
    clock.advance(GeneralPage::kPortProbeMs);
    // The list and the selection both change in this pass, yet it makes one report, taking the
    // count from 1 to 2.
    EXPECT_EQ(changes, 2) << "the selected port went: the selection moves";
    EXPECT_EQ(selectedPort(*page), "COM5");
}

TEST(Ipv4Text, DottedAddresses) {
    struct Case {
        const char* text;
        bool valid;
    };
    // An octet has one to three digits and is at most 255. A leading zero is accepted within three
    // digits, as in "010", but "0004" has four. Signs, blanks and empty octets are refused.
    const Case cases[] = {{"0.0.0.0", true},     {"255.255.255.255", true}, {"192.168.1.10", true},
                          {"010.1.1.1", true},   {"256.1.1.1", false},      {"1.2.3", false},
                          {"1.2.3.4.", false},   {".1.2.3.4", false},       {"1.2.3.4.5", false},
                          {"1.2.3.0004", false}, {"a.b.c.d", false},        {"", false},
                          {"1.2.3.4 ", false},   {"+1.2.3.4", false}};
    for (const Case& c : cases) EXPECT_EQ(isDottedIpv4(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace tessaroute::testing
