/*
 * Clicks the EDID page's buttons, feeds it matrix frames through EdidHarness and moves a virtual
 * clock, then checks the frames sent, the popups, the busy state and the timers. A Set runs as
 * prepare, answer, command, answer; a Copy asks first whether the chosen output has a display.
 * Afterwards the page reads the changed labels back with status queries that no longer keep it
 * busy. The fixture's tests run on serial and on TCP, and the plain tests cover page entry, what
 * is special to TCP, a missing link and the limits of the selections.
 */
#include <gtest/gtest.h>

#include <functional>

#include "unit/edid/EdidHarness.h"

namespace tessaroute {
namespace {

using testing::EdidHarness;
using Kind = EdidPage::OperationKind;
using Wire = std::vector<std::string>;

// Entered through page entry (every input on the default EDID), on either link.
struct EdidOnBothLinks : ::testing::TestWithParam<LinkMode> {
    EdidOnBothLinks() { h.enter(); }
    EdidHarness h{GetParam()};
    EdidPage& page = *h.page;
};

TEST_P(EdidOnBothLinks, DefaultEdidToAllInputsThenAnUnguardedStatusChain) {
    page.selectMode(edid::kDefaultEdidMode);
    page.selectSetTarget(edid::kAllInputs);
    page.clickSet();
    // The click sends just the prepare frame; the command that carries the selections waits for
    // its answer.
    EXPECT_EQ(h.wire(), Wire{EdidHarness::kPrepare});
    EXPECT_TRUE(page.busy());
    EXPECT_TRUE(h.popups.busy.shown());
    EXPECT_EQ(h.popups.busy.visibleText(), "Setting . . .");

    h.fromMatrix(EdidHarness::prepareDone());
    EXPECT_EQ(h.lastSent(), "A5 5B 03 09 FE 00 00 00 00 00 00 00 F6");
    EXPECT_EQ(page.runningStep(), edid::Step::DefaultAll);
    EXPECT_TRUE(page.busy());

    h.fromMatrix({0x03, 0x09, 0x00});
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_EQ(page.operationKind(), Kind::StatusChain);
    // One notification for the whole Set: the status chain that follows adds none.
    EXPECT_EQ(h.busyNotifications(), std::vector<int>{0});
    // Each answer triggers the query for the next input, so the replies have to come in order.
    // After the eighth the chain stops, which the count of 2 + 8 frames below confirms.
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(n));
        EXPECT_FALSE(h.anyExchangeTimer()) << "the chain runs without timers";
        h.fromMatrix(EdidHarness::statusReply(n, static_cast<std::uint8_t>(n)));
    }
    EXPECT_EQ(h.sentCount(), 2u + 8u);
    EXPECT_EQ(page.inputLabel(1), "1080i,Dolby/DTS 5.1");
    EXPECT_EQ(page.inputLabel(8), "3D,HD Audio 7.1");
    EXPECT_FALSE(h.popups.notice.shown());
}

TEST_P(EdidOnBothLinks, BuiltInEdidToOneInputRefreshesOnlyThatLabel) {
    page.selectMode(14);  // "DVI 1920X1200 "
    page.selectSetTarget(2);
    page.clickSet();
    h.fromMatrix(EdidHarness::prepareDone());
    // Selections count from 0 and the wire counts from 1: mode 14 goes out as 0x0F and target 2 as
    // 0x03, which is IN3.
    EXPECT_EQ(h.lastSent(), EdidHarness::hex({0x03, 0x02, 0x0F, 0xF0, 0x03}));
    EXPECT_EQ(page.runningStep(), edid::Step::SetOne);

    h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x04});  // another input's answer
    // The fifth payload byte names the input. The page waits for 0x03, so an answer for 0x04 must
    // not end the step.
    EXPECT_TRUE(page.busy());
    h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x03});
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.operationKind(), Kind::Set);
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(3));
    // Unlike the command, the status code counts from 0: 0x0E is mode 14, which was sent as 0x0F.
    h.fromMatrix(EdidHarness::statusReply(3, 0x0E));
    EXPECT_EQ(page.inputLabel(3), "DVI 1920X1200");
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(3)) << "a Set asks for no other input";
    EXPECT_FALSE(h.anyExchangeTimer());
}

