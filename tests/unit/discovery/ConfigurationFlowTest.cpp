/*
 * Runs a configuration from the dialog's OK to the popup's last text, with the dialog, the
 * main-window logic and the popup sharing one rig and one clock. OK sends the record and shows the
 * popup; a confirming answer leads to a search on the General page, while a refusal or silence
 * ends in the failure text. Several tests stop one millisecond short of a deadline and then step
 * onto it, so a changed delay shows up at once.
 */
#include <gtest/gtest.h>

#include "discovery/NetworkConfig.h"
#include "unit/shell/ShellFixture.h"

namespace tessaroute::testing {
namespace {

// The dialog's logic reporting to the real main-window logic: the configure popup and timers 7 to 10
// on one virtual clock, the General page's search counted by a fake page.
struct ConfigurationFlowTest : ::testing::Test {
    ShellRig rig;
    FakeDiscoverySocket socket;
    NetworkConfig config{rig.state, socket, rig.popups, rig.logic, rig.clock.create()};
    ConfigurePopup& popup = rig.logic.configurePopup();
    FakePage& general = rig.page(PageId::General);

    ConfigurationFlowTest() { rig.state.matrixAddress = "192.168.1.50"; }
    void configure() {
        config.open("001122334455");
        config.okClicked();
        ASSERT_TRUE(popup.shown());
        ASSERT_EQ(popup.text(), "Configuring . . .");
    }
    // The buffer starts as the record just sent, whose status byte is 0xFF and confirms nothing.
    // Only the status byte is changed after that, so the sum byte keeps its sent value and the
    // answer is still expected to count.
    void matrixAnswers(std::uint8_t status) {
        Bytes answer(config.record().view().begin(), config.record().view().end());
        socket.receive(answer);  // the program's own broadcast comes back first
        answer[NetConfigRecord::kStatus] = status;
        socket.receive(answer);
    }
};

TEST_F(ConfigurationFlowTest, ConfirmedThenSearchedAgainAndFound) {
    configure();
    rig.clock.advance(300);
    matrixAnswers(0x00);
    EXPECT_EQ(popup.text(), "Matrix configuration completed successfully!");
    // The 2000 ms run from the answer, not from OK, which was 300 ms earlier.
    rig.clock.advance(1999);
    EXPECT_EQ(general.searches, 0);
    rig.clock.advance(1);
    EXPECT_EQ(popup.text(), "Searching Matrix IP . . .");
    rig.clock.advance(500);
    EXPECT_EQ(general.searches, 1);
    rig.logic.notify(Notification::MatrixAnswered, MainWindowLogic::kMatrixFound);
    EXPECT_FALSE(popup.shown());
    rig.clock.advance(20000);
    EXPECT_FALSE(popup.shown());
}

TEST_F(ConfigurationFlowTest, ConfirmedButTheSearchFindsNothing) {
    configure();
    matrixAnswers(0x00);
    rig.clock.advance(2000 + 500 + 4999);
    EXPECT_EQ(popup.text(), "Searching Matrix IP . . .");
    rig.clock.advance(1);
    EXPECT_EQ(popup.text(), "Search Matrix IP failed!");
    rig.clock.advance(500);
    EXPECT_FALSE(popup.shown());
}

TEST_F(ConfigurationFlowTest, ARefusalIsNoSuccessAndTheLimitReportsFailure) {
    configure();
    matrixAnswers(0x01);
    rig.clock.advance(9999);
    EXPECT_EQ(popup.text().rfind("Configuring", 0), 0u);
    rig.clock.advance(1);
    EXPECT_EQ(popup.text(), "configure failed!");
    rig.clock.advance(2000);
    EXPECT_FALSE(popup.shown());
    EXPECT_EQ(general.searches, 0);
}

TEST_F(ConfigurationFlowTest, AnUnansweredSendAfterAConfirmedOneIsReportedAsFailure) {
    configure();
    matrixAnswers(0x00);
    rig.clock.advance(2000 + 500);
    rig.logic.notify(Notification::MatrixAnswered, MainWindowLogic::kMatrixFound);
    ASSERT_TRUE(popup.configurationSucceeded());

    // The success flag is still set from the first round, so sending again has to clear it at
    // once, not when the limit is reached.
    configure();
    EXPECT_FALSE(popup.configurationSucceeded());
    rig.clock.advance(10000);
    EXPECT_EQ(popup.text(), "configure failed!");
}

}  // namespace
}  // namespace tessaroute::testing
