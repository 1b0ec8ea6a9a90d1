#include <gtest/gtest.h>

#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

constexpr const char* kLineNames[16] = {"IN1",  "IN2",  "IN3",  "IN4",  "IN5",  "IN6",  "IN7",  "IN8",
                                        "OUTA", "OUTB", "OUTC", "OUTD", "OUTE", "OUTF", "OUTG", "OUTH"};

// The sixteen texts the page should show for the matrix's port connections.
std::vector<std::string> expectedLines(const sim::MatrixDevice::State& s) {
    std::vector<std::string> out;
    for (int i = 0; i < 16; ++i) {
        const bool connected = i < 8 ? s.inputConnected[i] : s.outputConnected[i - 8];
        out.push_back(std::string("HDMI ") + kLineNames[i] + (connected ? ": Connect" : ": Disconnect"));
    }
    return out;
}

std::vector<std::string> lineTexts(const GeneralPage& page) {
    std::vector<std::string> out;
    for (const auto& line : page.portLines()) out.push_back(line.text);
    return out;
}

// The port queries in the order the chain asks them: IN1, OUTA, IN2, OUTB, ... IN8, OUTH.
std::vector<std::string> portQueryOrder() {
    std::vector<std::string> out;
    for (std::uint8_t n = 1; n <= 8; ++n) {
        out.push_back(hexOf({0x01, 0x04, n}));
        out.push_back(hexOf({0x01, 0x05, n}));
    }
    return out;
}

std::vector<std::string> portQueriesReceived(const E2eRig& rig) {
    std::vector<std::string> out;
    for (const auto& f : rig.simReceived())
        if (f.rfind("A5 5B 01 04", 0) == 0 || f.rfind("A5 5B 01 05", 0) == 0) out.push_back(f);
    return out;
}

// Some ports of the matrix have nothing plugged in.
void unplugSome(sim::MatrixDevice::State& s) {
    s.inputConnected[1] = false;   // IN2
    s.inputConnected[4] = false;   // IN5
    s.outputConnected[2] = false;  // OUTC
    s.outputConnected[7] = false;  // OUTH
}

TEST(GeneralSerialE2e, ProbedComPortConnectsReadsTheSwitchesAndStatusShowsThePorts) {
    E2eRig rig;
    auto& s = rig.device.state();
    s.irOn = false;
    s.beepOn = true;
    unplugSome(s);
    GeneralPage& page = rig.general();
    EXPECT_TRUE(page.portEntries().empty());  // the directory was empty when the page opened

    rig.connectSerial();
    if (HasFatalFailure()) return;
    EXPECT_EQ(page.comButtonText(), "Disconnect");
    EXPECT_EQ(page.comIcon(), GeneralPage::LinkIcon::Open);
    EXPECT_FALSE(page.enables().portList);
    EXPECT_EQ(rig.state.comPortNumber, 3);
    // The device read first, then the IR read; the beep read only once the IR reply was in.
    EXPECT_EQ(rig.simReceived(),
              (std::vector<std::string>{hexOf({0x01, 0x01}), hexOf({0x01, 0x02}), hexOf({0x01, 0x03}),
                                        hexOf({0x01, 0x0A}), hexOf({0x01, 0x0B})}));
    EXPECT_EQ(page.deviceText(), "HDMI MATRIX 8X8");
    EXPECT_EQ(page.versionText(), "1.2");
    EXPECT_EQ(page.portLines()[0].text, "") << "the ports are read by \"Status\" only";
    EXPECT_FALSE(page.irChecked());
    EXPECT_TRUE(page.beepChecked());

    page.statusClicked();
    EXPECT_TRUE(rig.popups.busy.shown());
    EXPECT_EQ(rig.popups.busy.progressText(), "Getting status . . .");
    rig.clock.advance(GeneralPage::kSerialQueryMs);  // the first port query goes out 200 ms later
    ASSERT_TRUE(waitFor([&] { return !rig.popups.busy.shown(); }));

    EXPECT_EQ(lineTexts(page), expectedLines(s));
    for (std::size_t i = 0; i < page.portLines().size(); ++i) {
        SCOPED_TRACE(kLineNames[i]);
        EXPECT_EQ(page.portLines()[i].connected, i < 8 ? s.inputConnected[i] : s.outputConnected[i - 8]);
    }
    EXPECT_EQ(portQueriesReceived(rig), portQueryOrder());
    EXPECT_FALSE(rig.popups.notice.shown());
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    // Nothing left running: no resend and no "Time out!" later.
    rig.clock.advance(20000);
    rig.waitForSimToCatchUp();
    EXPECT_EQ(portQueriesReceived(rig).size(), 16u);
    EXPECT_FALSE(rig.popups.notice.shown());
}