TEST_P(EdidOnBothLinks, EveryCommandOfSetAndCopyByTheSelections) {
    // `done` holds the first two payload bytes of the answer that ends the command. A Copy row
    // ignores mode and setTarget, a Set row ignores source and copyTarget.
    struct Case {
        const char* what;
        int mode, setTarget, source, copyTarget;
        bool copy;
        std::string command;
        std::uint8_t done[2];
    };
    // Target 8 selects all inputs and changes the command, not just a byte in it: copying from
    // output index 7 to all inputs is 03 03 08, with no input byte, while copying from index 2 to
    // input index 1 is 03 04 03 00 02. Mode 15 is the default EDID and has a command of its own,
    // without a mode byte.
    const Case cases[] = {
        {"built-in to all", 3, 8, 0, 0, false, EdidHarness::hex({0x03, 0x01, 0x04, 0xF0}), {0x03, 0x01}},
        {"default to IN5", 15, 4, 0, 0, false, EdidHarness::hex({0x03, 0x0A, 0x05}), {0x03, 0x0A}},
        {"copy OUT C to IN2",
         0,
         0,
         2,
         1,
         true,
         EdidHarness::hex({0x03, 0x04, 0x03, 0x00, 0x02}),
         {0x03, 0x04}},
        {"copy OUT H to all", 0, 0, 7, 8, true, EdidHarness::hex({0x03, 0x03, 0x08}), {0x03, 0x03}},
    };
    // The page is used again from row to row. The status query left unanswered by one row does not
    // make it busy, so the next click is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page.selectMode(c.mode);
        page.selectSetTarget(c.setTarget);
        page.selectCopySource(c.source);
        page.selectCopyTarget(c.copyTarget);
        // The previous row's read-back query is still recorded, and the Copy rows compare the
        // whole wire.
        h.clearWire();
        if (c.copy) {
            page.clickCopy();
            EXPECT_EQ(h.wire(),
                      Wire{EdidHarness::hex({0x01, 0x05, static_cast<std::uint8_t>(c.source + 1)})});
            EXPECT_FALSE(page.busy()) << "busy from the connection answer on";
            // A last byte of 0x00 means that a display is connected, so the copy goes on to the
            // prepare step; 0xFF would end it here.
            h.fromMatrix({0x01, 0x05, static_cast<std::uint8_t>(c.source + 1), 0x00, 0x00});
        } else {
            page.clickSet();
        }
        EXPECT_EQ(h.lastSent(), EdidHarness::kPrepare);
        h.fromMatrix(EdidHarness::prepareDone());
        EXPECT_EQ(h.lastSent(), c.command);
        // For the to-all rows the last byte comes out as 9, which names no input. Those commands
        // end all the same, since they wait for no particular input.
        h.fromMatrix({c.done[0], c.done[1], 0x00, 0x00,
                      static_cast<std::uint8_t>((c.copy ? c.copyTarget : c.setTarget) + 1)});
        EXPECT_FALSE(page.busy());
        EXPECT_FALSE(h.popups.busy.shown());
        EXPECT_FALSE(h.anyExchangeTimer());
        h.clock.advance(1500);  // "Copy successfully!" closes
    }
}

TEST_P(EdidOnBothLinks, StatusCodesAndIgnoredStatusFrames) {
    struct Case {
        std::uint8_t input, byte5, code;
        const char* label;  // nullptr: ignored, the label stays
    };
    // Codes from 0x0F on name the output that was copied: 0x0F is OUT A, and 0x16 is 7 further,
    // OUT H. 0x17 and 0xFF both read as user defined. A frame is dropped when its byte5 is not 0
    // or its input is outside 1 to 8.
    const Case cases[] = {
        {1, 0x00, 0x0F, "Copy HDMI OUT A"},
        {2, 0x00, 0x16, "Copy HDMI OUT H"},
        {3, 0x00, 0x17, "User define"},
        {4, 0x00, 0xFF, "User define"},
        {5, 0x00, 0x00, "1080i,Stereo Audio 2.0"},
        {6, 0x01, 0x0E, nullptr},
        {0, 0x00, 0x0E, nullptr},
        {9, 0x00, 0x0E, nullptr},
    };
    // The refresh asks for IN1 to IN5 in turn; the frames it cannot take are dropped.
    page.clickStatus();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.input));
        // Inputs 0 and 9 have no label to ask for, so those rows compare none and just send the
        // frame through.
        const std::string before = c.input >= 1 && c.input <= 8 ? page.inputLabel(c.input) : "";
        h.fromMatrix({0x01, 0x0C, c.input, c.byte5, c.code});
        if (c.label) {
            EXPECT_EQ(page.inputLabel(c.input), c.label);
        } else if (c.input >= 1 && c.input <= 8) {
            EXPECT_EQ(page.inputLabel(c.input), before);
        }
    }
}

