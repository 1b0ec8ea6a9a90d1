// Answers that no step of the EDID page waits for (late, doubled, unasked, or for a page that is
// not active) change nothing; every operation ends with one outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "unit/edid/EdidHarness.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute {
namespace {

using testing::EdidHarness;
using testing::frameOf;
using Wire = std::vector<std::string>;

// The rig stores its file contents under this path and gives the same path as the answer to the
// file choice. Outcomes name the file without its folder, so the tests below expect a.bin.
constexpr const char* kFile = "/edid/a.bin";

// Counting from the A5 of the header as byte 0, byte 4 is the output (02 for B) and byte 6 tells
// of a display: 00 present, FF absent. The output must be the selected copy source, otherwise the
// frame is not taken as an answer for the copy.
const CommandFrame kConnected = frameOf({0x01, 0x05, 0x02, 0x00, 0x00});  // HDMI OUT B has a display
// Ready and result share the command bytes 03 07. AA in byte 4 with 00 in byte 7 is ready; 01 in
// byte 7 makes the frame a result, and byte 4 then carries that result, 00 for success.
const CommandFrame kReadyOne = frameOf({0x03, 0x07, 0xAA, 0x00, 0x00, 0x00});
const CommandFrame kResultOne = frameOf({0x03, 0x07, 0x00, 0x00, 0x00, 0x01});
// The whole frame as it goes out, checksum included: 03+07+56+01 is 61 hex and 9F brings it to
// 100, so the low byte of the sum is zero. The header adds A5+5B = 100 and leaves that unchanged.
const std::string kAnnounceOne = "A5 5B 03 07 56 00 00 01 00 00 00 00 9F";

// A page entered on either link, an EDID file chosen, every selection at a known place:
// Set "DVI 1920X1200 " to IN3, Copy HDMI OUT B to IN5, Download to IN4.
struct AnswersRig {
    // The file and the path must be in place before clickOpenFile, which picks them up. Selections
    // count from 0 while frames and outcomes count from 1: target 2 is IN3, source 1 is OUT B,
    // target 4 is IN5 and target 3 is IN4.
    explicit AnswersRig(LinkMode mode) : h(mode) {
        h.files.contents[kFile] = edid::edid(128, 0x21, 0);
        h.files.openAnswer = kFile;
        page.clickOpenFile();
        // Mode index 14 goes out as Set code 0x0F (index plus one) but comes back in a status
        // reply as 0x0E (the index itself). The tests use both numbers for the same EDID.
        page.selectMode(14);
        page.selectSetTarget(2);
        page.selectCopySource(1);
        page.selectCopyTarget(4);
        page.selectDownloadTarget(3);
        h.enter();
        // Entering the page may leave outcomes of its own. They are dropped so that the counts in
        // the tests cover only what the test itself starts.
        h.mainWindow.outcomes.clear();
    }

    // Compares whole frames as hex text, so a frame that differs in one argument or in its
    // checksum is not counted.
    std::size_t count(const std::string& frame) const {
        const Wire w = h.wire();
        return static_cast<std::size_t>(std::count(w.begin(), w.end(), frame));
    }
    // Data blocks are told from commands by size alone: a write of 290 bytes counts as one, a
    // 13-byte command frame as none. The link in use decides which record of sent bytes is read.
    std::size_t blocks() const {
        std::size_t n = 0;
        for (const Bytes& b : h.tcpMode() ? h.tcp.sent : h.serial.written) n += b.size() == 290;
        return n;
    }
    // Joins the labels of all inputs into one string, so that a single comparison before and after
    // shows whether any of them moved.
    std::string labels() const {
        std::string out;
        for (int n = 1; n <= edid::kInputs; ++n) out += page.inputLabel(n) + "|";
        return out;
    }
    // The page is idle, as the operator sees it.
    void expectIdle() {
        // The flag, the busy popup and the timers are checked apart because one can be cleared and
        // another left behind. A timer still running would later resend or report a time-out for
        // an operation that has ended.
        EXPECT_FALSE(page.busy());
        EXPECT_FALSE(h.popups.busy.shown());
        EXPECT_FALSE(h.anyExchangeTimer());
    }

