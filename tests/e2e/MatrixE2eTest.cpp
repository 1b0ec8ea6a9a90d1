#include <gtest/gtest.h>

#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

constexpr std::array<std::uint8_t, 8> kMatrixRoutes{3, 1, 4, 1, 5, 2, 6, 8};

std::string routeSetHex(int input, int output) {
    return hexOf(MatrixPage::routeSet(input, output));
}

std::vector<std::string> routeQueries(int times) {
    std::vector<std::string> out;
    for (int t = 0; t < times; ++t)
        for (int k = 1; k <= 8; ++k) out.push_back(hexOf(MatrixPage::routeQuery(k)));
    return out;
}

std::array<int, 8> asInts(const std::array<std::uint8_t, 8>& a) {
    std::array<int, 8> out{};
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i];
    return out;
}

// The "Matrix" page, reached through the main window after the link was opened on "General".
class MatrixE2e : public ::testing::TestWithParam<LinkMode> {
  protected:
    void SetUp() override {
        rig.device.state().routes = kMatrixRoutes;
        rig.connectOver(GetParam());
        if (!HasFatalFailure()) rig.openMatrixPage();
    }
    bool serial() const { return GetParam() == LinkMode::Serial; }
    // The routes re-read at the end of a sequence: all sixteen queries answered.
    bool rereadDone() { return rig.simReceivedOf(0x02, 0x01).size() == 16 && !rig.matrix().routeBusy(); }

    E2eRig rig;
};

TEST_P(MatrixE2e, RefreshClickAndPresetsFollowTheMatrix) {
    MatrixPage& page = rig.matrix();
    // Take-over: the eight routes, asked one after the other.
    EXPECT_EQ(rig.simReceivedOf(0x02, 0x01), routeQueries(1));
    EXPECT_EQ(rig.checkedInputs(), asInts(kMatrixRoutes));
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(page.output(k).display, std::to_string(kMatrixRoutes[k - 1]));
        EXPECT_EQ(page.currentInput(k), kMatrixRoutes[k - 1]);
    }
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    EXPECT_FALSE(rig.popups.notice.shown());
    EXPECT_EQ(page.ownsTcpLink(), !serial());

    // A click routes on the matrix; the group shows it once confirmed.
    page.clickInput(2, 7);
    EXPECT_TRUE(page.routeBusy());
    EXPECT_EQ(page.output(2).checkedInput, 1);
    ASSERT_TRUE(waitFor([&] { return !page.routeBusy(); }));
    EXPECT_EQ(rig.simReceivedCount(routeSetHex(7, 2)), 1);
    EXPECT_EQ(rig.device.state().routes[1], 7);
    EXPECT_EQ(page.output(2).checkedInput, 7);
    EXPECT_EQ(page.output(2).display, "7");
    EXPECT_EQ(page.currentInput(2), 7);

    page.clickPresetList(0);  // "Setting1": input 2 everywhere
    EXPECT_EQ(page.selectedRowName(), "Setting1");
    // "Set" runs on whichever link is open.
    page.clickSet();
    EXPECT_EQ(page.messageBox(), "");
    ASSERT_TRUE(waitFor([&] { return rereadDone(); }));
    std::vector<std::string> sets;
    for (int k = 1; k <= 8; ++k) sets.push_back(routeSetHex(2, k));
    std::vector<std::string> received = rig.simReceivedOf(0x02, 0x03);
    EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.end()), sets);
    EXPECT_EQ(rig.simRoutes(), (std::array<int, 8>{2, 2, 2, 2, 2, 2, 2, 2}));
    // The grid shows what the matrix now has, read back at the end of the sequence.
    EXPECT_EQ(rig.simReceivedOf(0x02, 0x01), routeQueries(2));
    EXPECT_EQ(rig.checkedInputs(), rig.simRoutes());
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_FALSE(rig.popups.notice.shown());
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
}

