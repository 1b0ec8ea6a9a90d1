// Page entry's read of every input against an operation the operator starts at about the same
// time: the take-over 150 ms after the switch, or the read's answers still coming in.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "unit/edid/EdidHarness.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute {
namespace {

using testing::EdidHarness;
using Wire = std::vector<std::string>;

constexpr std::uint8_t kHeld = 0x0E;  // what the matrix holds on every input
constexpr const char* kHeldLabel = "DVI 1920X1200";

// One move of the matrix or the main window while the operation runs.
struct Move {
    enum class Kind { Answer, Advance, TakeOver, EntryAnswer } kind;
    CommandFrame frame{};
    int value = 0;  // Advance: milliseconds; EntryAnswer: the input
};
Move answer(std::initializer_list<std::uint8_t> payload) {
    return {Move::Kind::Answer, CommandFrame::build(payload)};
}
Move advance(int ms) {
    return {Move::Kind::Advance, {}, ms};
}
const Move kTakeOver{Move::Kind::TakeOver};
// The answer to the entry read's query for this input.
Move entryAnswer(int input) {
    return {Move::Kind::EntryAnswer, {}, input};
}
const Move kPrepared = {Move::Kind::Answer, EdidHarness::prepareDone()};
const Move kReady = answer({0x03, 0x07, 0xAA, 0x00, 0x00, 0x00});

// The operation as the operator starts it, its moves up to its result, and the notice it ends in.
struct Operation {
    const char* what;
    std::function<void(EdidPage&)> start;
    std::vector<Move> moves;
    const char* notice;   // nullptr: none
    std::string command;  // what the matrix must receive for the operation to have happened
};

bool isStatusQuery(const std::string& frame) {
    for (int n = 1; n <= edid::kInputs; ++n)
        if (frame == EdidHarness::statusQuery(n)) return true;
    return false;
}

// A page built by its tab's click, not yet entered, with a file chosen.
struct EntryRig {
    explicit EntryRig(LinkMode mode) : h(mode) {
        h.files.contents["/edid/a.bin"] = edid::edid(128, 0x21, 0);
        h.files.openAnswer = "/edid/a.bin";
        page.clickOpenFile();
    }

    void play(const Move& move) {
        switch (move.kind) {
            case Move::Kind::Answer:
                h.fromMatrix(move.frame);
                break;
            case Move::Kind::Advance:
                h.clock.advance(move.value);
                break;
            case Move::Kind::TakeOver:
                page.takeOver();
                break;
            case Move::Kind::EntryAnswer:
                h.fromMatrix(EdidHarness::statusReply(move.value, kHeld));
                break;
        }
    }

    // The frames sent from `from` on that ask for an input's status.
    std::vector<std::string> statusQueriesSince(std::size_t from) const {
        const Wire wire = h.wire();
        std::vector<std::string> out;
        for (std::size_t i = from; i < wire.size(); ++i)
            if (isStatusQuery(wire[i])) out.push_back(wire[i]);
        return out;
    }

    // The matrix answers every status query sent from `from` on, and those the answers bring.
    void answerStatusQueries(std::size_t from) {
        for (std::size_t i = from; i < h.sentCount(); ++i) {
            const std::string frame = h.wire()[i];
            for (int n = 1; n <= edid::kInputs; ++n)
                if (frame == EdidHarness::statusQuery(n)) h.fromMatrix(EdidHarness::statusReply(n, kHeld));
        }
    }

    // The operation has ended as it would have alone, and the labels show what the matrix holds.
    void expectEndedWithEveryInputRead(const Operation& op, std::size_t from) {
        answerStatusQueries(from);
        const Wire wire = h.wire();
        EXPECT_TRUE(std::find(wire.begin(), wire.end(), op.command) != wire.end()) << op.command << " went";
        if (op.notice)
            EXPECT_EQ(h.popups.notice.visibleText(), op.notice);
        else
            EXPECT_FALSE(h.popups.notice.shown()) << h.popups.notice.text();
        for (int n = 1; n <= edid::kInputs; ++n) EXPECT_EQ(page.inputLabel(n), kHeldLabel) << "IN" << n;
        EXPECT_FALSE(page.busy());
        EXPECT_FALSE(h.popups.busy.shown());
        EXPECT_FALSE(h.anyExchangeTimer());
        const std::size_t sent = h.sentCount();
        h.clock.advance(30000);
        EXPECT_EQ(h.sentCount(), sent) << "nothing more goes";
    }