    // Must be declared before page: members are built in this order, and page refers to an object
    // that h holds.
    EdidHarness h;
    EdidPage& page = *h.page;
};

// Inherits the rig so that test bodies can use h and page directly, with a fresh rig for each test
// and link. Tests that loop over cases build further rigs of their own and leave this one alone.
struct EdidAnswers : ::testing::TestWithParam<LinkMode>, AnswersRig {
    EdidAnswers() : AnswersRig(GetParam()) {}
};

// These frames follow from the rig's selections: code 0x0F to input 3, output 2 to input 5,
// download to input 4. A change of selection in the rig has to be repeated here.
const std::string kSetOne = EdidHarness::hex({0x03, 0x02, 0x0F, 0xF0, 0x03});
const std::string kCopyOne = EdidHarness::hex({0x03, 0x04, 0x02, 0x00, 0x05});
const std::string kDownloadOne = EdidHarness::hex({0x03, 0x07, 0x04, 0xF0});

// A resend can draw two answers to one request. The first moves the Set on to its next step, so
// the second finds no step waiting for it and must not send the Set again; the same holds for the
// doubled Set answer and the read that follows it.
TEST_P(EdidAnswers, APrepareAnswerAfterTheResendSendsTheSetOnce) {
    page.clickSet();
    h.clock.advance(5100);
    ASSERT_EQ(count(EdidHarness::kPrepare), 2u) << "resent at 5 s";
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix(EdidHarness::prepareDone());  // the answer to the resend
    EXPECT_EQ(count(kSetOne), 1u);
    // A done answer counts only if byte 6 names the selected target, here 03 for IN3.
    h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x03});
    h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x03});
    EXPECT_EQ(count(EdidHarness::statusQuery(3)), 1u);
    h.fromMatrix(EdidHarness::statusReply(3, 0x0E));
    // Long enough for any forgotten wait to run out and show itself as an extra frame or outcome.
    h.clock.advance(30000);
    EXPECT_EQ(count(kSetOne), 1u);
    EXPECT_EQ(page.inputLabel(3), "DVI 1920X1200");
    expectIdle();
    // The Set, then the read of what IN3 uses now.
    ASSERT_EQ(h.mainWindow.outcomes.size(), 2u);
    EXPECT_EQ(describe(h.mainWindow.outcomes[1]), "EDID status DVI 1920X1200: confirmed");
}

TEST_P(EdidAnswers, ADownloadWhoseAnswersComeTwiceRunsOnce) {
    page.clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix(kReadyOne);
    // Arrives while the page is letting the delay before the data block run. Taken a second time
    // it would give a second announcement or a second block, which the counts of 1 below rule out.
    h.fromMatrix(kReadyOne);
    h.clock.advance(edid::kDataBlockDelayMs);
    h.fromMatrix(kResultOne);
    EXPECT_EQ(h.popups.notice.visibleText(), "download successfully!");
    // The notice has to be gone before the result is repeated; otherwise a second showing could
    // not be told from the first.
    h.clock.advance(1500);
    ASSERT_FALSE(h.popups.notice.shown());
    h.fromMatrix(kResultOne);
    EXPECT_FALSE(h.popups.notice.shown()) << "shown once";
    h.clock.advance(30000);
    EXPECT_EQ(count(EdidHarness::kPrepare), 1u);
    EXPECT_EQ(count(kDownloadOne), 1u);
    EXPECT_EQ(count(kAnnounceOne), 1u);
    EXPECT_EQ(blocks(), 1u);
    EXPECT_EQ(count(EdidHarness::statusQuery(4)), 1u);
    expectIdle();
    // Only the Download has an outcome. The read of IN4 that follows it is never answered here,
    // and having no timer it ends in neither a time-out nor an outcome.
    EXPECT_EQ(h.mainWindow.outcomes.size(), 1u);
}