TEST_P(MatrixE2e, UnansweredRouteSetEndsInTimeOutAndThePageWorksOn) {
    MatrixPage& page = rig.matrix();
    rig.device.faults(*sim::FaultKey::parse("02:03")).silent = true;
    page.clickInput(5, 3);
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedCount(routeSetHex(3, 5)) == 1; }));
    rig.waitForSimToCatchUp();  // the matrix stays silent
    EXPECT_TRUE(page.routeBusy());
    EXPECT_FALSE(rig.popups.busy.shown());

    rig.clock.advance(2999);
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(5)), GuardedExchange::Stage::Sent);
    rig.clock.advance(1);
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(5)), GuardedExchange::Stage::Resent);
    EXPECT_TRUE(rig.popups.busy.shown());
    EXPECT_EQ(rig.popups.busy.progressText(), "Please wait . . .");
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedCount(routeSetHex(3, 5)) == 2; }));

    rig.clock.advance(5000);
    EXPECT_FALSE(page.routeBusy());
    EXPECT_FALSE(rig.popups.busy.shown());
    EXPECT_TRUE(rig.popups.notice.shown());
    EXPECT_EQ(rig.popups.notice.text(), "Time out!");
    // Unknown now: the matrix may or may not have switched.
    EXPECT_EQ(page.output(5).checkedInput, 0);
    EXPECT_EQ(page.output(5).display, "-");
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    rig.clock.advance(1500);
    EXPECT_FALSE(rig.popups.notice.shown());

    rig.device.clearFaults();
    page.clickInput(5, 3);
    ASSERT_TRUE(waitFor([&] { return !page.routeBusy(); }));
    EXPECT_EQ(page.output(5).checkedInput, 3);
    EXPECT_EQ(rig.simReceivedCount(routeSetHex(3, 5)), 3);
}

// The link goes back to "General" and returns: each page gets it in turn and works on it.
TEST_P(MatrixE2e, LinkHandedBackToGeneralAndAgainToMatrix) {
    rig.device.state().outputConnected[3] = false;
    rig.logic.onPageLabelClicked(PageId::General);
    if (!serial()) {
        ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
    }
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    EXPECT_FALSE(rig.matrix().link().serial().isOpen());

    rig.general().statusClicked();
    if (serial()) rig.clock.advance(GeneralPage::kSerialQueryMs);
    ASSERT_TRUE(waitFor([&] { return !rig.popups.busy.shown(); }));
    EXPECT_EQ(rig.general().portLines()[11].text, "HDMI OUTD: Disconnect");
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();

    rig.openMatrixPage();
    if (HasFatalFailure()) return;
    EXPECT_EQ(rig.simReceivedOf(0x02, 0x01), routeQueries(2));
    rig.matrix().clickInput(1, 8);
    ASSERT_TRUE(waitFor([&] { return !rig.matrix().routeBusy(); }));
    EXPECT_EQ(rig.matrix().output(1).checkedInput, 8);
    EXPECT_EQ(rig.device.state().routes[0], 8);
}

// While a sequence runs, a click and a page switch wait for it; its confirmations stay its own.
TEST_P(MatrixE2e, SequenceRunsAloneUntilItsRereadEnds) {
    MatrixPage& page = rig.matrix();
    page.selectOutput(MatrixPage::kPortToPort);
    EXPECT_TRUE(page.sequenceRunning());
    page.clickInput(1, 5);
    rig.logic.onPageLabelClicked(PageId::General);
    EXPECT_EQ(rig.host.shown, PageId::Matrix);
    EXPECT_TRUE(rig.logic.selected(PageId::Matrix));

    ASSERT_TRUE(waitFor([&] { return rereadDone(); }));
    EXPECT_EQ(rig.simReceivedCount(routeSetHex(5, 1)), 0);
    EXPECT_EQ(rig.simReceivedCount(routeSetHex(1, 1)), 1);
    EXPECT_EQ(rig.checkedInputs(), rig.simRoutes());
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();

    rig.logic.onPageLabelClicked(PageId::General);
    EXPECT_EQ(rig.host.shown, PageId::General);
}

INSTANTIATE_TEST_SUITE_P(Links, MatrixE2e, ::testing::Values(LinkMode::Serial, LinkMode::Tcp), linkName);