TEST(GeneralSerialE2e, BeepBoxChangesOnlyWhenTheMatrixConfirms) {
    struct Case {
        const char* name;
        bool confirmationLost;
    };
    static constexpr Case kCases[] = {{"confirmed", false}, {"confirmation lost", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        E2eRig rig;
        rig.device.state().beepOn = true;
        rig.connectSerial();
        if (HasFatalFailure()) return;
        GeneralPage& page = rig.general();
        ASSERT_TRUE(page.beepChecked());
        if (c.confirmationLost) rig.device.faults(*sim::FaultKey::parse("06:01")).silent = true;

        page.beepClicked();
        EXPECT_TRUE(page.beepChecked());  // the click alone changes nothing
        const std::string disable = hexOf({0x06, 0x01, 0xF0});
        ASSERT_TRUE(waitFor([&] { return rig.simReceivedCount(disable) == 1; }));
        EXPECT_FALSE(rig.device.state().beepOn);
        ASSERT_TRUE(waitFor([&] { return page.beepChecked() == c.confirmationLost; }));
        rig.waitForSimToCatchUp();
        EXPECT_EQ(page.beepChecked(), c.confirmationLost);
        if (c.confirmationLost) continue;

        // And back on: the request follows the box's confirmed state.
        page.beepClicked();
        ASSERT_TRUE(waitFor([&] { return page.beepChecked(); }));
        EXPECT_EQ(rig.simReceivedCount(hexOf({0x06, 0x01, 0x0F})), 1);
        EXPECT_TRUE(rig.device.state().beepOn);
    }
}

TEST(GeneralSerialE2e, ADeviceHeldThroughAnotherComEntryCannotBeOpened) {
    E2eRig rig;
    ASSERT_TRUE(rig.sim->addSerial(rig.com3())) << rig.sim->errorString().toStdString();
    // COM5 names the same pseudo-terminal; someone else holds it open through that entry.
    ASSERT_TRUE(
        QFile::link(QFileInfo(rig.com3()).canonicalFilePath(), rig.portDir.filePath(QStringLiteral("COM5"))));
    QtSerialPort holder;
    ASSERT_TRUE(holder.open(5, SerialSettings{}));

    rig.clock.advance(GeneralPage::kPortProbeMs);
    GeneralPage& page = rig.general();
    ASSERT_EQ(page.portEntries().size(), 2u);
    ASSERT_EQ(page.portEntries()[0].name, "COM3");
    page.selectPort(0);
    page.comConnectClicked();
    EXPECT_FALSE(rig.state.comOpen);
    EXPECT_EQ(rig.popups.notice.visibleText(), "Open COM failed!");
    runEventLoop(50);
    EXPECT_TRUE(rig.simReceived().empty()) << "nothing was sent through the refused port";

    holder.shutDown();
    page.comConnectClicked();
    EXPECT_TRUE(rig.state.comOpen);
}

// Faults of the matrix during the status query, over either link.
class GeneralFaultE2e : public ::testing::TestWithParam<LinkMode> {
  protected:
    void SetUp() override {
        unplugSome(rig.device.state());
        if (GetParam() == LinkMode::Serial) {
            rig.connectSerial();
        } else {
            rig.listenTcp();
            if (!HasFatalFailure()) rig.connectTcp();
        }
    }

    // "Status"; on the serial link the first query waits 200 ms.
    void startStatus() {
        rig.general().statusClicked();
        ASSERT_TRUE(rig.popups.busy.shown());
        if (GetParam() == LinkMode::Serial) rig.clock.advance(GeneralPage::kSerialQueryMs);
    }

    E2eRig rig;
};

TEST_P(GeneralFaultE2e, InputQueryLeftUnansweredIsSentTwiceThenTimesOut) {
    rig.device.faults(*sim::FaultKey::parse("01:04:05")).silent = true;
    const std::string in5 = hexOf({0x01, 0x04, 0x05});
    startStatus();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedCount(in5) == 1; }));
    rig.waitForSimToCatchUp();  // the matrix stays silent
    GeneralPage& page = rig.general();
    EXPECT_EQ(rig.simReceivedCount(in5), 1);
    EXPECT_TRUE(rig.popups.busy.shown());
    EXPECT_EQ(page.portLines()[4].text, "");

    rig.clock.advance(GeneralPage::kStepMs);
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedCount(in5) == 2; }));
    rig.waitForSimToCatchUp();
    EXPECT_TRUE(rig.popups.busy.shown());
    EXPECT_FALSE(rig.popups.notice.shown());

    rig.clock.advance(GeneralPage::kStepMs - 1);
    EXPECT_FALSE(rig.popups.notice.shown());
    rig.clock.advance(1);  // 10000 ms after the first IN5 query
    EXPECT_TRUE(rig.popups.notice.shown());
    EXPECT_EQ(rig.popups.notice.text(), "Time out!");
    EXPECT_FALSE(rig.popups.busy.shown());
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());

    // IN1 to OUTD keep what the matrix reported; nothing after IN5 was asked.
    std::vector<std::string> expected = expectedLines(rig.device.state());
    std::vector<std::string> shown = lineTexts(page);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(kLineNames[i]);
        const bool answered = (i < 8 ? i : i - 8) < 4;
        EXPECT_EQ(shown[i], answered ? expected[i] : "");
    }
    rig.waitForSimToCatchUp();
    EXPECT_EQ(portQueriesReceived(rig).size(), 10u);  // IN1..OUTD, then IN5 twice
    rig.clock.advance(1000);
    EXPECT_FALSE(rig.popups.notice.shown());
}

