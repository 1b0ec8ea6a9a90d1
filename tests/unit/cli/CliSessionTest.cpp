/*
 * Checks the command line parser, then runs whole commands through CliSession on a fake TCP link,
 * fake files and a virtual clock. A run goes through start() and openTcp(); commands that work on
 * a page then need a second completeConnect() and the take-over delay. After that the test plays
 * the matrix, one answer() at a time, in the order the session asks. Printed text lands in the
 * Recorder, and the end of a run shows as exitCode being set. Timers move only in advance(), and
 * posted work runs in drain().
 */
#include <gtest/gtest.h>

#include <deque>

#include "cli/CliCommandLine.h"
#include "cli/CliEdid.h"
#include "cli/CliSession.h"
#include "edid/EdidCommands.h"
#include "edid/EdidPage.h"
#include "edid/EdidTimers.h"
#include "firmware/FirmwarePage.h"
#include "firmware/UpgradeFrames.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "support/Fakes.h"
#include "support/WindowlessRig.h"

namespace tessaroute::testing {
namespace {

using namespace cli;

TEST(CliCommandLine, ReadsTheLinkOptionsAndTheCommandWhereverTheyStand) {
    struct Good {
        std::vector<std::string> args;
        LinkChoice::Kind kind;
        int portNumber;
        const char* path;
        const char* address;
        bool json;
    };
    // Link options and --json may stand before or after the command, and a value may follow a
    // blank or an equals sign. A serial link given as a device path keeps the path and reads back
    // with port number 1. The key is accepted with 0x, as in 0x11, and without it, as in C7.
    const Good kGood[] = {
        {{"--serial", "COM3", "route", "3", "B"}, LinkChoice::Kind::Serial, 3, "", "", false},
        {{"route", "3", "b", "--serial=com19", "--json"}, LinkChoice::Kind::Serial, 19, "", "", true},
        {{"--serial", "/dev/ttyUSB0", "routes"}, LinkChoice::Kind::Serial, 1, "/dev/ttyUSB0", "", false},
        {{"--tcp", "192.168.1.50", "status"}, LinkChoice::Kind::Tcp, 0, "", "192.168.1.50", false},
        {{"discover"}, LinkChoice::Kind::None, 0, "", "", false},
        {{"--tcp", "10.0.0.1", "edid", "set", "IN3", "dvi", "1920x1200"},
         LinkChoice::Kind::Tcp,
         0,
         "",
         "10.0.0.1",
         false},
        {{"edid", "default", "all", "--serial", "COM2"}, LinkChoice::Kind::Serial, 2, "", "", false},
        {{"--json", "--tcp", "10.0.0.1", "edid", "copy", "b", "in8"},
         LinkChoice::Kind::Tcp,
         0,
         "",
         "10.0.0.1",
         true},
        {{"--serial", "COM1", "edid", "download", "x.bin", "all"},
         LinkChoice::Kind::Serial,
         1,
         "",
         "",
         false},
        {{"--serial", "COM1", "edid", "status"}, LinkChoice::Kind::Serial, 1, "", "", false},
        {{"fw", "merge", "--slave=b.bin", "--key", "0x11", "--json"},
         LinkChoice::Kind::None,
         0,
         "",
         "",
         true},
        {{"--serial", "COM1", "fw", "upgrade", "f.fw", "--key", "C7"},
         LinkChoice::Kind::Serial,
         1,
         "",
         "",
         false},
    };
    for (const Good& g : kGood) {
        SCOPED_TRACE(::testing::PrintToString(g.args));
        auto parsed = parseCommandLine(g.args);
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed)) << std::get<std::string>(parsed);
        const Invocation& run = std::get<Invocation>(parsed);
        EXPECT_EQ(run.link.kind, g.kind);
        EXPECT_EQ(run.link.portNumber, g.portNumber);
        EXPECT_EQ(run.link.devicePath, g.path);
        EXPECT_EQ(run.link.address, g.address);
        EXPECT_EQ(run.json, g.json);
        // The parser also makes the task that the session later runs, so an accepted command
        // without one could not be started.
        EXPECT_TRUE(run.task);
    }

    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    const Bad kBad[] = {
        {{}, "no command"},
        {{"--tcp", "10.0.0.1"}, "no command"},
        {{"--serial", "COM20", "routes"}, "COM1 to COM19"},
        {{"--serial", "ttyUSB0", "routes"}, "device path"},
        {{"--serial"}, "needs a value"},
        {{"--tcp", "10.0.0.256", "routes"}, "not a dotted IPv4"},
        {{"--tcp", "10.0.0.1", "--serial", "COM1", "routes"}, "one link"},
        {{"--tcp", "10.0.0.1", "route", "0", "A"}, "input 0 is not 1 to 8"},
        {{"--tcp", "10.0.0.1", "route", "1", "I"}, "output I is not A to H"},
        {{"--tcp", "10.0.0.1", "route", "1"}, "an input and an output"},
        {{"--tcp", "10.0.0.1", "routes", "A"}, "unexpected A"},
        {{"--tcp", "10.0.0.1", "ir", "1"}, "not on or off"},
        {{"--tcp", "10.0.0.1", "--verbose", "routes"}, "unknown option --verbose"},
        {{"--tcp", "10.0.0.1", "reboot"}, "unknown command reboot"},
        {{"status"}, "needs a link"},
        {{"--tcp", "10.0.0.1", "edid"}, "edid needs one of: set, default, copy, download, status"},
        {{"--tcp", "10.0.0.1", "edid", "set", "9", "1"}, "input 9 is not 1 to 8"},
        {{"--tcp", "10.0.0.1", "edid", "set", "3"}, "an input (or all) and an EDID"},
        {{"--tcp", "10.0.0.1", "edid", "set", "3", "16"}, "EDID 16 is not a code 1 to 15"},
        {{"--tcp", "10.0.0.1", "edid", "set", "all", "4K2K"}, "EDID 4K2K is not"},
        {{"--tcp", "10.0.0.1", "edid", "default", "IN0"}, "input IN0 is not"},
        {{"--tcp", "10.0.0.1", "edid", "copy", "J", "1"}, "output J is not A to H"},
        {{"--tcp", "10.0.0.1", "edid", "download", "x.bin"}, "an EDID file and an input"},
        {{"--tcp", "10.0.0.1", "edid", "status", "1"}, "unexpected 1"},
        {{"--tcp", "10.0.0.1", "edid", "status", "--main", "a"}, "unknown option --main"},
        {{"fw", "merge"}, "at least one image"},
        {{"fw", "merge", "--main"}, "--main needs a value"},
        {{"fw", "merge", "--main", "a", "--main=b"}, "give --main once"},
        {{"fw", "merge", "--main", "a", "--key", "100"}, "--key 100: not a byte"},
        {{"fw", "merge", "a.bin"}, "unexpected a.bin"},
        {{"--main", "a.bin", "fw", "merge"}, "unknown option --main"},
        {{"--tcp", "10.0.0.1", "fw", "upgrade"}, "one firmware file"},
        {{"--tcp", "10.0.0.1", "fw", "upgrade", "a.fw", "--main", "b"}, "unknown option --main"},
        {{"fw", "upgrade", "a.fw"}, "needs a link"},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.says);
        auto parsed = parseCommandLine(b.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(b.says), std::string::npos)
            << std::get<std::string>(parsed);
    }
    // std::get throws if the parser refuses, so these lines also check that the options are
    // accepted.
    EXPECT_TRUE(std::get<Invocation>(parseCommandLine({"--help"})).help);
    EXPECT_TRUE(std::get<Invocation>(parseCommandLine({"--version"})).version) << "no command needed";
}

