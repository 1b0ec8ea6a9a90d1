/*
 * Checks when the busy display, the message box and the configure popup tell their observer of a
 * change, and what text they hold then. The configure popup runs on a virtual clock, so its 500 ms
 * dots, its 10 s limit and the 2 s until it closes are stepped to the exact millisecond. The
 * fixture turns the notifications into a list of texts that the tests compare.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "link/VirtualClock.h"
#include "page/Popups.h"
#include "shell/ConfigurePopup.h"

namespace tessaroute {
namespace {

TEST(BusyStateTest, ClosingTwiceIsHarmless) {
    BusyState busy;
    int changes = 0;
    busy.setObserver([&] { ++changes; });
    busy.setProgressText("Setting . . .");
    busy.open();
    busy.close();
    busy.close();
    EXPECT_FALSE(busy.shown());
    // One change for open() and one for the first close(); the second close() must not notify.
    EXPECT_EQ(changes, 2);
    busy.open();
    EXPECT_TRUE(busy.shown());
    EXPECT_EQ(busy.visibleText(), "Setting . . .");
}

TEST(MessageBoxStateTest, KeepsTheFirstTextUntilOkAndThenOpensAgain) {
    MessageBoxState box;
    int changes = 0;
    box.setObserver([&] { ++changes; });
    box.show("first");
    box.show("second");
    EXPECT_TRUE(box.shown());
    EXPECT_EQ(box.text(), "first");
    box.close();
    box.close();
    EXPECT_FALSE(box.shown());
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(changes, 2);
    box.show("second");
    EXPECT_EQ(box.text(), "second");
}

struct ConfigurePopupTest : ::testing::Test {
    // Must be declared before popup, whose initializer calls create() on it.
    VirtualClock clock;
    ConfigurePopup popup{clock.create()};
    std::vector<std::string> seen;
    void SetUp() override {
        popup.setObserver([this] { seen.push_back(popup.shown() ? popup.text() : "<closed>"); });
    }
};

TEST_F(ConfigurePopupTest, DotSequenceCarriesOverBetweenOpenings) {
    popup.open();
    clock.advance(1000);
    popup.close();
    popup.open();
    clock.advance(1500);
    // Each opening starts with three dots, but the next step goes on from the last one: the first
    // run stopped on three dots at 1000 ms, so the second shows one dot after 500 ms.
    EXPECT_EQ(seen, (std::vector<std::string>{"Configuring . . .", "Configuring . .  ", "Configuring . . .",
                                              "<closed>", "Configuring . . .", "Configuring .    ",
                                              "Configuring . .  ", "Configuring . . ."}));
}

TEST_F(ConfigurePopupTest, TheLimitReportsTheOutcomeAndClosesTwoSecondsLater) {
    for (bool succeeded : {false, true}) {
        SCOPED_TRACE(succeeded);
        popup.setConfigurationSucceeded(succeeded);
        popup.open();
        clock.advance(9999);
        EXPECT_NE(popup.text(), "configure failed!");
        clock.advance(1);
        EXPECT_EQ(popup.text(),
                  succeeded ? "Matrix configuration completed successfully!" : "configure failed!");
        // The outcome is used up once reported, so a later run does not inherit a success.
        EXPECT_FALSE(popup.configurationSucceeded());
        const std::string shown = popup.text();
        clock.advance(1999);
        EXPECT_TRUE(popup.shown());
        EXPECT_EQ(popup.text(), shown);  // the animation stopped with the limit
        clock.advance(1);
        EXPECT_FALSE(popup.shown());
    }
}

TEST_F(ConfigurePopupTest, SetTextStopsTheAnimationAndTheLimitAndDoesNothingWhileClosed) {
    popup.setText("ignored");
    EXPECT_TRUE(seen.empty());
    popup.open();
    popup.setText("Searching Matrix IP . . .");
    clock.advance(60000);
    EXPECT_TRUE(popup.shown());
    EXPECT_EQ(popup.text(), "Searching Matrix IP . . .");
    popup.close();
    popup.close();
    EXPECT_EQ(seen.back(), "<closed>");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "<closed>"), 1);
}

TEST_F(ConfigurePopupTest, OpeningWhileOpenIsIgnored) {
    popup.open();
    clock.advance(500);
    popup.open();
    EXPECT_EQ(popup.text(), "Configuring . .  ");
    // 500 + 9500 ms is the limit counted from the first open(); a restarted count would have 500
    // ms left.
    clock.advance(9500);
    EXPECT_EQ(popup.text(), "configure failed!");
}

}  // namespace
}  // namespace tessaroute