TEST_P(GeneralFaultE2e, StatusFillsTheDeviceAndVersionLinesFirst) {
    GeneralPage& page = rig.general();
    // The read after connecting showed the matrix as it was; "Status" reads it again.
    ASSERT_TRUE(waitFor([&] { return page.versionText() == "1.2"; }));
    rig.waitForSimToCatchUp();
    rig.device.state().typeCode = 2;
    rig.device.state().versionMinor = 5;
    startStatus();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return !rig.popups.busy.shown(); }));
    EXPECT_EQ(page.deviceText(), "HDBT MATRIX 8X8");
    EXPECT_EQ(page.versionText(), "1.5");
    const auto received = rig.simReceivedOf(0x01, 0x01);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(rig.simReceivedOf(0x01, 0x02).size(), 2u);  // the read after connecting, then Status's
    EXPECT_EQ(rig.simReceivedOf(0x01, 0x03).size(), 2u);
    EXPECT_EQ(page.portLines()[15].text, expectedLines(rig.device.state())[15]);
}

// The matrix drops the link in the middle of the chain: no "Getting status" for 10 s, no
// "Time out!": the chain ends at once, the page idle, the link shown closed.
TEST_P(GeneralFaultE2e, AMatrixGoingAwayDuringTheQueryEndsItAtOnce) {
    rig.device.faults(*sim::FaultKey::parse("01:04:05")).close = true;
    startStatus();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return !rig.popups.busy.shown(); }));
    const bool serial = GetParam() == LinkMode::Serial;
    EXPECT_EQ(rig.popups.notice.visibleText(),
              serial ? "The serial port COM3 went away." : "The matrix closed the connection.");
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    GeneralPage& page = rig.general();
    EXPECT_EQ(serial ? page.comButtonText() : page.tcpButtonText(), "Connect");
    EXPECT_EQ(serial ? page.comIcon() : page.tcpIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_FALSE(serial ? rig.state.comOpen : rig.state.linkUp);
    EXPECT_EQ(page.portLines()[3].text, expectedLines(rig.device.state())[3]) << "IN4 was read";
    rig.clock.advance(1500);
    EXPECT_FALSE(rig.popups.notice.shown());
    rig.clock.advance(20000);
    EXPECT_FALSE(rig.popups.notice.shown()) << "no late \"Time out!\"";
    EXPECT_FALSE(rig.popups.busy.shown());
}

TEST_P(GeneralFaultE2e, StandbyNoticeDuringTheQueryStopsIt) {
    rig.device.faults(*sim::FaultKey::parse("01:05:03")).silent = true;
    const std::string outC = hexOf({0x01, 0x05, 0x03});
    startStatus();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedCount(outC) == 1; }));

    rig.sim->sendStandbyNotice();
    ASSERT_TRUE(waitFor([&] { return rig.popups.notice.shown(); }));
    EXPECT_EQ(rig.popups.notice.text(), "Matrix is in standby mode!");
    EXPECT_FALSE(rig.popups.busy.shown());

    // The query is over: no resend, no "Time out!"; the notice closes after 2500 ms.
    rig.clock.advance(2499);
    EXPECT_TRUE(rig.popups.notice.shown());
    rig.clock.advance(1);
    EXPECT_FALSE(rig.popups.notice.shown());
    rig.clock.advance(20000);
    rig.waitForSimToCatchUp();
    EXPECT_EQ(rig.simReceivedCount(outC), 1);
    EXPECT_EQ(rig.popups.notice.text(), "Matrix is in standby mode!");
    EXPECT_FALSE(rig.popups.notice.shown());
}

TEST_P(GeneralFaultE2e, BeepAndIrClickedInOneTurnBothReachTheMatrixAndBothConfirm) {
    // Both frames leave in one event-loop turn, and the two confirmations come back together.
    GeneralPage& page = rig.general();
    const bool beep = page.beepChecked(), ir = page.irChecked();
    page.beepClicked();
    page.irClicked();
    ASSERT_TRUE(waitFor([&] { return page.beepChecked() != beep && page.irChecked() != ir; }))
        << "matrix received " << rig.simReceived().size() << " frames";
    EXPECT_EQ(rig.device.state().beepOn, !beep);
    EXPECT_EQ(rig.device.state().irOn, !ir);
}

INSTANTIATE_TEST_SUITE_P(Links, GeneralFaultE2e, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         linkName);

}  // namespace
}  // namespace tessaroute::testing