TEST_P(EdidOnBothLinks, CopyFromAnOutputWithoutADisplay) {
    page.selectCopySource(6);
    page.clickCopy();
    EXPECT_TRUE(h.popups.busy.shown());
    EXPECT_EQ(h.popups.busy.visibleText(), "Copying . . .");
    // 0xFF in the last byte reports that the output has no display. The output number is
    // one-based: source 6 is 0x07, OUT G.
    h.fromMatrix({0x01, 0x05, 0x07, 0x00, 0xFF});
    EXPECT_EQ(h.popups.notice.visibleText(), "HDMI OUT G is not connected!");
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.anyExchangeTimer());
    // Far beyond two waits of 5000 ms, so a resend or a late prepare would have reached the wire
    // by now.
    h.clock.advance(20000);
    EXPECT_EQ(h.wire(), Wire{EdidHarness::hex({0x01, 0x05, 0x07})}) << "no EdidPrepare";
}

TEST_P(EdidOnBothLinks, CopyToAllInputsEndsOnAnyCopyAllAnswer) {
    page.selectCopySource(1);
    page.selectCopyTarget(edid::kAllInputs);
    page.clickCopy();
    h.fromMatrix({0x01, 0x05, 0x02, 0x00, 0x00});
    h.fromMatrix(EdidHarness::prepareDone());
    EXPECT_EQ(h.lastSent(), EdidHarness::hex({0x03, 0x03, 0x02}));
    h.fromMatrix({0x03, 0x03, 0xFF});  // a failure byte, still the end
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.notice.shown()) << "no success or failure notice";
    EXPECT_EQ(page.operationKind(), Kind::StatusChain);
    // Every input may have changed, so the read-back starts at IN1 and runs as a chain.
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(1));
}

TEST_P(EdidOnBothLinks, CopyToOneInputReportsTheMatrixResult) {
    // A result of 0 counts as success and reads the input back; with 1 nothing was copied, so the
    // label is not asked for again.
    for (const std::uint8_t result : {std::uint8_t{0x00}, std::uint8_t{0x01}}) {
        SCOPED_TRACE(static_cast<int>(result));
        page.selectCopyTarget(4);
        page.clickCopy();
        h.fromMatrix({0x01, 0x05, 0x01, 0x00, 0x00});
        h.fromMatrix(EdidHarness::prepareDone());
        h.clearWire();
        h.fromMatrix({0x03, 0x04, result, 0x00, 0x05});
        EXPECT_EQ(h.popups.notice.visibleText(), result == 0 ? "Copy successfully!" : "Copy failed!");
        EXPECT_EQ(h.wire(), result == 0 ? Wire{EdidHarness::statusQuery(5)} : Wire{});
        // Closes the notice before the second pass. A copy's result does not replace a notice that
        // is already open, so the failure text would otherwise not appear.
        h.clock.advance(1500);
        EXPECT_FALSE(h.popups.notice.shown());
    }
}

TEST_P(EdidOnBothLinks, ACopyConfirmedUnderAnotherNoticeStillReadsItsInputBack) {
    page.selectCopyTarget(4);
    page.clickCopy();
    h.fromMatrix({0x01, 0x05, 0x01, 0x00, 0x00});
    h.fromMatrix(EdidHarness::prepareDone());
    // Opened directly on the popup instead of by a standby frame, so that the copy is still
    // waiting when its answer arrives.
    h.popups.notice.show("Matrix is in standby mode!");
    h.clearWire();
    h.fromMatrix({0x03, 0x04, 0x00, 0x00, 0x05});
    EXPECT_EQ(h.popups.notice.visibleText(), "Matrix is in standby mode!") << "the open notice stays";
    EXPECT_EQ(h.wire(), Wire{EdidHarness::statusQuery(5)});
    EXPECT_FALSE(page.busy());
}