TEST(CliCommandLine, NamesAnEdidByItsSetCodeOrByItsItemInAnyCase) {
    struct Mode {
        const char* text;
        // Counts from 0 while set codes count from 1, so code 15 gives 14. Empty means the text
        // names no EDID.
        std::optional<int> index;
    };
    // "Default EDID" gives index 15 by its name, yet "16" is refused, because the codes end at 15.
    // The number may have a leading zero but no sign: "01" is code 1 and "+1" is nothing. A blank
    // at the end of an item name makes no difference.
    const Mode kModes[] = {
        {"1", 0},
        {"15", 14},
        {"DVI 1920X1200 ", 14},
        {"dvi 1920x1200", 14},
        {"Default EDID", 15},
        {"0", {}},
        {"16", {}},
        {"4K2K", {}},
        {"", {}},
        {"1080p,HD Audio 7.1", 5},
        {"01", 0},
        {"+1", {}},
    };
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.text);
        EXPECT_EQ(parseEdidMode(m.text), m.index);
    }
    // Targets count from 0 as well, so "in8" gives 7. All inputs have a value of their own,
    // kAllInputs, and an empty result means the word was refused.
    EXPECT_EQ(parseEdidTarget("ALL"), edid::kAllInputs);
    EXPECT_EQ(parseEdidTarget("in8"), 7);
    EXPECT_EQ(parseEdidTarget("9"), std::nullopt);
}

