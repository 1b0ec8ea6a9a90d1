#include <gtest/gtest.h>

#include <QTcpSocket>

#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

// A matrix behind a slow network: the simulator holds its accepts with a full queue, so a connect
// completes only once the hold ends, on the retried SYN about a second after it was sent.
class SlowConnectE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.sim->setTcpBacklog(0);
        rig.listenTcp();
        if (HasFatalFailure()) return;
        hold();
    }
    // A connection of someone else's fills the queue while the accepts are held.
    void hold() {
        rig.sim->holdTcpAccepts(true);
        filler.connectToHost(rig.address, E2eRig::kMatrixPort);
        ASSERT_TRUE(filler.waitForConnected(E2eRig::kWaitMs));
    }
    void pressConnect() {
        rig.general().selectTcpMode();
        rig.general().enterMatrixAddress(rig.address.toStdString());
        rig.general().tcpConnectClicked();
        runEventLoop(200);
        ASSERT_FALSE(rig.state.socketConnected) << "the connect was not held back";
    }

    E2eRig rig;
    QTcpSocket filler;
};

TEST_F(SlowConnectE2e, AConnectionCompletingAfterASecondIsConfirmedAndWorks) {
    pressConnect();
    if (HasFatalFailure()) return;
    rig.clock.advance(100);  // where a single look at 100 ms gave up
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    rig.sim->holdTcpAccepts(false);
    ASSERT_TRUE(waitFor([&] { return rig.state.linkUp; }));
    EXPECT_EQ(rig.general().tcpButtonText(), "Disconnect");
    EXPECT_EQ(rig.general().tcpIcon(), GeneralPage::LinkIcon::Open);
    rig.waitForSwitchReads();
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
}

TEST_F(SlowConnectE2e, AConnectionNotCompleteAfterThreeSecondsIsClosed) {
    pressConnect();
    if (HasFatalFailure()) return;
    rig.clock.advance(GeneralPage::kConnectWaitMs);
    EXPECT_EQ(rig.popups.notice.visibleText(), "Connect to Matrix failed!");
    EXPECT_EQ(rig.general().tcpButtonText(), "Connect");
    rig.sim->holdTcpAccepts(false);
    // The retried SYN would connect about a second after the press; nothing is left to retry.
    runEventLoop(1500);
    EXPECT_FALSE(rig.state.socketConnected);
    EXPECT_EQ(rig.sim->tcpClientCount(), 1) << "only the filler connected";
    EXPECT_EQ(rig.general().tcpButtonText(), "Connect");
}

TEST_F(SlowConnectE2e, ThePageSwitchWaitsForASlowConnectThenRefreshes) {
    rig.sim->holdTcpAccepts(false);
    ASSERT_TRUE(waitFor([&] { return rig.sim->tcpClientCount() == 1; }));
    rig.connectTcp();
    if (HasFatalFailure()) return;
    filler.abort();
    ASSERT_TRUE(waitFor([&] { return rig.sim->tcpClientCount() == 1; }));
    hold();
    if (HasFatalFailure()) return;
    rig.device.state().routes = {2, 3, 4, 5, 6, 7, 8, 1};

    rig.logic.onPageLabelClicked(PageId::Matrix);
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    runEventLoop(200);
    ASSERT_FALSE(rig.state.socketConnected) << "the connect was not held back";
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    EXPECT_FALSE(rig.matrix().routeBusy());

    rig.sim->holdTcpAccepts(false);
    ASSERT_TRUE(
        waitFor([&] { return rig.simReceivedOf(0x02, 0x01).size() == 8 && !rig.matrix().routeBusy(); }));
    EXPECT_EQ(rig.checkedInputs(), rig.simRoutes());
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    EXPECT_TRUE(rig.matrix().ownsTcpLink());
}

}  // namespace
}  // namespace tessaroute::testing