TEST_P(EdidOnBothLinks, NoAnswerResendsOnceThenTimeOut) {
    page.selectSetTarget(0);
    page.clickSet();
    // The waits are checked on both sides of their limit: nothing at 4999 ms, the resend at 5000
    // ms, and the time-out another 5000 ms later.
    h.clock.advance(4999);
    EXPECT_EQ(h.sentCount(), 1u);
    h.clock.advance(1);
    EXPECT_EQ(h.wire(), (Wire{EdidHarness::kPrepare, EdidHarness::kPrepare}));
    EXPECT_TRUE(page.busy());
    h.clock.advance(4999);
    EXPECT_FALSE(h.popups.notice.shown());
    h.clock.advance(1);
    EXPECT_EQ(h.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_EQ(h.busyNotifications(), std::vector<int>{0});
    h.clock.advance(1500);
    EXPECT_FALSE(h.popups.notice.shown());
    // Long enough for several more waits: after the time-out the step must not start again.
    h.clock.advance(30000);
    EXPECT_EQ(h.sentCount(), 2u);
}

TEST_P(EdidOnBothLinks, EachGuardedStepResendsWithTheCurrentSelections) {
    page.selectSetTarget(1);
    page.clickSet();
    h.fromMatrix(EdidHarness::prepareDone());
    page.selectSetTarget(5);  // chosen while the first wait runs
    h.clock.advance(5000);
    // The resent frame is built anew from the selections. It carries 0x06 for target 5, not the
    // 0x02 of target 1 that went out first; mode 0 is still 0x01.
    EXPECT_EQ(h.lastSent(), EdidHarness::hex({0x03, 0x02, 0x01, 0xF0, 0x06}));
    EXPECT_EQ(page.runningStep(), edid::Step::SetOne);
    h.clock.advance(5000);
    EXPECT_EQ(h.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(h.anyExchangeTimer());
}

TEST_P(EdidOnBothLinks, ShortTimeOutOfTheRefreshClearsBusy) {
    page.clickStatus();
    EXPECT_EQ(h.popups.busy.visibleText(), "Getting status . . .");
    // The answer for IN1 ends that wait and starts a new one for IN2, which has its own resend.
    // The resent frame below is therefore the query for IN2, not for IN1.
    h.fromMatrix(EdidHarness::statusReply(1, 0x00));
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(2));
    h.clock.advance(5000);
    EXPECT_EQ(h.wire(),
              (Wire{EdidHarness::statusQuery(1), EdidHarness::statusQuery(2), EdidHarness::statusQuery(2)}));
    h.clock.advance(5000);
    EXPECT_EQ(h.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(page.busy());
    // Lets the time-out notice close first, so that a notice seen after the click could only come
    // from the click itself.
    h.clock.advance(1500);
    page.clickSet();
    EXPECT_FALSE(h.popups.notice.shown()) << h.popups.notice.text();
    EXPECT_EQ(h.lastSent(), EdidHarness::kPrepare);
}

// A guarded step gives up after 10000 ms because it is sent twice; this query is sent once and
// gives up after 5000 ms.
TEST_P(EdidOnBothLinks, ConnectionQueryHasOneWaitAndAShortTimeOut) {
    page.clickCopy();
    h.clock.advance(4999);
    EXPECT_TRUE(h.popups.busy.shown());
    h.clock.advance(1);
    EXPECT_EQ(h.sentCount(), 1u) << "never resent";
    EXPECT_EQ(h.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
}

TEST_P(EdidOnBothLinks, StandbyDuringARefreshEndsItWithTheTimersPastSeventyNine) {
    page.clickStatus();
    for (int n = 1; n <= 5; ++n) h.fromMatrix(EdidHarness::statusReply(n, 0x01));
    // Five answers leave the query for IN6 waiting, and its timer has number 80. Stopping the
    // timers only up to 79 would leave it running, and it would resend or time out after the
    // standby.
    EXPECT_TRUE(h.timers->isRunning(edid::statusTimer(6)));
    EXPECT_EQ(edid::statusTimer(6), 80);
    h.fromMatrix(EdidHarness::standby());
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
    EXPECT_EQ(h.popups.notice.visibleText(), "Matrix is in standby mode!");
    const std::size_t sent = h.sentCount();
    // The standby notice stays for 2500 ms, longer than the 1500 ms of the copy and time-out
    // notices.
    h.clock.advance(2499);
    EXPECT_TRUE(h.popups.notice.shown());
    h.clock.advance(1);
    EXPECT_FALSE(h.popups.notice.shown());
    h.clock.advance(20000);
    EXPECT_EQ(h.sentCount(), sent) << "no resend, no time-out after standby";
    EXPECT_FALSE(h.popups.notice.shown());
}

TEST_P(EdidOnBothLinks, ProgressAnimationUsesTheProgramWideDotCounter) {
    h.popups.busy.nextDot();  // another page left the counter at 1
    page.clickSet();
    // Each 500 ms step raises the dot counter, which runs 1, 2, 3 and back to 1. The click does
    // not reset it, so from 1 the first step shows two dots. Shorter texts are padded with spaces
    // to the same width.
    const char* expected[] = {"Setting . .  ", "Setting . . .", "Setting .    ", "Setting . .  "};
    for (const char* text : expected) {
        h.clock.advance(500);
        EXPECT_EQ(h.popups.busy.visibleText(), text);
    }
    page.clickStatus();  // takes over the kind while the Set is busy
    EXPECT_EQ(page.operationKind(), Kind::StatusRefresh);
    // The counter stood at 2 when the text changed, so the new text goes on with three dots and
    // then one.
    h.clock.advance(500);
    EXPECT_EQ(h.popups.busy.visibleText(), "Getting status . . .");
    h.clock.advance(500);
    EXPECT_EQ(h.popups.busy.visibleText(), "Getting status .    ");
}

TEST_P(EdidOnBothLinks, BusyRefusesSetCopyAndDownloadButNotStatus) {
    page.clickSet();
    const std::function<void()> clicks[] = {[&] { page.clickSet(); }, [&] { page.clickCopy(); },
                                            [&] { page.clickDownload(); }};
    for (const auto& click : clicks) {
        h.clearWire();
        click();
        EXPECT_EQ(h.popups.notice.text(), "Please wait...");
        EXPECT_TRUE(h.wire().empty());
        // A refused click must not take the kind over, or the answer to the prepare would no
        // longer lead to the Set command.
        EXPECT_EQ(page.operationKind(), Kind::Set);
    }
    // The operation's end closes the "Please wait..." notice.
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x01});
    EXPECT_FALSE(h.popups.notice.shown());
}

TEST_P(EdidOnBothLinks, AStepLeftWithoutAFollowerDoesNotKeepThePageBusy) {
    page.clickSet();
    page.clickStatus();  // the refresh takes the kind over while the prepare is out
    EXPECT_EQ(page.operationKind(), Kind::StatusRefresh);
    // The answer ends the prepare's wait, but the kind is now StatusRefresh, so the page does not
    // go on to a Set command. If that wait stayed open, the page would remain busy after the last
    // status answer.
    h.fromMatrix(EdidHarness::prepareDone());
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(1)) << "no Set step follows";
    for (int n = 1; n <= 8; ++n) h.fromMatrix(EdidHarness::statusReply(n, 0x03));
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
}