    EdidHarness h;
    EdidPage& page = *h.page;
};

struct EdidEntryRead : ::testing::TestWithParam<LinkMode> {};

std::vector<Operation> operations() {
    return {
        {"built-in EDID to all inputs",
         [](EdidPage& p) {
             p.selectMode(14);
             p.selectSetTarget(edid::kAllInputs);
             p.clickSet();
         },
         {kPrepared, answer({0x03, 0x01, 0x00, 0x00, 0x09})},
         nullptr,
         EdidHarness::hex({0x03, 0x01, 0x0F, 0xF0})},
        {"default EDID to IN2",
         [](EdidPage& p) {
             p.selectMode(edid::kDefaultEdidMode);
             p.selectSetTarget(1);
             p.clickSet();
         },
         {kPrepared, answer({0x03, 0x0A, 0x00, 0x00, 0x02})},
         nullptr,
         EdidHarness::hex({0x03, 0x0A, 0x02})},
        {"copy HDMI OUT B to IN5",
         [](EdidPage& p) {
             p.selectCopySource(1);
             p.selectCopyTarget(4);
             p.clickCopy();
         },
         {answer({0x01, 0x05, 0x02, 0x00, 0x00}), kPrepared, answer({0x03, 0x04, 0x00, 0x00, 0x05})},
         EdidPage::kCopySucceeded,
         EdidHarness::hex({0x03, 0x04, 0x02, 0x00, 0x05})},
        {"download to IN4",
         [](EdidPage& p) {
             p.selectDownloadTarget(3);
             p.clickDownload();
         },
         {kPrepared, kReady, advance(edid::kDataBlockDelayMs), answer({0x03, 0x07, 0x00, 0x00, 0x00, 0x01})},
         EdidPage::kDownloadSucceeded,
         "A5 5B 03 07 56 00 00 01 00 00 00 00 9F"},
        {"download to all inputs",
         [](EdidPage& p) {
             p.selectDownloadTarget(edid::kAllInputs);
             p.clickDownload();
         },
         {kPrepared, answer({0x03, 0x06, 0xAA}), advance(edid::kDataBlockDelayMs),
          answer({0x03, 0x06, 0x00, 0x00, 0x00, 0x01})},
         EdidPage::kDownloadSucceeded,
         "A5 5B 03 06 56 00 00 01 00 00 00 00 A0"},
    };
}

// The take-over comes at each point of each operation (the data block's wait included): the port
// stays as it is, no status query goes out until the operation has its result, and the inputs are
// read after it.
TEST_P(EdidEntryRead, PageEntryDuringAnOperationReadsTheInputsAfterIt) {
    for (const Operation& op : operations()) {
        for (std::size_t at = 0; at < op.moves.size(); ++at) {
            SCOPED_TRACE(std::string(op.what) + ", entry before move " + std::to_string(at));
            EntryRig fresh(GetParam());
            std::vector<Move> moves = op.moves;
            moves.insert(moves.begin() + static_cast<std::ptrdiff_t>(at), kTakeOver);
            op.start(fresh.page);
            const int opens = fresh.h.serial.openCalls;
            for (std::size_t m = 0; m + 1 < moves.size(); ++m) {
                fresh.play(moves[m]);
                EXPECT_EQ(fresh.h.serial.openCalls, opens)
                    << "the port the operation uses is not opened again";
                EXPECT_EQ(fresh.statusQueriesSince(0), Wire{}) << "move " << m;
                EXPECT_TRUE(fresh.h.popups.busy.shown()) << "move " << m;
            }
            const std::size_t beforeResult = fresh.h.sentCount();
            fresh.play(moves.back());
            EXPECT_FALSE(fresh.statusQueriesSince(beforeResult).empty());
            fresh.expectEndedWithEveryInputRead(op, 0);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The operator starts an operation while the read waits for the answer about one input: that
// answer changes only its label, the operation runs to its end undisturbed, and then the read goes
// on from the next input.
TEST_P(EdidEntryRead, AnOperationStartedDuringTheEntryReadGoesFirst) {
    for (const Operation& op : operations()) {
        for (int waitingFor : {2, edid::kInputs}) {
            for (std::size_t at = 0; at <= op.moves.size() - 1; ++at) {
                SCOPED_TRACE(std::string(op.what) + ", the read waits for IN" + std::to_string(waitingFor) +
                             ", its answer before move " + std::to_string(at));
                EntryRig fresh(GetParam());
                fresh.page.takeOver();
                for (int n = 1; n < waitingFor; ++n) fresh.play(entryAnswer(n));
                ASSERT_EQ(fresh.h.lastSent(), EdidHarness::statusQuery(waitingFor));
                const std::size_t clicked = fresh.h.sentCount();
                std::vector<Move> moves = op.moves;
                moves.insert(moves.begin() + static_cast<std::ptrdiff_t>(at), entryAnswer(waitingFor));
                op.start(fresh.page);
                for (std::size_t m = 0; m + 1 < moves.size(); ++m) {
                    fresh.play(moves[m]);
                    EXPECT_EQ(fresh.statusQueriesSince(clicked), Wire{}) << "move " << m;
                    EXPECT_TRUE(fresh.h.popups.busy.shown()) << "move " << m;
                }
                fresh.play(moves.back());
                fresh.expectEndedWithEveryInputRead(op, clicked);
                const auto asked = fresh.statusQueriesSince(clicked);
                for (int n = waitingFor + 1; n <= edid::kInputs; ++n)
                    EXPECT_TRUE(std::find(asked.begin(), asked.end(), EdidHarness::statusQuery(n)) !=
                                asked.end())
                        << "IN" << n << " is read after the operation";
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// "Status" while the read waits for IN3: the refresh asks each input once, in order, and the
// read's late answer neither moves it on nor starts a second run of queries beside it.
TEST_P(EdidEntryRead, ARefreshDuringTheEntryReadAsksEachInputOnce) {
    EntryRig r(GetParam());
    EdidHarness& h = r.h;
    EdidPage& page = r.page;
    const auto play = [&](const Move& m) { r.play(m); };
    const auto statusQueriesSince = [&](std::size_t from) { return r.statusQueriesSince(from); };
    page.takeOver();
    play(entryAnswer(1));
    play(entryAnswer(2));
    const std::size_t clicked = h.sentCount();
    page.clickStatus();
    play(entryAnswer(3));
    EXPECT_EQ(statusQueriesSince(clicked), Wire{EdidHarness::statusQuery(1)});
    for (int n = 1; n <= edid::kInputs; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(n));
        EXPECT_TRUE(page.busy());
        play(entryAnswer(n));
    }
    EXPECT_EQ(h.sentCount(), clicked + edid::kInputs);
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
    h.clock.advance(30000);
    EXPECT_EQ(h.sentCount(), clicked + edid::kInputs) << "the entry read does not run again";
}

// A page entry waits for a Set that then ends without its answer: after a time-out the inputs are
// still read; after a standby report or a lost link there is nothing to read them from.
TEST_P(EdidEntryRead, AnOperationEndingWithoutItsAnswer) {
    struct Case {
        const char* what;
        std::function<void(EntryRig&)> end;
        const char* notice;
        bool inputsRead;
    };
    const bool tcp = GetParam() == LinkMode::Tcp;
    const Case cases[] = {
        {"time-out", [](EntryRig& t) { t.h.clock.advance(2 * edid::kWaitMs); }, notice::kTimeOut, true},
        {"standby", [](EntryRig& t) { t.h.fromMatrix(EdidHarness::standby()); }, notice::kStandby, false},
        {"link lost", [tcp](EntryRig& t) { t.page.linkLost(tcp ? LinkLoss::Tcp : LinkLoss::Serial); },
         tcp ? "The matrix closed the connection." : "The serial port COM3 went away.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntryRig fresh(GetParam());
        fresh.page.clickSet();
        fresh.page.takeOver();
        const std::size_t before = fresh.h.sentCount();
        c.end(fresh);
        EXPECT_EQ(fresh.h.popups.notice.visibleText(), c.notice);
        EXPECT_FALSE(fresh.page.busy());
        EXPECT_FALSE(fresh.h.popups.busy.shown());
        EXPECT_EQ(fresh.statusQueriesSince(before),
                  c.inputsRead ? Wire{EdidHarness::statusQuery(1)} : Wire{});
        fresh.answerStatusQueries(before);
        EXPECT_EQ(fresh.page.inputLabel(8), c.inputsRead ? kHeldLabel : EdidPage::kDefaultEdidLabel);
        EXPECT_FALSE(fresh.h.anyExchangeTimer());
        const std::size_t sent = fresh.h.sentCount();
        fresh.h.clock.advance(30000);
        EXPECT_EQ(fresh.h.sentCount(), sent);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, EdidEntryRead, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         testing::linkModeName);

}  // namespace
}  // namespace tessaroute
