/*
 * Checks the beep and IR switches: how their state is read when a link opens, how a click asks the
 * matrix to change one, and what the replies do to the boxes. On opening, each reply sets off the
 * next read, with IR (0x0A) and then beep (0x0B) at the end. A click sends a set command and
 * leaves the box alone; the confirmation toggles it. Losing the link makes both settings unknown,
 * and a click on beep then sends a read in place of a set.
 */
#include "GeneralPageFixture.h"

namespace tessaroute::testing {
namespace {

// The reads go out one at a time: three for the device, then IR, then beep. The count of five at
// the end shows that no port query follows, unlike in the status chain.
TEST_F(GeneralPageTest, OpeningTheComLinkReadsTheDeviceThenIrThenBeep) {
    page->comConnectClicked();
    EXPECT_EQ(serial.writtenHex(), std::vector<std::string>{hexOf({0x01, 0x01, 0x00})});
    answerDeviceRead();
    EXPECT_EQ(serial.writtenHex(),
              (std::vector<std::string>{hexOf({0x01, 0x01, 0x00}), hexOf({0x01, 0x02, 0x00}),
                                        hexOf({0x01, 0x03, 0x00}), hexOf({0x01, 0x0A, 0x00})}));
    serial.receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(page->irChecked());
    EXPECT_EQ(serial.writtenHex().back(), hexOf({0x01, 0x0B, 0x00}));
    serial.receive(frameOf({0x01, 0x0B, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(page->beepChecked());
    EXPECT_EQ(serial.written.size(), 5u);
}

TEST_F(GeneralPageTest, SettingRepliesCheckOrUncheck) {
    struct Case {
        std::uint8_t command;
        std::uint8_t value;
        bool checked;
    };
    const Case cases[] = {
        {0x0B, 0x01, true}, {0x0B, 0xFF, false}, {0x0B, 0x00, true}, {0x0A, 0xFF, false}, {0x0A, 0x05, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.command) << " " << int(c.value));
        FreshGeneralPage rig;
        rig.matrix.valueByte[c.command] = c.value;
        // The other switch is scripted to the opposite state, so a reply that lands in the wrong
        // box shows up. 0xFF is the value that unchecks; the others tried here check.
        rig.matrix.valueByte[c.command == 0x0B ? 0x0A : 0x0B] = c.checked ? 0xFF : 0x00;
        rig.openCom();
        rig.answerSerial();
        EXPECT_EQ(c.command == 0x0B ? rig.page->beepChecked() : rig.page->irChecked(), c.checked);
        EXPECT_NE(c.command == 0x0B ? rig.page->irChecked() : rig.page->beepChecked(), c.checked);
    }
}

TEST_F(GeneralPageTest, IrSettingOverTcpNeedsByteFourZero) {
    connectTcp();
    // Byte 4 is 1, so this reply leaves the box unchecked; the next one has 0 there, checks it and
    // is followed by the beep read.
    tcp.receive(frameOf({0x01, 0x0A, 0x01, 0x00, 0x00}));
    EXPECT_FALSE(page->irChecked());
    tcp.receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(page->irChecked());
    EXPECT_EQ(tcp.sentHex().back(), hexOf({0x01, 0x0B, 0x00}));
}

TEST_F(GeneralPageTest, BeepAndIrConfirmationsInOneTcpReadBothToggle) {
    connectTcp();
    page->beepClicked();
    page->irClicked();
    // 06 confirms beep and 05 confirms IR. A reader that stopped after the first frame would leave
    // IR unchecked.
    tcp.receive(joined({frameOf({0x06, 0x01, 0x0F, 0x00, 0x00}), frameOf({0x05, 0x01, 0x0F, 0x00, 0x00})}));
    EXPECT_TRUE(page->beepChecked());
    EXPECT_TRUE(page->irChecked());
}

// Byte 4 of the request is 0x0F for on and 0xF0 for off, chosen from the box as it stands at the
// click. In the confirmation byte 6 must be 0: the last reply has 1 there, so the box stays
// checked.
TEST_F(GeneralPageTest, BeepClickOnlySendsAndTheConfirmationToggles) {
    openCom();
    serial.written.clear();
    page->beepClicked();
    EXPECT_EQ(serial.writtenHex(), std::vector<std::string>{"A5 5B 06 01 0F 00 00 00 00 00 00 00 EA"});
    EXPECT_FALSE(page->beepChecked());
    serial.receive(frameOf({0x06, 0x01, 0x0F, 0x00, 0x00}));
    EXPECT_TRUE(page->beepChecked());

    page->beepClicked();  // checked: ask to disable
    EXPECT_EQ(serial.writtenHex().back(), hexOf({0x06, 0x01, 0xF0}));
    serial.receive(frameOf({0x06, 0x01, 0xF0, 0x00, 0x01}));  // refused
    EXPECT_TRUE(page->beepChecked());
}

// Both clicks find the box unchecked and so send the same request for on. A confirmation toggles
// the box rather than copying the value asked for: the first checks it, the second unchecks it.
TEST_F(GeneralPageTest, TwoClicksBeforeTheConfirmationToggleTwice) {
    openCom();
    serial.written.clear();
    page->beepClicked();
    page->beepClicked();
    EXPECT_EQ(serial.writtenHex(), std::vector<std::string>(2, "A5 5B 06 01 0F 00 00 00 00 00 00 00 EA"));
    serial.receive(frameOf({0x06, 0x01, 0x0F, 0x00, 0x00}));
    EXPECT_TRUE(page->beepChecked());
    serial.receive(frameOf({0x06, 0x01, 0x0F, 0x00, 0x00}));
    EXPECT_FALSE(page->beepChecked());
}

TEST_F(GeneralPageTest, IrClickSendsTheIrSet) {
    openCom();
    page->irClicked();
    EXPECT_EQ(serial.writtenHex().back(), hexOf({0x05, 0x01, 0x0F}));
    serial.receive(frameOf({0x05, 0x01, 0x0F, 0x00, 0x00}));
    EXPECT_TRUE(page->irChecked());
    EXPECT_FALSE(page->beepChecked());
}

TEST_F(GeneralPageTest, ClicksWithTheLinkClosedShowTheNotice) {
    struct Case {
        bool tcp;
        const char* notice;
    };
    for (const Case c : {Case{false, "Open COM failed!"}, Case{true, "Connect to Matrix failed!"}}) {
        SCOPED_TRACE(c.notice);
        if (c.tcp) page->selectTcpMode();
        page->beepClicked();
        EXPECT_EQ(popups.notice.visibleText(), c.notice);
        EXPECT_TRUE(serial.written.empty());
        EXPECT_TRUE(tcp.sent.empty());
        // Lets the notice run out, so the TCP row starts without one.
        clock.advance(1500);
        EXPECT_FALSE(popups.notice.shown());
    }
}

// After a lost link the boxes show the settings as not known until the matrix reports them again;
// a click meanwhile reads the setting instead of guessing which way to switch it.
TEST_F(GeneralPageTest, SettingsAreUnknownFromALostLinkUntilReadAgain) {
    for (LinkLoss loss : {LinkLoss::Serial, LinkLoss::Tcp}) {
        SCOPED_TRACE(loss == LinkLoss::Serial ? "serial" : "TCP");
        FreshGeneralPage rig;
        if (loss == LinkLoss::Serial) {
            rig.openCom();
            rig.answerSerial();
        } else {
            rig.connectTcp();
            rig.answerTcp();
        }
        // Both settings must be known beforehand, or the checks after the loss would prove
        // nothing.
        ASSERT_TRUE(rig.page->beepKnown() && rig.page->beepChecked());
        ASSERT_TRUE(rig.page->irKnown());
        if (loss == LinkLoss::Serial) {
            rig.page->linkLost(LinkLoss::Serial);  // as the main window passes a port failure on
            rig.page->closeCom();
        } else {
            rig.tcp.peerCloses();
        }
        EXPECT_FALSE(rig.page->beepKnown());
        EXPECT_FALSE(rig.page->irKnown());
        // A confirmation of an earlier set tells nothing about the value now.
        const CommandFrame confirmation = frameOf({0x06, 0x01, 0x00, 0x00, 0x00});
        loss == LinkLoss::Serial ? rig.serial.receive(confirmation) : rig.tcp.receive(confirmation);
        EXPECT_FALSE(rig.page->beepKnown());

        loss == LinkLoss::Serial ? rig.openCom() : rig.connectTcp();
        // Taken once the link is open again but before the matrix has answered, so beep is still
        // unknown. The click must then add exactly one frame, the beep read 01 0B 00.
        const std::size_t before = rig.tcp.sent.size() + rig.serial.written.size();
        rig.page->beepClicked();
        const std::string last =
            loss == LinkLoss::Serial ? toHex(rig.serial.written.back()) : rig.tcp.sentHex().back();
        EXPECT_EQ(rig.tcp.sent.size() + rig.serial.written.size(), before + 1);
        EXPECT_EQ(last, hexOf({0x01, 0x0B, 0x00})) << "read, not set";
        loss == LinkLoss::Serial ? rig.answerSerial() : rig.answerTcp();
        EXPECT_TRUE(rig.page->beepKnown());
        EXPECT_TRUE(rig.page->irKnown());
    }
}

}  // namespace
}  // namespace tessaroute::testing