INSTANTIATE_TEST_SUITE_P(Links, EdidOnBothLinks, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         testing::linkModeName);

TEST(EdidPageEntry, SerialAndTcp) {
    struct Case {
        const char* what;
        LinkMode mode;
        bool linkReady;
        const char* notice;  // nullptr: none
        bool sendsQuery;
    };
    const Case cases[] = {
        {"serial, COM open", LinkMode::Serial, true, nullptr, true},
        {"serial, COM closed", LinkMode::Serial, false, "Open COM failed!", false},
        {"tcp, connected", LinkMode::Tcp, true, nullptr, true},
        {"tcp, not connected", LinkMode::Tcp, false, "Connect to Matrix failed!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EdidHarness h(c.mode, c.linkReady);
        // Entry asks for IN1 without a timer and without becoming busy, unlike clickStatus, which
        // shows the busy popup and times out.
        h.page->takeOver();
        if (c.notice)
            EXPECT_EQ(h.popups.notice.visibleText(), c.notice);
        else
            EXPECT_FALSE(h.popups.notice.shown());
        EXPECT_EQ(h.wire(), c.sendsQuery ? Wire{EdidHarness::statusQuery(1)} : Wire{});
        EXPECT_FALSE(h.page->busy());
        EXPECT_FALSE(h.popups.busy.shown());
        EXPECT_FALSE(h.anyExchangeTimer());
        // Checked for TCP alone, because on serial the flag stays set after entry and has no
        // effect.
        if (c.mode == LinkMode::Tcp) {
            EXPECT_FALSE(h.page->receiveSuppressed());
        }
    }
}

TEST(EdidPageEntry, OverTcpFramesBeforeEntryAreIgnored) {
    EdidHarness h(LinkMode::Tcp);
    h.page->onPageLabelClicked(PageId::Edid);
    // From the click on the page label until takeOver, frames are dropped, so IN2 keeps its
    // starting label.
    EXPECT_TRUE(h.page->receiveSuppressed());
    h.fromMatrix(EdidHarness::statusReply(2, 0x0E));
    EXPECT_EQ(h.page->inputLabel(2), "Default EDID");
    h.page->takeOver();
    // The same kind of frame now sets the label and moves the entry chain on to IN2.
    h.fromMatrix(EdidHarness::statusReply(1, 0x0E));
    EXPECT_EQ(h.page->inputLabel(1), "DVI 1920X1200");
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(2));
}

