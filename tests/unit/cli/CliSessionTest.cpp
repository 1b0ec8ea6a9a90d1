#include <gtest/gtest.h>

#include <deque>

#include "cli/CliCommandLine.h"
#include "cli/CliSession.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "support/Fakes.h"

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
    const Good kGood[] = {
        {{"--serial", "COM3", "route", "3", "B"}, LinkChoice::Kind::Serial, 3, "", "", false},
        {{"route", "3", "b", "--serial=com19", "--json"}, LinkChoice::Kind::Serial, 19, "", "", true},
        {{"--serial", "/dev/ttyUSB0", "routes"}, LinkChoice::Kind::Serial, 1, "/dev/ttyUSB0", "", false},
        {{"--tcp", "192.168.1.50", "status"}, LinkChoice::Kind::Tcp, 0, "", "192.168.1.50", false},
        {{"discover"}, LinkChoice::Kind::None, 0, "", "", false},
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
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.says);
        auto parsed = parseCommandLine(b.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(b.says), std::string::npos)
            << std::get<std::string>(parsed);
    }
    EXPECT_TRUE(std::get<Invocation>(parseCommandLine({"--help"})).help);
}

struct Recorder : CliOutput {
    void result(const Result& r) override { results.push_back(r.text); }
    void message(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> results;
    std::vector<std::string> messages;
};

// The session on fakes and the virtual clock; what it posts runs when the test drains it.
struct CliSessionTest : ::testing::Test {
    VirtualClock clock;
    FakeTcpLink tcp;
    FakeSerialPortFactory serialPorts;
    FakeDiscoverySocket discovery;
    FakeFiles files;
    Recorder output;
    std::deque<std::function<void()>> posted;
    std::optional<int> exitCode;
    std::unique_ptr<CliSession> session;
    std::unique_ptr<CliTask> task;

    void start(std::vector<std::string> args) {
        auto parsed = parseCommandLine(args);
        ASSERT_TRUE(std::holds_alternative<Invocation>(parsed));
        Invocation run = std::move(std::get<Invocation>(parsed));
        session = std::make_unique<CliSession>(
            CliPlatform{clock, tcp, serialPorts, discovery, files, [this] { return clock.now(); },
                        [this](std::function<void()> f) { posted.push_back(std::move(f)); }},
            output, run.link, run.trace);
        task = std::move(run.task);
        session->run(*run.command, *task, [this](int code) { exitCode = code; });
        drain();
    }
    void drain() {
        while (!posted.empty()) {
            auto f = std::move(posted.front());
            posted.pop_front();
            f();
        }
    }
    void advance(int ms) {
        clock.advance(ms);
        drain();
    }
    void answer(const CommandFrame& frame) {
        tcp.receive(frame);
        drain();
    }
    // The link opened over TCP: connected, confirmed 100 ms later, the switch reads answered.
    void openTcp(bool beepOn) {
        tcp.completeConnect();
        advance(GeneralPage::kTcpConfirmMs);
        ASSERT_TRUE(session->state().linkUp);
        answer(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
        answer(frameOf({0x01, 0x0B, 0x00, 0x00, static_cast<std::uint8_t>(beepOn ? 0x00 : 0xFF)}));
    }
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
    for (std::uint8_t k = 1; k <= 8; ++k) answer(frameOf({0x02, 0x01, k, 0x00, k}));
    const CommandFrame route = MatrixPage::routeSet(3, 2);
    ASSERT_EQ(sentCount(route), 1);

    advance(matrix::kClickFirstTimeoutMs);
    EXPECT_EQ(sentCount(route), 2);
    advance(matrix::kFinalTimeoutMs - 1);
    EXPECT_FALSE(exitCode);
    advance(1);
    EXPECT_EQ(exitCode, kTimeOut);
    EXPECT_EQ(output.messages, std::vector<std::string>{notice::kTimeOut});
    EXPECT_TRUE(output.results.empty());
}

TEST_F(CliSessionTest, ABeepChangeTheMatrixRefusesEndsAsRefusedAndOneItConfirmsIsPrinted) {
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        exitCode.reset();
        output = {};
        tcp = {};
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
    EXPECT_EQ(tcp.sent.size(), 2u) << "the two reads only";

    exitCode.reset();
    tcp = {};
    start({"--tcp", "10.0.0.9", "ir", "off"});
    tcp.completeConnect();
    advance(GeneralPage::kTcpConfirmMs);
    advance(CliSession::kSettleMs - 1);
    EXPECT_FALSE(exitCode);
    advance(1);
    EXPECT_EQ(exitCode, kTimeOut);
}

}  // namespace
}  // namespace tessaroute::testing