// Keeps results and messages apart, so that a test can require a notice and, at the same time, no
// result.
struct Recorder : CliOutput {
    void result(const Result& r) override { results.push_back(r.text); }
    void message(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> results;
    std::vector<std::string> messages;
};

// The session on fakes and the virtual clock; what it posts runs when the test drains it.
struct CliSessionTest : ::testing::Test, WindowlessRig {
    Recorder output;
    // Empty while the run goes on. The callback passed to run() sets it, so a test that starts
    // another run has to empty it first.
    std::optional<int> exitCode;
    std::unique_ptr<CliSession> session;
    // The session gets the task by reference in start(), so it is kept here for as long as the run
    // may use it.
    std::unique_ptr<CliTask> task;

    // Parses the words as the program would and runs the command up to its first wait. It returns
    // void because the ASSERT macros need that.
    void start(std::vector<std::string> args) {
        auto parsed = parseCommandLine(args);
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
        Invocation run = std::move(std::get<Invocation>(parsed));
        // Assigning the new session destroys the one before it while that one's task still exists;
        // the task is replaced on the next line.
        session = std::make_unique<CliSession>(CliPlatform{adapters()}, output, run.link, run.trace);
        task = std::move(run.task);
        session->run(*run.command, *task, [this](int code) { exitCode = code; });
        // Runs what the session posted while starting, so a command refused early has already set
        // exitCode when start() returns.
        drain();
    }
    // Moves the virtual clock, then runs what the expired timers posted. With 0 no time passes,
    // but work that is due now still gets done.
    void advance(int ms) {
        clock.advance(ms);
        drain();
    }
    // Hands a frame to the session as if the matrix had sent it, and lets the session react before
    // the test goes on.
    void answer(const CommandFrame& frame) {
        tcp.receive(frame);
        drain();
    }
    // The link opened over TCP: connected and confirmed at once, the device and switch reads answered.
    void openTcp(bool beepOn) {
        tcp.completeConnect();
        advance(0);  // confirmed as soon as the connection is up
        // The answers below belong to reads that are sent once the link is up, so there is no
        // point in going on without it.
        ASSERT_TRUE(session->state().linkUp);
        // The device read of the connect, then the switches.
        answer(frameOf({0x01, 0x01, 0x01}));
        // Size 8X8, followed by firmware version 1.2.
        answer(frameOf({0x01, 0x02, 0x08, 0x00, 0x08}));
        answer(frameOf({0x01, 0x03, 0x01, 0x00, 0x02}));
        // IR control reads as on in all these tests, so "ir on" finds nothing to change and "ir
        // off" does.
        answer(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
        // A last byte of 0x00 means on and 0xFF means off. The value decides whether "beep on" is
        // a change at all.
        answer(frameOf({0x01, 0x0B, 0x00, 0x00, static_cast<std::uint8_t>(beepOn ? 0x00 : 0xFF)}));
    }
    // Another run, on a fresh link and files.
    void reset() {
        // The fakes are assigned in place, so references to them stay valid. The old session is
        // left alone until start() replaces it, and the clock is not set back. Anything a test
        // puts into tcp or files has to come after this call.
        exitCode.reset();
        output = {};
        tcp = {};
        files = {};
    }
    // The run ends with a time-out `ms` from now, not a millisecond sooner.
    void endsInATimeOutAfter(int ms) {
        // The two steps pin the timer to the millisecond: one step short of `ms` the run must
        // still be going, and the last millisecond must end it.
        advance(ms - 1);
        EXPECT_FALSE(exitCode);
        advance(1);
        EXPECT_EQ(exitCode, kTimeOut);
    }
    // `frame` went once; it is resent `firstMs` later, and `finalMs` after that the run ends in a
    // time-out that prints the notice alone.
    void resentOnceThenTimesOut(const CommandFrame& frame, int firstMs, int finalMs) {
        ASSERT_EQ(sentCount(frame), 1);
        advance(firstMs);
        EXPECT_EQ(sentCount(frame), 2);
        endsInATimeOutAfter(finalMs);
        // The whole list is compared, so a second message, for instance about the resend, would
        // fail here.
        EXPECT_EQ(output.messages, std::vector<std::string>{notice::kTimeOut});
        EXPECT_TRUE(output.results.empty());
    }
    // Compares the complete frame as hex text, checksum included, so a frame that differs in one
    // argument is not counted.
    int sentCount(const CommandFrame& frame) const {
        const auto sent = tcp.sentHex();
        return static_cast<int>(std::count(sent.begin(), sent.end(), toHex(frame.view())));
    }
};

TEST_F(CliSessionTest, AnUnconfirmedRouteIsResentOnceAndEndsInATimeOutAfterTheMatrixPagesTimers) {
    start({"--tcp", "10.0.0.9", "route", "3", "B"});
    openTcp(true);
    tcp.completeConnect();  // the Matrix page's socket
    advance(MainWindowLogic::kTakeOverDelayMs);
    // Output k reports input k, so output B is on input 2 and routing input 3 to it is a real
    // change. All eight outputs are answered before the route is expected.
    for (std::uint8_t k = 1; k <= 8; ++k) answer(frameOf({0x02, 0x01, k, 0x00, k}));
    resentOnceThenTimesOut(MatrixPage::routeSet(3, 2), matrix::kClickFirstTimeoutMs, matrix::kFinalTimeoutMs);
}

// openTcp(false) reports the beep as off, so "beep on" has something to change. The last byte of
// the answer decides the outcome: 0x00 is done and 0x01 is refused. A refusal prints no result.
TEST_F(CliSessionTest, ABeepChangeTheMatrixRefusesEndsAsRefusedAndOneItConfirmsIsPrinted) {
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        reset();
        start({"--tcp", "10.0.0.9", "beep", "on"});
        openTcp(false);
        ASSERT_EQ(tcp.sentHex().back(), toHex(frameOf({0x06, 0x01, 0x0F}).view()));
        answer(frameOf({0x06, 0x01, 0x0F, 0x00, static_cast<std::uint8_t>(refused ? 0x01 : 0x00)}));
        EXPECT_EQ(exitCode, refused ? kRefused : kDone);
        EXPECT_EQ(output.results, refused ? std::vector<std::string>{} : std::vector<std::string>{"beep on"});
    }
}

TEST_F(CliSessionTest, AlreadySetSendsNothingAndUnansweredReadsTimeOut) {
    start({"--tcp", "10.0.0.9", "ir", "on"});
    openTcp(true);
    EXPECT_EQ(exitCode, kDone);
    EXPECT_EQ(output.results, std::vector<std::string>{"ir on"});
    // Five frames are the three device reads (type, size, version) and the two switch reads. A
    // sixth would be a change command that is not needed.
    EXPECT_EQ(tcp.sent.size(), 5u) << "the device read and the two switch reads only";

    exitCode.reset();
    tcp = {};
    start({"--tcp", "10.0.0.9", "ir", "off"});
    tcp.completeConnect();
    advance(0);  // confirmed as soon as the connection is up
    // The link is confirmed but no read is answered, so the time-out counts from the confirmation.
    // "ir off" is never sent, because the present setting is not known.
    endsInATimeOutAfter(CliSession::kSettleMs);
}

// An "edid" command: the link opened, then the "EDID" page entered; `chain` answers its status reads.
struct CliEdidTest : CliSessionTest {
    // The answer to a status query: the input counts from 1, and the code is the EDID that input
    // now has, counted from 0.
    static CommandFrame statusAnswer(std::uint8_t input, std::uint8_t code) {
        return frameOf({0x01, 0x0C, input, 0x00, code});
    }
    // Brings an edid command to the point where its own work begins. With `chain` false the first
    // status read stays open, and the test can watch how the run deals with that.
    void enter(std::vector<std::string> words, bool chain = true) {
        std::vector<std::string> args{"--tcp", "10.0.0.9"};
        args.insert(args.end(), words.begin(), words.end());
        start(args);
        openTcp(true);
        tcp.completeConnect();  // the EDID page's socket
        advance(MainWindowLogic::kTakeOverDelayMs);
        if (chain)
            for (std::uint8_t n = 1; n <= 8; ++n) answer(statusAnswer(n, 0x03));
    }
    // Counts by command and arguments. This name hides the base class overload, so the call inside
    // has to be qualified.
    int sentCount(edid::EdidCommand command, edid::EdidArgs args = {}) const {
        return CliSessionTest::sentCount(edid::edidFrame(command, args));
    }
};

TEST_F(CliEdidTest, AnUnansweredSetIsResentOnceAndTimesOutTenSecondsAfterThePress) {
    enter({"edid", "set", "3", "DVI 1920X1200"});
    // Prepare is the first frame of a set. As it gets no answer, the set frame itself is never
    // reached, and the two waits add up to the whole time until the run ends.
    resentOnceThenTimesOut(edid::edidFrame(edid::EdidCommand::Prepare), edid::kWaitMs, edid::kWaitMs);
}

TEST_F(CliEdidTest, AConfirmedSetPrintsTheEdidReadBackAndOneNeverReadBackIsATimeOut) {
    for (bool readBack : {true, false}) {
        SCOPED_TRACE(readBack);
        reset();
        enter({"edid", "set", "in3", "14"});
        // Answers Prepare, and only then does the set frame go out.
        answer(frameOf({0x03, 0x08}));
        ASSERT_EQ(sentCount(edid::EdidCommand::SetOne, {.code = 14, .input = 3}), 1);
        answer(frameOf({0x03, 0x02, 0x0E, 0xF0, 0x03}));
        // Input 3 was read once by the entry chain; the second query asks what the set has really
        // changed.
        ASSERT_EQ(sentCount(edid::EdidCommand::StatusQuery, {.input = 3}), 2)
            << "at entry, and after the set";
        if (readBack) {
            // Set code 14 reads back as 13 (0x0D), because status codes count from 0. The printed
            // name comes from this answer.
            answer(statusAnswer(3, 0x0D));
            EXPECT_EQ(exitCode, kDone);
            EXPECT_EQ(output.results, std::vector<std::string>{"IN3: DVI 1920X1080"});
        } else {
            // The matrix confirmed the set, but without the read-back there is no EDID to report,
            // so the run does not count as done.
            endsInATimeOutAfter(edid::kWaitMs);
        }
    }
}

// Three waits of kWaitMs follow one another: for the stalled chain, for the first query of Status,
// and for its resend. The query for input 1 is therefore counted one, two and three times.
TEST_F(CliEdidTest, AStalledEntryChainIsWaitedForAsLongAsAStepThenStatusRunsOnItsOwnTimeOuts) {
    enter({"edid", "status"}, false);
    ASSERT_EQ(sentCount(edid::EdidCommand::StatusQuery, {.input = 1}), 1);
    advance(edid::kWaitMs - 1);
    EXPECT_EQ(sentCount(edid::EdidCommand::StatusQuery, {.input = 1}), 1);
    advance(1);
    EXPECT_EQ(sentCount(edid::EdidCommand::StatusQuery, {.input = 1}), 2) << "Status pressed";
    advance(edid::kWaitMs);
    EXPECT_EQ(sentCount(edid::EdidCommand::StatusQuery, {.input = 1}), 3) << "its resend";
    endsInATimeOutAfter(edid::kWaitMs);
}

TEST_F(CliEdidTest, ACopyEndsAsTheMatrixReportsIt) {
    struct Copy {
        const char* name;
        std::uint8_t display;  // byte 6 of the connection answer
        std::uint8_t result;   // byte 4 of the copy answer
        int exitCode;
        std::vector<std::string> results;
        const char* message;
    };
    // Output D is number 4 in the connection query. A missing display ends the run before Prepare
    // is sent, while a refusal by the matrix comes after it. In both cases there is a message and
    // no result.
    const Copy kCopies[] = {
        {"copied", 0x01, 0x00, kDone, {"IN2: Copy HDMI OUT D"}, EdidPage::kCopySucceeded},
        {"refused", 0x01, 0x01, kRefused, {}, EdidPage::kCopyFailed},
        {"no display", edid::kNoDisplay, 0x00, kRefused, {}, "HDMI OUT D is not connected!"},
    };
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.name);
        reset();
        enter({"edid", "copy", "D", "2"});
        answer(frameOf({0x01, 0x05, 0x04, 0x00, c.display}));
        if (c.display != edid::kNoDisplay) {
            answer(frameOf({0x03, 0x08}));
            answer(frameOf({0x03, 0x04, c.result, 0x00, 0x02}));
            // Only a copy that worked is read back. The code is 15 plus the output counted from 0:
            // D is 3, so 18 prints as "Copy HDMI OUT D".
            if (c.result == 0x00) answer(statusAnswer(2, 15 + 3));
        }
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(output.results, c.results);
        EXPECT_EQ(output.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(sentCount(edid::EdidCommand::Prepare), c.display == edid::kNoDisplay ? 0 : 1);
    }
}