TEST(EdidPageEntry, OverSerialTheSuppressionDoesNotApply) {
    EdidHarness h(LinkMode::Serial);
    ASSERT_TRUE(h.page->receiveSuppressed());
    h.page->takeOver();
    // The flag is still set here, yet the next frame is handled: receiving may look at it on TCP
    // only.
    ASSERT_TRUE(h.page->receiveSuppressed());
    h.fromMatrix(EdidHarness::statusReply(1, 0x0E));
    EXPECT_EQ(h.page->inputLabel(1), "DVI 1920X1200");
}

TEST(EdidOverTcp, EveryAnswerOfOneReadIsHandledInOrder) {
    EdidHarness h(LinkMode::Tcp);
    h.enter();
    h.page->clickStatus();
    // The second answer belongs to a query that is sent while the first is being handled. The page
    // must send query 2 and start its timer before it looks at the next frame of the same read.
    h.tcp.receive(testing::joined({EdidHarness::statusReply(1, 0x09), EdidHarness::statusReply(2, 0x0A)}));
    EXPECT_EQ(h.page->inputLabel(1), "4K2K,Stereo Audio 2.0");
    EXPECT_EQ(h.page->inputLabel(2), "4K2K,Dolby/DTS 5.1");
    EXPECT_EQ(h.tcp.sentHex(),
              (Wire{EdidHarness::statusQuery(1), EdidHarness::statusQuery(2), EdidHarness::statusQuery(3)}));
    // The answer for IN2 stopped timer 2 although it had just been started; only the wait for IN3
    // is left.
    EXPECT_TRUE(h.timers->isRunning(edid::statusTimer(3)));
    EXPECT_FALSE(h.timers->isRunning(edid::statusTimer(2)));
}

TEST(EdidOverTcp, ALinkThatClosesEndsTheOperationAtOnce) {
    EdidHarness h(LinkMode::Tcp);
    h.enter();
    h.page->clickSet();
    h.tcp.peerCloses();
    // The clock has not moved since the click, so the end comes from the closed link and not from
    // a time-out.
    EXPECT_FALSE(h.page->busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
    EXPECT_EQ(h.popups.notice.visibleText(), "The matrix closed the connection.");
    EXPECT_EQ(h.busyNotifications(), std::vector<int>{0});
}

TEST(EdidWithoutLink, ButtonsShowWhyAndSendNothing) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        for (auto click :
             {&EdidPage::clickSet, &EdidPage::clickCopy, &EdidPage::clickDownload, &EdidPage::clickStatus}) {
            // A new harness for each button, so that the notice and the empty wire belong to that
            // click alone.
            EdidHarness h(mode, false);
            (h.page.get()->*click)();
            EXPECT_EQ(h.popups.notice.visibleText(),
                      mode == LinkMode::Tcp ? "Connect to Matrix failed!" : "Open COM failed!");
            EXPECT_TRUE(h.wire().empty());
            EXPECT_FALSE(h.page->busy());
            EXPECT_FALSE(h.popups.busy.shown());
        }
    }
}

TEST(EdidSelections, OutOfRangeChoicesAreNotStored) {
    EdidHarness h;
    // Mode 15 is the highest one stored, and 16 leaves it in place. A copy target may be 8, for
    // all inputs, but a copy source may not: the outputs end at index 7.
    h.page->selectMode(15);
    h.page->selectMode(16);
    h.page->selectSetTarget(9);
    h.page->selectCopySource(8);
    h.page->selectCopyTarget(-1);
    h.page->selectDownloadTarget(8);
    EXPECT_EQ(h.page->modeIndex(), 15);
    EXPECT_EQ(h.page->setTarget(), 0);
    EXPECT_EQ(h.page->copySource(), 0);
    EXPECT_EQ(h.page->copyTarget(), 0);
    EXPECT_EQ(h.page->downloadTarget(), 8);
}

}  // namespace
}  // namespace tessaroute
