/*
 * Checks what the matrix page does with frames that come at the wrong moment, and which outcome
 * each operation reports. A MatrixHarness is built for the link under test, enter() brings it to a
 * known state with empty logs, a user action starts an exchange, and fromMatrix() or the virtual
 * clock then moves it on. Stray frames have to end up in the harness's list of unexpected frames
 * and change nothing else. The tables of cases run over serial and TCP alike, with the same
 * expectations for both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "unit/matrix/MatrixHarness.h"

namespace tessaroute {
namespace {

using testing::MatrixHarness;
using Displays = std::array<std::string, 8>;

const std::vector<LinkMode> kLinks = {LinkMode::Serial, LinkMode::Tcp};

const char* linkText(LinkMode mode) {
    return mode == LinkMode::Tcp ? "tcp" : "serial";
}

// Entered through a completed refresh, each output k on input k.
void enter(MatrixHarness& m) {
    // Output k on input k gives every output a different route, so a change to the wrong output
    // shows. The logs are cleared afterwards so that counts start at zero and the outcome of this
    // refresh is not taken for that of the operation under test. The list of unexpected frames is
    // left alone: a frame refused during entry would upset the exact counts below.
    m.refreshWith({1, 2, 3, 4, 5, 6, 7, 8});
    m.serial.written.clear();
    m.tcp.sent.clear();
    m.mainWindow.notifications.clear();
    m.mainWindow.outcomes.clear();
}

// Every kind of answer the page knows, for every output, with none of its steps waiting: nothing
// goes out, nothing shown changes, each frame is named unexpected.
TEST(MatrixAnswers, UnsolicitedAnswersWhileIdleChangeNothing) {
    for (LinkMode mode : kLinks) {
        SCOPED_TRACE(linkText(mode));
        MatrixHarness m(mode);
        enter(m);
        std::vector<CommandFrame> frames;
        for (int k = 1; k <= 8; ++k) {
            frames.push_back(MatrixHarness::routeSetReply(k));
            frames.push_back(MatrixHarness::corruptedRouteSetReply(k));
            // 9 - k never equals k for a whole number, so a reply wrongly accepted would show in
            // the displays; 0xFF lies outside the inputs 1 to 8.
            frames.push_back(MatrixHarness::routeQueryReply(k, static_cast<std::uint8_t>(9 - k)));
            frames.push_back(MatrixHarness::routeQueryReply(k, 0xFF));
        }
        for (const CommandFrame& f : frames) m.fromMatrix(f);
        // Long enough for an exchange that a stray frame had started to resend and time out, which
        // would show in the checks below.
        m.clock.advance(30000);
        EXPECT_EQ(m.sentCount(), 0u);
        EXPECT_EQ(m.displays(), (Displays{"1", "2", "3", "4", "5", "6", "7", "8"}));
        for (int k = 1; k <= 8; ++k) EXPECT_EQ(m.page->currentInput(k), k);
        EXPECT_FALSE(m.page->routeBusy());
        EXPECT_TRUE(m.page->allSequencesIdle());
        EXPECT_FALSE(m.popups.notice.shown());
        EXPECT_FALSE(m.popups.busy.shown());
        EXPECT_TRUE(m.mainWindow.notifications.empty());
        EXPECT_TRUE(m.mainWindow.outcomes.empty());
        EXPECT_EQ(m.unexpected.frames.size(), frames.size());
    }
}

// An answer that comes when its step no longer waits, while another operation runs: the running
// operation goes on as if it had not come, and nothing runs twice.
TEST(MatrixAnswers, LateAndSecondAnswersDuringAnOperationAreUnexpected) {
    // start brings an operation to the point where it waits, stray makes the frame that must not
    // count, and wire lists the hex of everything sent since enter().
    struct Case {
        const char* name;
        std::function<void(MatrixHarness&)> start;
        std::function<CommandFrame()> stray;
        std::vector<std::string> wire;  // what went out, stray included
    };
    const Case kCases[] = {
        {"refresh, a second answer to output 1's resent query",
         [](MatrixHarness& m) {
             m.page->clickRefresh();
             // Output 1's query goes out again at 3000 ms; the answer then completes that step and
             // sends the query for output 2, so the same answer given once more finds no step
             // waiting for it.
             m.clock.advance(3000);
             m.fromMatrix(MatrixHarness::routeQueryReply(1, 4));
         },
         [] { return MatrixHarness::routeQueryReply(1, 4); },
         {MatrixHarness::routeQueryHex(1), MatrixHarness::routeQueryHex(1), MatrixHarness::routeQueryHex(2)}},
        {"refresh, a confirmation",
         [](MatrixHarness& m) { m.page->clickRefresh(); },
         [] { return MatrixHarness::routeSetReply(1); },
         {MatrixHarness::routeQueryHex(1)}},
        {"sequence, a late read of output 3",
         [](MatrixHarness& m) { m.page->clickSet(); },
         [] { return MatrixHarness::routeQueryReply(3, 6); },
         {MatrixHarness::routeSetHex(2, 1)}},
        {"sequence, a second confirmation of output 1 after its resend",
         [](MatrixHarness& m) {
             // Steps of a sequence wait 5000 ms, not the 3000 ms of a refresh or a click. Setting1
             // asks for input 2 everywhere, hence the first argument 2 in each expected RouteSet.
             m.page->clickSet();
             m.clock.advance(5000);
             m.fromMatrix(MatrixHarness::routeSetReply(1));
         },
         [] { return MatrixHarness::routeSetReply(1); },
         {MatrixHarness::routeSetHex(2, 1), MatrixHarness::routeSetHex(2, 1),
          MatrixHarness::routeSetHex(2, 2)}},
        {"switch, a second confirmation after its resend",
         [](MatrixHarness& m) {
             // The first switch is resent and confirmed, then a second one for output 3 starts;
             // the late confirmation names output 2 and must not end the switch of output 3.
             m.page->clickInput(2, 6);
             m.clock.advance(3000);
             m.fromMatrix(MatrixHarness::routeSetReply(2));
             m.page->clickInput(3, 7);
         },
         [] { return MatrixHarness::routeSetReply(2); },
         {MatrixHarness::routeSetHex(6, 2), MatrixHarness::routeSetHex(6, 2),
          MatrixHarness::routeSetHex(7, 3)}},
        {"switch, a read of its own output",
         [](MatrixHarness& m) { m.page->clickInput(2, 6); },
         [] { return MatrixHarness::routeQueryReply(2, 8); },
         {MatrixHarness::routeSetHex(6, 2)}},
    };
    for (LinkMode mode : kLinks) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(::testing::Message() << linkText(mode) << ": " << c.name);
            MatrixHarness m(mode);
            enter(m);
            c.start(m);
            // The snapshots are taken after start, since the operation itself may already have
            // changed the page; the comparison then shows the effect of the stray frame alone.
            const Displays shown = m.displays();
            const auto checks = m.checks();
            const bool busy = m.page->routeBusy();
            const bool popup = m.popups.busy.shown();
            const auto notifications = m.mainWindow.notifications;
            m.fromMatrix(c.stray());
            EXPECT_EQ(m.wire(), c.wire);
            EXPECT_EQ(m.displays(), shown);
            EXPECT_EQ(m.checks(), checks);
            EXPECT_EQ(m.page->routeBusy(), busy);
            EXPECT_EQ(m.popups.busy.shown(), popup);
            EXPECT_EQ(m.mainWindow.notifications, notifications);
            // Exactly one: the frames used by start were all expected, and the stray one is
            // reported once.
            EXPECT_EQ(m.unexpected.frames.size(), 1u);
        }
    }
}

// After the final "Time out!" of each kind of exchange, its answer arrives at last: it changes
// nothing and starts nothing.
TEST(MatrixAnswers, AnAnswerAfterTheFinalTimeOutChangesNothing) {
    // waitMs covers the first wait and the one after the resend: 5000 + 5000 for a sequence step
    // or an output button. A click or a refresh resends at 3000 and has given up by 8000.
    struct Case {
        const char* name;
        std::function<void(MatrixHarness&)> start;
        int waitMs;
        CommandFrame late;
    };
    // In the output button case selectOutput() counts from 0, so 3 is output 4, and the late frame
    // is a confirmation of output 4.
    const Case kCases[] = {
        {"switch", [](MatrixHarness& m) { m.page->clickInput(4, 2); }, 8000, MatrixHarness::routeSetReply(4)},
        {"output button", [](MatrixHarness& m) { m.page->selectOutput(3), m.page->clickOutputButton(2); },
         10000, MatrixHarness::routeSetReply(4)},
        {"refresh", [](MatrixHarness& m) { m.page->clickRefresh(); }, 8000,
         MatrixHarness::routeQueryReply(1, 2)},
        {"preset", [](MatrixHarness& m) { m.page->clickSet(); }, 10000, MatrixHarness::routeSetReply(1)},
    };
    for (LinkMode mode : kLinks) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(::testing::Message() << linkText(mode) << ": " << c.name);
            MatrixHarness m(mode);
            enter(m);
            c.start(m);
            m.clock.advance(c.waitMs);
            ASSERT_EQ(m.popups.notice.text(), "Time out!");
            // A timed-out sequence reads the routes again: let that read finish first.
            for (int k = 1; k <= 8; ++k)
                if (m.lastSent() == MatrixHarness::routeQueryHex(k) && m.page->routeBusy())
                    m.fromMatrix(MatrixHarness::routeQueryReply(k, static_cast<std::uint8_t>(k)));
            // Only the preset case had a re-read to answer. After a timed-out refresh the last
            // frame sent is also the query for output 1, but the page is no longer busy, so the
            // loop leaves it alone and the late answer below is the first one to arrive.
            ASSERT_FALSE(m.page->routeBusy());
            const auto sent = m.sentCount();
            const Displays shown = m.displays();
            const auto outcomes = m.mainWindow.outcomes.size();
            m.fromMatrix(c.late);
            m.clock.advance(30000);
            EXPECT_EQ(m.sentCount(), sent);
            EXPECT_EQ(m.displays(), shown);
            EXPECT_FALSE(m.page->routeBusy());
            EXPECT_TRUE(m.page->allSequencesIdle());
            EXPECT_EQ(m.mainWindow.outcomes.size(), outcomes);
            EXPECT_EQ(m.unexpected.frames.size(), 1u);
        }
    }
}

// The page is not the active one: what its link brings reaches none of its steps.
TEST(MatrixAnswers, APageThatIsNotActiveActsOnNoFrame) {
    for (LinkMode mode : kLinks) {
        SCOPED_TRACE(linkText(mode));
        MatrixHarness m(mode);
        enter(m);
        m.page->clickInput(2, 6);
        m.state.activePage = PageId::Edid;
        m.fromMatrix(MatrixHarness::routeSetReply(2));
        m.fromMatrix(MatrixHarness::standby());
        EXPECT_TRUE(m.page->routeBusy());
        // Still input 2 from enter(); had the confirmation counted, it would be 6.
        EXPECT_EQ(m.page->output(2).checkedInput, 2);
        EXPECT_FALSE(m.popups.notice.shown());
        if (mode == LinkMode::Tcp) {
            EXPECT_TRUE(m.tcp.pending.empty()) << "the socket is drained";
        }
        // Its own exchange still ends by its time-out.
        m.clock.advance(8000);
        EXPECT_EQ(m.popups.notice.text(), "Time out!");
        EXPECT_FALSE(m.page->routeBusy());
    }
}

// Each operation ends with one outcome.
TEST(MatrixAnswers, EveryOperationEndsWithOneOutcome) {
    // target is the output number, or 0 for an operation on all outputs. detail is compared as
    // exact text, so a change of wording has to be made here too.
    struct Case {
        const char* name;
        std::function<void(MatrixHarness&)> run;
        Operation operation;
        OutcomeKind kind;
        int target;
        std::string detail;
    };
    // Replies go in order from 1 to 8 because a sequence sends the next RouteSet only after the
    // previous one is confirmed.
    auto confirmAll = [](MatrixHarness& m) {
        for (int k = 1; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeSetReply(k));
    };
    const Case kCases[] = {
        {"switch confirmed",
         [](MatrixHarness& m) {
             m.page->clickInput(2, 3);
             m.fromMatrix(MatrixHarness::routeSetReply(2));
         },
         Operation::Route, OutcomeKind::Done, 2, "input 3 to output B"},
        {"step confirmed after the resend",
         [](MatrixHarness& m) {
             // Output 8 is on input 8 after enter(), so a step up wraps round to input 1, as the
             // expected detail says.
             m.page->stepUp(8);
             m.clock.advance(3000);
             m.fromMatrix(MatrixHarness::routeSetReply(8));
         },
         Operation::Route, OutcomeKind::Done, 8, "input 1 to output H"},
        {"switch timed out", [](MatrixHarness& m) { m.page->clickInput(5, 1), m.clock.advance(8000); },
         Operation::Route, OutcomeKind::TimedOut, 5, "output E not confirmed"},
        {"switch, corrupted twice (serial; TCP has no corrupted confirmation)",
         [](MatrixHarness& m) {
             // The first corrupted confirmation uses up the resend and the second ends the switch,
             // so it counts as timed out without the clock moving.
             m.page->clickInput(5, 1);
             m.fromMatrix(MatrixHarness::corruptedRouteSetReply(5));
             m.fromMatrix(MatrixHarness::corruptedRouteSetReply(5));
         },
         Operation::Route, OutcomeKind::TimedOut, 5, "output E not confirmed"},
        {"switch in standby",
         [](MatrixHarness& m) {
             m.page->clickInput(5, 1);
             m.fromMatrix(MatrixHarness::standby());
         },
         Operation::Route, OutcomeKind::Standby, 5, "input 1 to output E"},
        {"switch, link lost",
         [](MatrixHarness& m) {
             m.page->clickInput(5, 1);
             m.page->linkLost(m.tcpMode() ? LinkLoss::Tcp : LinkLoss::Serial);
         },
         Operation::Route, OutcomeKind::LinkLost, 5, "input 1 to output E"},
        {"switch while busy",
         [](MatrixHarness& m) {
             m.page->clickRefresh();
             // Clearing here makes the refused switch the first outcome; the refresh still runs
             // and reports its own end later.
             m.mainWindow.outcomes.clear();
             m.page->clickInput(5, 1);
         },
         Operation::Route, OutcomeKind::NotSent, 5, "busy"},
        {"output button confirmed",
         [](MatrixHarness& m) {
             m.page->selectOutput(0);
             m.page->clickOutputButton(7);
             m.fromMatrix(MatrixHarness::routeSetReply(1));
         },
         Operation::Route, OutcomeKind::Done, 1, "input 7 to output A"},
        {"refresh read",
         [](MatrixHarness& m) {
             m.page->clickRefresh();
             for (int k = 1; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, 3));
         },
         Operation::Refresh, OutcomeKind::Done, 0, "A 3, B 3, C 3, D 3, E 3, F 3, G 3, H 3"},
        {"refresh timed out at output C",
         [](MatrixHarness& m) {
             // Two answers leave the query for output 3 waiting, which is the C named in the
             // detail; 10000 ms outlasts both of its waits.
             m.page->clickRefresh();
             m.fromMatrix(MatrixHarness::routeQueryReply(1, 3));
             m.fromMatrix(MatrixHarness::routeQueryReply(2, 3));
             m.clock.advance(10000);
         },
         Operation::Refresh, OutcomeKind::TimedOut, 0, "output C not read"},
        {"refresh in standby",
         [](MatrixHarness& m) {
             m.page->clickRefresh();
             m.fromMatrix(MatrixHarness::standby());
         },
         Operation::Refresh, OutcomeKind::Standby, 0, ""},
        {"preset set",
         [confirmAll](MatrixHarness& m) {
             m.page->clickSet();
             confirmAll(m);
         },
         Operation::PresetSet, OutcomeKind::Done, 0, "inputs 2,2,2,2,2,2,2,2"},
        {"all output with button 4",
         [confirmAll](MatrixHarness& m) {
             m.page->selectOutput(MatrixPage::kAllOutput);
             m.page->clickOutputButton(4);
             confirmAll(m);
         },
         Operation::PresetSet, OutcomeKind::Done, 0, "inputs 4,4,4,4,4,4,4,4"},
        {"preset timed out at output B",
         [](MatrixHarness& m) {
             m.page->clickSet();
             m.fromMatrix(MatrixHarness::routeSetReply(1));
             m.clock.advance(10000);
         },
         Operation::PresetSet, OutcomeKind::TimedOut, 0, "output B not confirmed"},
        {"port to port",
         [confirmAll](MatrixHarness& m) {
             // Choosing this item starts the sequence by itself; no button press follows.
             m.page->selectOutput(MatrixPage::kPortToPort);
             confirmAll(m);
         },
         Operation::PortToPort, OutcomeKind::Done, 0, "inputs 1,2,3,4,5,6,7,8"},
        {"port to port, link lost",
         [](MatrixHarness& m) {
             m.page->selectOutput(MatrixPage::kPortToPort);
             m.page->linkLost(m.tcpMode() ? LinkLoss::Tcp : LinkLoss::Serial);
         },
         Operation::PortToPort, OutcomeKind::LinkLost, 0, ""},
        {"port to port while a switch runs",
         [](MatrixHarness& m) {
             m.page->clickInput(1, 2);
             m.mainWindow.outcomes.clear();
             m.page->selectOutput(MatrixPage::kPortToPort);
         },
         Operation::PortToPort, OutcomeKind::NotSent, 0, "busy"},
    };
    for (LinkMode mode : kLinks) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(::testing::Message() << linkText(mode) << ": " << c.name);
            // The mark in the case's name decides the skip, so renaming that case changes where it
            // runs.
            if (mode == LinkMode::Tcp && std::string(c.name).find("(serial") != std::string::npos) continue;
            MatrixHarness m(mode);
            enter(m);
            c.run(m);
            ASSERT_FALSE(m.mainWindow.outcomes.empty());
            // The first entry is the operation's own outcome, as the re-read after a sequence
            // reports later.
            const Outcome& o = m.mainWindow.outcomes.front();
            EXPECT_EQ(o.page, PageId::Matrix);
            EXPECT_EQ(o.operation, c.operation);
            EXPECT_EQ(o.kind, c.kind) << describe(o);
            EXPECT_EQ(o.target, c.target);
            EXPECT_EQ(o.detail, c.detail);
            // A sequence's end reads the routes again: that read is an operation of its own.
            const bool reread = c.operation != Operation::Route && c.operation != Operation::Refresh &&
                                (c.kind == OutcomeKind::Done || c.kind == OutcomeKind::TimedOut);
            // Standby, a lost link and a refusal start no re-read, so only Done and TimedOut of
            // the preset and port-to-port operations come here. The sequence reports before the
            // re-read is answered: one outcome first, two once all eight queries have their
            // replies.
            if (reread) {
                EXPECT_EQ(m.mainWindow.outcomes.size(), 1u);
                for (int k = 1; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, 1));
                ASSERT_EQ(m.mainWindow.outcomes.size(), 2u);
                EXPECT_EQ(m.mainWindow.outcomes[1].operation, Operation::Refresh);
            }
            // Whatever else ran (the operation that kept the page busy, a re-read) ends on its own.
            m.clock.advance(30000);
            const auto& all = m.mainWindow.outcomes;
            // Counting by operation leaves out the others: in "switch while busy" the refresh
            // times out and adds a Refresh outcome, yet there must be just one Route.
            EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                    [&](const Outcome& x) { return x.operation == c.operation; }),
                      1);
        }
    }
}

TEST(MatrixAnswers, OperationsRefusedBeforeSendingSayWhy) {
    // The second argument builds the harness with its link not ready, so every action is refused
    // before a frame goes out.
    MatrixHarness m(LinkMode::Serial, false);
    m.page->clickInput(1, 2);
    m.page->clickRefresh();
    m.page->clickSet();
    // Set and port to port open a message box when no link is open, and it is closed before the
    // next action.
    m.page->messageBoxClosed();
    m.page->selectOutput(MatrixPage::kPortToPort);
    m.page->messageBoxClosed();
    m.page->takeOver();
    std::vector<std::string> seen;
    for (const Outcome& o : m.mainWindow.outcomes) {
        EXPECT_EQ(o.kind, OutcomeKind::NotSent);
        seen.push_back(std::string(operationName(o.operation)) + ": " + o.detail);
    }
    const std::string why = std::string(": ") + kLinkNotOpen;
    // The entries follow the order of the actions above: click, refresh, set, port to port, and
    // takeOver(), which is reported as a refresh too.
    EXPECT_EQ(seen, (std::vector<std::string>{operationName(Operation::Route) + why,
                                              operationName(Operation::Refresh) + why,
                                              operationName(Operation::PresetSet) + why,
                                              operationName(Operation::PortToPort) + why,
                                              operationName(Operation::Refresh) + why}));
    EXPECT_EQ(m.sentCount(), 0u);
}

}  // namespace
}  // namespace tessaroute
