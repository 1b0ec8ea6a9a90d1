#include <gtest/gtest.h>

#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

// The failure reached the main window once and closed the COM link on the "General" page.
void expectComLinkClosedOnce(E2eRig& rig) {
    ASSERT_TRUE(waitFor([&] { return rig.serialFailures > 0; }));
    runEventLoop(200);  // a vanished peer must not be reported again and again
    EXPECT_EQ(rig.serialFailures, 1);
    GeneralPage& page = rig.general();
    EXPECT_FALSE(rig.state.comOpen);
    EXPECT_EQ(page.comButtonText(), "Connect");
    EXPECT_EQ(page.comIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_TRUE(page.enables().portList);
    EXPECT_FALSE(page.link().serial().isOpen());
}

TEST(SerialLossE2e, DeviceVanishingUnderTheGeneralPageClosesTheComLinkAndComesBack) {
    E2eRig rig;
    rig.device.faults(*sim::FaultKey::parse("01:0B")).close = true;  // the beep read kills the link
    ASSERT_TRUE(rig.sim->addSerial(rig.com3())) << rig.sim->errorString().toStdString();
    rig.clock.advance(GeneralPage::kPortProbeMs);
    GeneralPage& page = rig.general();
    ASSERT_EQ(page.portEntries().size(), 1u);
    page.selectPort(0);
    page.comConnectClicked();
    ASSERT_TRUE(rig.state.comOpen);

    expectComLinkClosedOnce(rig);
    if (HasFatalFailure()) return;
    EXPECT_EQ(rig.simReceivedOf(0x01, 0x0B).size(), 1u);
    // A page entered then says what happened: it opened nothing.
    rig.clock.advance(GeneralPage::kPortProbeMs);
    rig.clock.advance(1500);
    rig.logic.onPageLabelClicked(PageId::Edid);
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    EXPECT_EQ(rig.popups.notice.visibleText(), "The serial port COM3 went away.");
    rig.logic.onPageLabelClicked(PageId::General);
    rig.clock.advance(1500);

    // The probing runs again and finds the fresh device behind COM3; the link opens anew.
    rig.device.clearFaults();
    rig.clock.advance(GeneralPage::kPortProbeMs);
    ASSERT_EQ(page.portEntries().size(), 1u);
    EXPECT_EQ(page.portEntries()[0].name, "COM3");
    page.comConnectClicked();
    ASSERT_TRUE(rig.state.comOpen);
    rig.waitForSwitchReads();
    EXPECT_EQ(page.comButtonText(), "Disconnect");
    EXPECT_EQ(rig.serialFailures, 1);
}

TEST(SerialLossE2e, MatrixGoingAwayUnderTheMatrixPageClosesTheComLinkEverywhere) {
    E2eRig rig;
    rig.connectSerial();
    if (HasFatalFailure()) return;
    rig.openMatrixPage();
    if (HasFatalFailure()) return;
    MatrixPage& matrix = rig.matrix();
    ASSERT_TRUE(matrix.link().serial().isOpen());
    EXPECT_FALSE(rig.general().link().serial().isOpen());  // released by the page switch

    rig.sim.reset();  // the simulator and its pseudo-terminal are gone
    expectComLinkClosedOnce(rig);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(matrix.link().serial().isOpen());

    // COM3 is gone from the list, and the Matrix page refuses to route, saying what happened: it
    // tried to open nothing.
    rig.clock.advance(GeneralPage::kPortProbeMs);
    EXPECT_TRUE(rig.general().portEntries().empty());
    matrix.clickInput(1, 2);
    EXPECT_FALSE(matrix.routeBusy());
    EXPECT_TRUE(rig.popups.notice.shown());
    EXPECT_EQ(rig.popups.notice.text(), "The serial port COM3 went away.");
    // Another page entered says the same: nothing was opened there either.
    rig.clock.advance(1500);
    rig.logic.onPageLabelClicked(PageId::Edid);
    rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
    EXPECT_EQ(rig.popups.notice.visibleText(), "The serial port COM3 went away.");
}

TEST(SerialLossE2e, RouteInFlightWhenTheDeviceVanishesEndsAtOnce) {
    E2eRig rig;
    rig.connectSerial();
    if (HasFatalFailure()) return;
    rig.openMatrixPage();
    if (HasFatalFailure()) return;
    MatrixPage& page = rig.matrix();
    rig.device.faults(*sim::FaultKey::parse("02:03")).close = true;  // the route kills the link
    page.clickInput(2, 3);
    expectComLinkClosedOnce(rig);
    if (HasFatalFailure()) return;

    // No answer can come on a failed port: the route ends now, the page idle, one notice.
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(rig.popups.notice.visibleText(), "The serial port COM3 went away.");
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
    EXPECT_EQ(page.output(2).checkedInput, 2);
    EXPECT_TRUE(page.output(2).stale);
    rig.clock.advance(1500);
    EXPECT_FALSE(rig.popups.notice.shown());
    rig.clock.advance(3000 + 5000);
    EXPECT_FALSE(rig.popups.notice.shown()) << "no late \"Time out!\"";
    EXPECT_EQ(rig.serialFailures, 1);
}

}  // namespace
}  // namespace tessaroute::testing