// Answers that come after the last wait of their step ran out: the time-out stands alone.
TEST_P(EdidAnswers, AnAnswerAfterTheFinalTimeOutChangesNothing) {
    // Each case brings the page to one wait with upToTimeOut, lets that wait run out, and then
    // delivers the answer it had been waiting for.
    struct Case {
        const char* what;
        std::function<void(AnswersRig&)> upToTimeOut;
        std::vector<CommandFrame> late;
        std::vector<std::string> never;  // what must not go out
    };
    const Case cases[] = {
        {"copy: the display query",
         [](AnswersRig& t) { t.page.clickCopy(); },
         {kConnected},
         {EdidHarness::kPrepare, kCopyOne}},
        {"copy: CopyOne",
         [](AnswersRig& t) {
             t.page.clickCopy();
             t.h.fromMatrix(kConnected);
             t.h.fromMatrix(EdidHarness::prepareDone());
         },
         {frameOf({0x03, 0x04, 0x00, 0x00, 0x05})},
         {EdidHarness::statusQuery(5)}},
        {"set: Prepare", [](AnswersRig& t) { t.page.clickSet(); }, {EdidHarness::prepareDone()}, {kSetOne}},
        {"set: SetOne",
         [](AnswersRig& t) {
             // After this click the page waits for the Prepare answer, so that answer is given
             // here to make the wait for the Set's own answer the one that runs out.
             t.page.clickSet();
             t.h.fromMatrix(EdidHarness::prepareDone());
         },
         {frameOf({0x03, 0x02, 0x00, 0x00, 0x03})},
         {EdidHarness::statusQuery(3)}},
        {"download: ready",
         [](AnswersRig& t) {
             t.page.clickDownload();
             t.h.fromMatrix(EdidHarness::prepareDone());
         },
         {kReadyOne},
         {kAnnounceOne}},
        {"download: result",
         [](AnswersRig& t) {
             t.page.clickDownload();
             t.h.fromMatrix(EdidHarness::prepareDone());
             t.h.fromMatrix(kReadyOne);
             // Runs off the delay so that the block has gone out and the page is waiting for its
             // result when the time-out begins.
             t.h.clock.advance(edid::kDataBlockDelayMs);
         },
         {kResultOne},
         {EdidHarness::statusQuery(4)}},
        {"status refresh: IN1",
         [](AnswersRig& t) { t.page.clickStatus(); },
         {EdidHarness::statusReply(1, 0x0E)},
         {EdidHarness::statusQuery(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own rig, so popups, timers and outcomes of one case cannot reach the
        // next.
        AnswersRig t(GetParam());
        c.upToTimeOut(t);
        // Two waits, because the first to run out only leads to a resend, as the Prepare resent at
        // 5 s shows. The time-out notice must be on screen at this moment.
        t.h.clock.advance(2 * edid::kWaitMs);
        ASSERT_EQ(t.h.popups.notice.visibleText(), "Time out!");
        // Taken before the clock moves on, so a resend after the time-out would be noticed even
        // without a late answer.
        const std::size_t sent = t.h.sentCount();
        const std::string labels = t.labels();
        t.h.clock.advance(1500);
        for (const CommandFrame& f : c.late) t.h.fromMatrix(f);
        t.h.clock.advance(30000);
        EXPECT_EQ(t.h.sentCount(), sent);
        // The count above covers what went out after the time-out; this covers the whole run,
        // including frames sent too early, before their answer had come.
        for (const std::string& frame : c.never) EXPECT_EQ(t.count(frame), 0u) << frame;
        EXPECT_FALSE(t.h.popups.notice.shown()) << t.h.popups.notice.text();
        EXPECT_EQ(t.labels(), labels);
        t.expectIdle();
        ASSERT_EQ(t.h.mainWindow.outcomes.size(), 1u);
        EXPECT_EQ(t.h.mainWindow.outcomes[0].kind, OutcomeKind::TimedOut);
    }
}

// Every answer the page knows, as the matrix might send it unasked.
std::vector<CommandFrame> everyAnswer() {
    // The inputs and the output match the rig's selections (IN3, OUT B, IN5). With others, several
    // of these frames would be dropped for naming the wrong target, and the test would not show
    // that idleness alone stops them.
    std::vector<CommandFrame> out = {
        EdidHarness::prepareDone(),
        kConnected,
        frameOf({0x01, 0x05, 0x02, 0x00, 0xFF}),
        frameOf({0x03, 0x02, 0x00, 0x00, 0x03}),
        frameOf({0x03, 0x0A, 0x00, 0x00, 0x03}),
        frameOf({0x03, 0x01, 0x00}),
        frameOf({0x03, 0x09, 0x00}),
        frameOf({0x03, 0x03, 0x00}),
        frameOf({0x03, 0x04, 0x00, 0x00, 0x05}),
        frameOf({0x03, 0x04, 0x01, 0x00, 0x05}),
        kReadyOne,
        kResultOne,
        frameOf({0x03, 0x07, 0xFF, 0x00, 0x00, 0x01}),
        frameOf({0x03, 0x06, 0xAA, 0x00, 0x00, 0x00}),
        frameOf({0x03, 0x06, 0x00, 0x00, 0x00, 0x01}),
    };
    // Code 0x0F reads as Copy HDMI OUT A, a name that none of the prepared states gives an input,
    // so a label that wrongly takes it would change visibly.
    for (int n = 1; n <= edid::kInputs; ++n) out.push_back(EdidHarness::statusReply(n, 0x0F));
    return out;
}

// Idle at different points: after entry, after a Set whose read-back came, after the page was
// left with its read under way. Nothing goes out, nothing shows, no label moves.
TEST_P(EdidAnswers, UnaskedAnswersWhileIdleDoNothing) {
    struct Case {
        const char* what;
        std::function<void(AnswersRig&)> before;
    };
    const Case cases[] = {
        {"after entry", [](AnswersRig&) {}},
        {"after a Set",
         [](AnswersRig& t) {
             t.page.clickSet();
             t.h.fromMatrix(EdidHarness::prepareDone());
             t.h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x03});
             t.h.fromMatrix(EdidHarness::statusReply(3, 0x0E));
         }},
        {"after a Copy to all inputs and its read",
         [](AnswersRig& t) {
             // An all-inputs copy is answered by 03 03 and followed by a read of every input, so
             // all eight replies are needed to bring the page to rest.
             t.page.selectCopyTarget(edid::kAllInputs);
             t.page.clickCopy();
             t.h.fromMatrix(kConnected);
             t.h.fromMatrix(EdidHarness::prepareDone());
             t.h.fromMatrix({0x03, 0x03, 0x00});
             for (int n = 1; n <= edid::kInputs; ++n) t.h.fromMatrix(EdidHarness::statusReply(n, 0x10));
         }},
        {"the page left during its entry read",
         [](AnswersRig& t) {
             t.page.takeOver();
             // The reply about IN1 moves the chain on to IN2, so the page is left with a query
             // unanswered, and the status replies sent later include the one it had been waiting
             // for.
             t.h.fromMatrix(EdidHarness::statusReply(1, 0x03));
             t.page.onPageLabelClicked(PageId::Matrix);
         }},
    };
    for (const Case& c : cases) {
        for (const CommandFrame& frame : everyAnswer()) {
            SCOPED_TRACE(std::string(c.what) + ": " + toHex(frame.view()));
            AnswersRig t(GetParam());
            c.before(t);
            // Lets notices from the preparation disappear before the records are cleared, so
            // whatever is found afterwards comes from the unasked frame.
            t.h.clock.advance(1500);
            t.h.clearWire();
            t.h.mainWindow.outcomes.clear();
            const std::string labels = t.labels();
            t.h.fromMatrix(frame);
            t.h.clock.advance(30000);
            EXPECT_EQ(t.h.wire(), Wire{});
            EXPECT_FALSE(t.h.popups.notice.shown()) << t.h.popups.notice.text();
            EXPECT_EQ(t.labels(), labels);
            EXPECT_TRUE(t.h.mainWindow.outcomes.empty());
            EXPECT_TRUE(t.h.busyNotifications().empty());
            t.expectIdle();
            // Stops at the first bad pair, since one fault would otherwise be reported for a great
            // many of the combinations.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The reads without a timer end when the operator starts something else or leaves the page: their
// answers then change no label and move no chain on.
TEST_P(EdidAnswers, UnguardedReadsEndWithTheNextOperationOrThePageLeft) {
    page.clickSet();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x03});
    ASSERT_EQ(h.lastSent(), EdidHarness::statusQuery(3));
    // The copy is accepted although the read of IN3 is unanswered, because such a read does not
    // keep the page busy. Starting the copy is what ends the read.
    page.clickCopy();
    h.fromMatrix(EdidHarness::statusReply(3, 0x0E));
    EXPECT_EQ(page.inputLabel(3), "1080p,Stereo Audio 2.0") << "the Set's read no longer counts";
    h.fromMatrix(frameOf({0x01, 0x05, 0x02, 0x00, 0xFF}));  // the copy ends: no display

    page.takeOver();
    h.fromMatrix(EdidHarness::statusReply(1, 0x0E));
    ASSERT_EQ(h.lastSent(), EdidHarness::statusQuery(2));
    // Leaving cancels the chain after its second query, so the reply about IN2 neither sets a
    // label nor sends a query for IN3.
    page.onPageLabelClicked(PageId::Firmware);
    h.clearWire();
    h.fromMatrix(EdidHarness::statusReply(2, 0x0E));
    EXPECT_EQ(page.inputLabel(2), "1080p,Stereo Audio 2.0");
    EXPECT_EQ(h.wire(), Wire{}) << "the chain does not go on";
}

// Only the active page acts on frames; over TCP it still drains the socket.
TEST_P(EdidAnswers, APageNotActiveActsOnNoFrame) {
    page.clickSet();
    // Changes the shared state directly instead of leaving the page, so the Set is not ended and
    // its wait can be seen to survive.
    h.state.activePage = PageId::Matrix;
    h.clearWire();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix(EdidHarness::standby());
    EXPECT_EQ(h.wire(), Wire{});
    EXPECT_TRUE(h.timers->isRunning(5)) << "the Prepare still waits";
    EXPECT_NE(h.popups.notice.text(), notice::kStandby);
    // Says something only over TCP: frames that are not acted on must still be read, or they would
    // wait in the socket and be taken as answers later.
    EXPECT_TRUE(h.tcp.pending.empty());
    h.state.activePage = PageId::Edid;
    h.fromMatrix(EdidHarness::prepareDone());
    // No time has passed on the clock, so the same wait is still open and the repeated answer
    // continues the Set where it stood.
    EXPECT_EQ(h.lastSent(), kSetOne);
}

// Each operation's one outcome: what it was, how it ended, on what, with what.
TEST_P(EdidAnswers, EveryOperationEndsWithOneOutcome) {
    // The run function drives one operation to its end. Target is the input number counted from 1,
    // with 0 for all inputs and for the status read.
    struct Case {
        const char* what;
        std::function<void(AnswersRig&)> run;
        Operation operation;
        OutcomeKind kind;
        int target;
        std::string detail;
        std::size_t outcomes = 1;  // the first is the case's
    };
    // These three helpers stop at the point where only the last answer is missing. They make no
    // selection, so a case that needs another target or mode must choose it before calling them.
    const auto set = [](AnswersRig& t) {
        t.page.clickSet();
        t.h.fromMatrix(EdidHarness::prepareDone());
    };
    const auto copy = [](AnswersRig& t) {
        t.page.clickCopy();
        t.h.fromMatrix(kConnected);
        t.h.fromMatrix(EdidHarness::prepareDone());
    };
    const auto download = [](AnswersRig& t) {
        t.page.clickDownload();
        t.h.fromMatrix(EdidHarness::prepareDone());
        t.h.fromMatrix(kReadyOne);
        t.h.clock.advance(edid::kDataBlockDelayMs);
    };
    const bool tcp = GetParam() == LinkMode::Tcp;
    const std::string statusRead =
        "IN1: DVI 1920X1200; IN2: DVI 1920X1200; IN3: DVI 1920X1200; IN4: DVI 1920X1200; IN5: DVI 1920X1200; "
        "IN6: DVI 1920X1200; IN7: DVI 1920X1200; IN8: DVI 1920X1200";
    const Case cases[] = {
        {"set IN3",
         [&](AnswersRig& t) {
             set(t);
             t.h.fromMatrix({0x03, 0x02, 0x00, 0x00, 0x03});
         },
         Operation::EdidSet, OutcomeKind::Done, 3, "DVI 1920X1200"},
        {"set all inputs",
         [&](AnswersRig& t) {
             t.page.selectSetTarget(edid::kAllInputs);
             set(t);
             t.h.fromMatrix({0x03, 0x01, 0x00});
         },
         Operation::EdidSet, OutcomeKind::Done, 0, "DVI 1920X1200"},
        {"default IN3",
         [&](AnswersRig& t) {
             // The default mode turns the Set into another operation with its own command,
             // answered by 03 0A instead of 03 02.
             t.page.selectMode(edid::kDefaultEdidMode);
             set(t);
             t.h.fromMatrix({0x03, 0x0A, 0x00, 0x00, 0x03});
         },
         Operation::EdidDefault, OutcomeKind::Done, 3, "Default EDID"},
        {"set, no answer",
         [](AnswersRig& t) {
             t.page.clickSet();
             t.h.clock.advance(10000);
         },
         Operation::EdidSet, OutcomeKind::TimedOut, 3, "DVI 1920X1200"},
        {"set, standby",
         [](AnswersRig& t) {
             t.page.clickSet();
             t.h.fromMatrix(EdidHarness::standby());
         },
         Operation::EdidSet, OutcomeKind::Standby, 3, "DVI 1920X1200"},
        {"set, link lost",
         [tcp](AnswersRig& t) {
             t.page.clickSet();
             // Reports the loss of the link that the rig uses; the kind has to match the mode.
             t.page.linkLost(tcp ? LinkLoss::Tcp : LinkLoss::Serial);
         },
         Operation::EdidSet, OutcomeKind::LinkLost, 3, "DVI 1920X1200"},
        {"set while busy",
         [](AnswersRig& t) {
             t.page.clickCopy();
             t.h.fromMatrix(kConnected);
             // The copy is left waiting for its Prepare answer. It runs out during the 30 seconds
             // below and adds the second outcome, after that of the refused Set.
             t.h.mainWindow.outcomes.clear();
             t.page.clickSet();
         },
         Operation::EdidSet, OutcomeKind::NotSent, 3, "another operation is under way", 2},
        {"set, replaced by a status read before its command went",
         [](AnswersRig& t) {
             t.page.clickSet();
             // Prepare has gone out but the Set command has not, so the Set counts as not sent.
             // The Prepare answer that follows belongs to nobody, and the unanswered status read
             // times out as the second outcome.
             t.page.clickStatus();
             t.h.fromMatrix(EdidHarness::prepareDone());
         },
         Operation::EdidSet, OutcomeKind::NotSent, 3, "the status read took the page over", 2},
        {"copy to IN5",
         [&](AnswersRig& t) {
             copy(t);
             t.h.fromMatrix({0x03, 0x04, 0x00, 0x00, 0x05});
         },
         Operation::EdidCopy, OutcomeKind::Done, 5, "HDMI OUT B"},
        {"copy to all inputs",
         [&](AnswersRig& t) {
             t.page.selectCopyTarget(edid::kAllInputs);
             copy(t);
             // FF still counts as done here: the answer to an all-inputs copy is accepted whatever
             // its result byte, unlike 01 in the single copy below, which is a refusal.
             t.h.fromMatrix({0x03, 0x03, 0xFF});
         },
         Operation::EdidCopy, OutcomeKind::Done, 0, "HDMI OUT B"},
        {"copy failed",
         [&](AnswersRig& t) {
             copy(t);
             t.h.fromMatrix({0x03, 0x04, 0x01, 0x00, 0x05});
         },
         Operation::EdidCopy, OutcomeKind::Refused, 5, "HDMI OUT B"},
        {"copy, no display",
         [](AnswersRig& t) {
             t.page.clickCopy();
             t.h.fromMatrix({0x01, 0x05, 0x02, 0x00, 0xFF});
         },
         Operation::EdidCopy, OutcomeKind::Refused, 5, "no display on HDMI OUT B"},
        {"copy, no answer to the display query",
         [](AnswersRig& t) {
             t.page.clickCopy();
             t.h.clock.advance(5000);
         },
         Operation::EdidCopy, OutcomeKind::TimedOut, 5, "HDMI OUT B"},
        {"download to IN4",
         [&](AnswersRig& t) {
             download(t);
             t.h.fromMatrix(kResultOne);
         },
         Operation::EdidDownload, OutcomeKind::Done, 4, "a.bin"},
        {"download failed",
         [&](AnswersRig& t) {
             download(t);
             t.h.fromMatrix({0x03, 0x07, 0xFF, 0x00, 0x00, 0x01});
         },
         Operation::EdidDownload, OutcomeKind::Refused, 4, "a.bin"},
        {"download, an unknown result",
         [&](AnswersRig& t) {
             download(t);
             // A result other than 00 and FF is refused as well, and its value takes the place of
             // the file name in the detail.
             t.h.fromMatrix({0x03, 0x07, 0x01, 0x00, 0x00, 0x01});
         },
         Operation::EdidDownload, OutcomeKind::Refused, 4, "result 01"},
        {"download, no result",
         [&](AnswersRig& t) {
             download(t);
             t.h.clock.advance(5000);
         },
         Operation::EdidDownload, OutcomeKind::TimedOut, 4, "a.bin"},
        {"status refresh",
         [](AnswersRig& t) {
             t.page.clickStatus();
             for (int n = 1; n <= edid::kInputs; ++n) t.h.fromMatrix(EdidHarness::statusReply(n, 0x0E));
         },
         Operation::EdidStatus, OutcomeKind::Done, 0, statusRead},
        {"status refresh, no answer about IN1",
         [](AnswersRig& t) {
             t.page.clickStatus();
             t.h.clock.advance(10000);
         },
         Operation::EdidStatus, OutcomeKind::TimedOut, 0, ""},
        {"the entry read",
         [](AnswersRig& t) {
             t.page.takeOver();
             for (int n = 1; n <= edid::kInputs; ++n) t.h.fromMatrix(EdidHarness::statusReply(n, 0x0E));
         },
         Operation::EdidStatus, OutcomeKind::Done, 0, statusRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswersRig t(GetParam());
        c.run(t);
        t.h.clock.advance(30000);
        // Must stop the test when it fails, because the next line reads the first element.
        ASSERT_EQ(t.h.mainWindow.outcomes.size(), c.outcomes);
        const Outcome& o = t.h.mainWindow.outcomes[0];
        EXPECT_EQ(o.page, PageId::Edid);
        EXPECT_EQ(o.operation, c.operation) << operationName(o.operation);
        EXPECT_EQ(o.kind, c.kind) << outcomeKindName(o.kind);
        EXPECT_EQ(o.target, c.target);
        EXPECT_EQ(o.detail, c.detail);
    }
}

// Without this the parameterised tests above would not run. Each of them runs once per link.
INSTANTIATE_TEST_SUITE_P(Links, EdidAnswers, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         testing::linkModeName);

// Refused before anything is sent: the reason is in the outcome.
TEST(EdidNotSent, NoLinkOrNoFile) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "tcp" : "serial");
        EdidHarness h(mode, false);
        h.page->clickSet();
        h.page->clickCopy();
        h.page->clickDownload();
        h.page->clickStatus();
        ASSERT_EQ(h.mainWindow.outcomes.size(), 4u);
        const Operation ops[] = {Operation::EdidSet, Operation::EdidCopy, Operation::EdidDownload,
                                 Operation::EdidStatus};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(h.mainWindow.outcomes[i].operation, ops[i]);
            EXPECT_EQ(h.mainWindow.outcomes[i].kind, OutcomeKind::NotSent);
            EXPECT_EQ(h.mainWindow.outcomes[i].detail, kLinkNotOpen);
        }
    }
    // With the link open, the missing file is the reason that remains.
    EdidHarness h;
    h.page->clickDownload();
    ASSERT_EQ(h.mainWindow.outcomes.size(), 1u);
    EXPECT_EQ(h.mainWindow.outcomes[0].kind, OutcomeKind::NotSent);
    EXPECT_EQ(h.mainWindow.outcomes[0].detail, "no EDID file chosen");
}

TEST(EdidDownloadOverTcp, ALinkDownWhenTheBlockIsDueIsALostLink) {
    EdidHarness h(LinkMode::Tcp);
    h.files.contents[kFile] = edid::edid(128, 0x21, 0);
    h.files.openAnswer = kFile;
    h.page->clickOpenFile();
    h.enter();
    h.mainWindow.outcomes.clear();
    h.page->clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix(kReadyOne);
    // The page is not told of the loss. It must find the socket down by itself when the delay ends
    // and the block is due, and report a lost link instead of waiting for a result.
    h.state.socketConnected = false;
    h.clock.advance(edid::kDataBlockDelayMs);
    ASSERT_EQ(h.mainWindow.outcomes.size(), 1u);
    EXPECT_EQ(h.mainWindow.outcomes[0].kind, OutcomeKind::LinkLost);
}

}  // namespace
}  // namespace tessaroute