// A link that cannot be opened, or goes away, is said with its address and the system's reason.
TEST_F(CliSessionTest, LinkErrorsNameTheAddressAndTheReason) {
    tcp.failure = "Connection refused";
    start({"--tcp", "10.0.0.9", "routes"});
    // The connection fails, and the reason put into tcp.failure above has to appear in the message
    // after the address and port.
    tcp.completeConnect(2);
    advance(3000);
    EXPECT_EQ(exitCode, kNoLink);
    const std::string refused = ::testing::PrintToString(output.messages);
    EXPECT_NE(refused.find("Cannot connect to 10.0.0.9:8000: Connection refused."), std::string::npos)
        << refused;

    reset();
    session.reset();
    // Set after reset(), which replaces tcp and would wipe the text.
    tcp.failure = "The remote host closed the connection";
    start({"--tcp", "10.0.0.9", "routes"});
    openTcp(true);
    tcp.peerCloses();
    advance(0);
    EXPECT_EQ(exitCode, kNoLink);
    const std::string lost = ::testing::PrintToString(output.messages);
    EXPECT_NE(lost.find("The matrix closed the connection. (The remote host closed the connection)"),
              std::string::npos)
        << lost;
}

TEST_F(CliEdidTest, ADownloadFileThePageRefusesEndsTheRunBeforeTheLinkOpens) {
    struct Refusal {
        const char* name;
        std::optional<Bytes> file;
        int exitCode;
        const char* says;
    };
    // The length of one EDID block, so this file gets past the size check and is refused for its
    // header.
    Bytes wrongHeader(128, 0x00);
    const Refusal kRefusals[] = {
        {"missing", std::nullopt, kUsage, "Cannot read /e/x.bin"},
        {"wrong size", Bytes(100, 0x00), kRefused, "x.bin refused"},
        {"wrong header", wrongHeader, kRefused, EdidPage::kWrongFile},
    };
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        reset();
        // The missing file is simply not entered, so reading it fails. That is a usage error,
        // while a file that can be read but not used is a refusal.
        if (r.file) files.contents["/e/x.bin"] = *r.file;
        start({"--tcp", "10.0.0.9", "edid", "download", "/e/x.bin", "5"});
        EXPECT_EQ(exitCode, r.exitCode);
        // The file is checked first, so a bad one never causes a connection.
        EXPECT_TRUE(tcp.connects.empty());
        const std::string messages = ::testing::PrintToString(output.messages);
        EXPECT_NE(messages.find(r.says), std::string::npos) << messages;
    }
}

