#include <gtest/gtest.h>

#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

// The simulator goes away and comes back on the same address, with the same matrix state.
void restartSimulator(E2eRig& rig) {
    rig.sim.reset();
    rig.sim = std::make_unique<sim::SimServer>(rig.device);
    rig.sim->setLog(&rig.simLog);
    rig.listenTcp();
}

// The matrix closes the TCP link while nothing is asked: the General page shows it closed at once,
// a page switch then tells the link went away under a red disc, and "Connect" connects again.
TEST(TcpLossE2e, AClosedLinkShowsClosedAndTheNextConnectConnects) {
    E2eRig rig;
    rig.connectOver(LinkMode::Tcp);
    if (HasFatalFailure()) return;
    GeneralPage& page = rig.general();
    ASSERT_EQ(page.tcpIcon(), GeneralPage::LinkIcon::Open);

    rig.sim.reset();
    ASSERT_TRUE(waitFor([&] { return !rig.state.linkUp; }));
    EXPECT_EQ(page.tcpIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_EQ(page.tcpButtonText(), "Connect");
    EXPECT_FALSE(rig.state.socketConnected);
    EXPECT_FALSE(rig.popups.notice.shown()) << "nothing was waiting for an answer";
    EXPECT_FALSE(page.beepKnown());

    // Nothing is tried at the switch: the notice names the loss.
    rig.logic.onPageLabelClicked(PageId::Matrix);
    EXPECT_EQ(rig.popups.notice.visibleText(), "The matrix closed the connection.");
    rig.clock.advance(1500);
    rig.logic.onPageLabelClicked(PageId::General);
    rig.clock.advance(1500);

    restartSimulator(rig);
    if (HasFatalFailure()) return;
    rig.confirmTcp();  // a fresh connection, not a "Disconnect" of the dead one
    if (HasFatalFailure()) return;
    EXPECT_EQ(page.tcpButtonText(), "Disconnect");
    EXPECT_TRUE(page.beepKnown());
    rig.openMatrixPage();
    if (HasFatalFailure()) return;
    EXPECT_EQ(rig.checkedInputs(), rig.simRoutes());
}

// A route waiting for its confirmation when the link goes ends at once with the page idle; the
// routes stay in view as stale until "Refresh" reads them again on the restored link.
TEST(TcpLossE2e, ARouteInFlightEndsAtOnceAndTheRoutesAreStaleUntilRefreshed) {
    E2eRig rig;
    rig.device.state().routes = {3, 1, 4, 1, 5, 2, 6, 8};
    rig.connectOver(LinkMode::Tcp);
    if (!HasFatalFailure()) rig.openMatrixPage();
    if (HasFatalFailure()) return;
    MatrixPage& page = rig.matrix();
    rig.device.faults(*sim::FaultKey::parse("02:03")).close = true;
    page.clickInput(2, 7);
    ASSERT_TRUE(waitFor([&] { return !page.routeBusy(); }));
    EXPECT_EQ(rig.popups.notice.visibleText(), "The matrix closed the connection.");
    EXPECT_FALSE(rig.popups.busy.shown());
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    EXPECT_EQ(rig.general().tcpIcon(), GeneralPage::LinkIcon::Closed);
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(page.output(k).stale) << k;
    EXPECT_EQ(page.output(3).display, "4");
    rig.clock.advance(20000);
    EXPECT_FALSE(rig.popups.notice.shown()) << "no late \"Time out!\"";

    // Meanwhile the front panel switched output 3; the link comes back and "Refresh" tells.
    rig.device.clearFaults();
    rig.device.state().routes[2] = 8;
    rig.logic.onPageLabelClicked(PageId::General);
    rig.clock.advance(1500);
    rig.confirmTcp();
    if (HasFatalFailure()) return;
    rig.logic.onPageLabelClicked(PageId::Matrix);
    ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
    page.clickRefresh();
    ASSERT_TRUE(page.routeBusy());
    ASSERT_TRUE(waitFor([&] { return !page.routeBusy(); }));
    EXPECT_EQ(page.output(3).display, "8");
    EXPECT_EQ(rig.checkedInputs(), rig.simRoutes());
    for (int k = 1; k <= 8; ++k) EXPECT_FALSE(page.output(k).stale) << k;
}

}  // namespace
}  // namespace tessaroute::testing