// The operator closed the COM link: the "Matrix" page, created afterwards, neither opens the port
// nor routes over it.
TEST(MatrixComClosedE2e, PageCreatedAfterTheComLinkWasClosedLeavesThePortAlone) {
    E2eRig rig;
    rig.connectSerial();
    if (HasFatalFailure()) return;
    rig.general().comConnectClicked();  // "Disconnect"
    ASSERT_FALSE(rig.state.comOpen);
    const std::size_t received = rig.simReceived().size();

    rig.logic.onPageLabelClicked(PageId::Matrix);
    MatrixPage& page = rig.matrix();
    EXPECT_FALSE(page.link().serial().isOpen());
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    EXPECT_EQ(rig.popups.notice.visibleText(), "Open COM failed!");
    rig.clock.advance(1500);

    page.clickInput(2, 5);
    EXPECT_EQ(rig.popups.notice.visibleText(), "Open COM failed!");
    EXPECT_FALSE(page.routeBusy());
    runEventLoop(100);
    EXPECT_EQ(rig.simReceived().size(), received) << "nothing goes out on the closed link";
    EXPECT_FALSE(page.link().serial().isOpen());
}

TEST(MatrixCorruptionE2e, CorruptedConfirmationIsResentAndTheExchangeEnds) {
    enum class Corruption { Checksum, SignedSum };
    struct Case {
        const char* name;
        LinkMode link;
        Corruption corruption;
        bool onlyFirstReply;
        int sends;  // RouteSet frames the matrix receives
        bool timesOut;
    };
    static constexpr Case kCases[] = {
        {"serial, every reply with a wrong checksum", LinkMode::Serial, Corruption::Checksum, false, 2, true},
        {"serial, only the first reply corrupted", LinkMode::Serial, Corruption::Checksum, true, 2, false},
        // An 8-bit sum of 0 is well formed however the signed bytes add up: the reply confirms.
        {"serial, every reply with a nonzero signed sum", LinkMode::Serial, Corruption::SignedSum, false, 1,
         false},
        // Over TCP no checksum is tested.
        {"tcp, every reply with a wrong checksum", LinkMode::Tcp, Corruption::Checksum, false, 1, false},
        {"tcp, every reply with a nonzero signed sum", LinkMode::Tcp, Corruption::SignedSum, false, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        E2eRig rig;
        rig.connectOver(c.link);
        if (!::testing::Test::HasFatalFailure()) rig.openMatrixPage();
        if (::testing::Test::HasFatalFailure()) return;
        MatrixPage& page = rig.matrix();

        sim::CommandFaults& faults = rig.device.faults(*sim::FaultKey::parse("02:03"));
        (c.corruption == Corruption::Checksum ? faults.badChecksum : faults.unsignedSumOnly) = true;
        if (c.onlyFirstReply)
            QObject::connect(rig.sim.get(), &sim::SimServer::frameHandled, rig.sim.get(),
                             [&rig] { rig.device.clearFaults(); });

        const int before = rig.device.state().routes[3];
        ASSERT_EQ(page.output(4).checkedInput, before);
        page.clickInput(4, 6);
        ASSERT_TRUE(waitFor([&] { return !page.routeBusy(); }));
        rig.waitForSimToCatchUp();
        EXPECT_EQ(rig.simReceivedCount(routeSetHex(6, 4)), c.sends);
        EXPECT_EQ(rig.popups.notice.shown(), c.timesOut);
        if (c.timesOut) {
            EXPECT_EQ(rig.popups.notice.text(), "Time out!");
        }
        // After the final time-out the matrix may or may not have switched: no button lit, a dash.
        EXPECT_EQ(page.output(4).checkedInput, c.timesOut ? 0 : 6);
        EXPECT_EQ(page.output(4).display, c.timesOut ? "-" : "6");
        EXPECT_EQ(page.currentInput(4), c.timesOut ? before : 6);
        EXPECT_FALSE(rig.popups.busy.shown());
        EXPECT_TRUE(rig.logic.pageButtonsEnabled());

        // Nothing left pending: no later resend, no late "Time out!".
        rig.clock.advance(20000);
        rig.waitForSimToCatchUp();
        EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(4)), GuardedExchange::Stage::Idle);
        EXPECT_EQ(rig.simReceivedCount(routeSetHex(6, 4)), c.sends);
        EXPECT_FALSE(rig.popups.notice.shown());
    }
}

}  // namespace
}  // namespace tessaroute::testing