// "fw upgrade" of a one-block part 2 over TCP, the matrix answering by hand: Ctrl-C once or twice,
// before the upgrade and during its part.
TEST_F(CliSessionTest, CtrlCDuringAnUpgradeWarnsAndEndsTheRunOnceThePartIsWritten) {
    // Two leading bytes and 100 bytes of content, small enough to go out as one block.
    Bytes plain{0xA4, 0x5B};
    plain.resize(2 + 100, 0x11);
    for (int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        reset();
        files.contents["/fw/one.fw"] = firmware::scrambled(plain, firmware::kScrambleKey);
        start({"--tcp", "10.0.0.9", "fw", "upgrade", "/fw/one.fw"});
        // A file that was refused would have ended the run inside start(), so this shows that it
        // was accepted.
        ASSERT_FALSE(exitCode);
        openTcp(true);
        tcp.completeConnect();  // the FW Upgrade page's socket
        advance(MainWindowLogic::kTakeOverDelayMs);
        answer(frameOf({0x01, 0x01, 0x01}));
        answer(frameOf({0x01, 0x02, 0x08, 0x08}));
        answer(frameOf({0x01, 0x03, 0x01, 0x02}));
        ASSERT_EQ(sentCount(firmware::startFrame(2)), 1) << "Upgrade pressed once the device line is read";
        answer(frameOf({0x20, 0x02, 0xAA, 0x00, 0x00, 0x00}));

        // False means the run goes on. A part that is being written is not cut off; the first
        // Ctrl-C only warns and asks for a stop after it.
        EXPECT_FALSE(session->interrupt());
        EXPECT_EQ(output.messages.back(), FirmwarePage::kCloseWarning);
        if (presses == 2) {
            EXPECT_TRUE(session->interrupt()) << "a second Ctrl-C ends the run at once";
            continue;
        }
        advance(200);  // the block's data frame
        answer(frameOf({0x20, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}));
        // The block is acknowledged, but the part is not finished until the next answer, so the
        // run may not end yet.
        EXPECT_FALSE(exitCode);
        answer(frameOf({0x20, 0x02, 0x00, 0x00, 0xFE, 0x00, 0x01}));
        EXPECT_EQ(exitCode, kInterrupted);
        EXPECT_EQ(output.messages.back(), "Upgrade stopped after Part_2.1.0.0 was written.");
        // The part was written, but an interrupted upgrade is told as a message and gives no
        // result.
        EXPECT_TRUE(output.results.empty());
    }
}

TEST_F(CliSessionTest, CtrlCEndsEveryOtherRunAtOnce) {
    start({"--tcp", "10.0.0.9", "routes"});
    // True means the caller may end the program now. Nothing is being written to the matrix here,
    // so no warning is needed.
    EXPECT_TRUE(session->interrupt());
    EXPECT_TRUE(output.messages.empty());
}

}  // namespace
}  // namespace tessaroute::testing
