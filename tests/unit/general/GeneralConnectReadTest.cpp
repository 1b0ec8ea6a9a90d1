#include "GeneralPageFixture.h"

namespace tessaroute::testing {
namespace {

// "Connect" on either link, nothing answered yet.
void connectUnanswered(FreshGeneralPage& r, bool tcp) {
    if (!tcp) {
        r.page->comConnectClicked();
        return;
    }
    r.page->selectTcpMode();
    r.page->enterMatrixAddress("127.0.0.1");
    r.page->tcpConnectClicked();
    r.tcp.completeConnect();
}

std::vector<Bytes> sentOn(FreshGeneralPage& r, bool tcp) {
    return tcp ? r.tcp.sent : r.serial.written;
}

void answerOn(FreshGeneralPage& r, bool tcp) {
    tcp ? r.answerTcp() : r.answerSerial();
}

std::vector<Outcome> outcomesOf(const RecordingMainWindow& w, Operation op) {
    std::vector<Outcome> out;
    for (const Outcome& o : w.outcomes)
        if (o.operation == op) out.push_back(o);
    return out;
}

// Whatever ends the read, it ends once, with its outcome, and leaves the page idle: no popup, no
// busy page, no step timer running, and nothing sent that could change the matrix.
TEST(GeneralConnectRead, EndsWithOneOutcomeAndLeavesThePageIdle) {
    struct Case {
        const char* name;
        std::function<void(FreshGeneralPage&, bool tcp)> run;
        OutcomeKind kind;
        const char* detail;
        const char* device;
        const char* version;
        bool switchReadsFollow;
    };
    const Case cases[] = {
        {"answered", [](FreshGeneralPage& r, bool tcp) { answerOn(r, tcp); }, OutcomeKind::Done,
         "device HDBT MATRIX 8X8, version 1.2", "HDBT MATRIX 8X8", "1.2", true},
        {"silent version",
         [](FreshGeneralPage& r, bool tcp) {
             r.matrix.silent = {{0x03, 0}};
             r.matrix.answerSwitchQueries = false;
             answerOn(r, tcp);
             r.clock.advance(2 * GeneralPage::kStepMs);
         },
         OutcomeKind::TimedOut, "version", "HDBT MATRIX 8X8", "Not Known", true},
        {"link lost",
         [](FreshGeneralPage& r, bool tcp) {
             r.matrix.silent = {{0x02, 0}};
             answerOn(r, tcp);
             if (tcp)
                 r.tcp.peerCloses();
             else
                 r.page->linkLost(LinkLoss::Serial);
         },
         OutcomeKind::LinkLost, "", "HDBT MATRIX", "Not Known", false},
        {"page left", [](FreshGeneralPage& r, bool) { r.page->onPageLabelClicked(PageId::Matrix); },
         OutcomeKind::LinkLost, "page left", "Not Known", "Not Known", false},
        {"standby",
         [](FreshGeneralPage& r, bool tcp) {
             const CommandFrame standby = frameOf({0x88, 0x88});
             tcp ? r.tcp.receive(standby) : r.serial.receive(standby);
         },
         OutcomeKind::Standby, "", "Not Known", "Not Known", false},
    };
    for (const bool tcp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << (tcp ? "TCP " : "serial ") << c.name);
            FreshGeneralPage r;
            connectUnanswered(r, tcp);
            ASSERT_EQ(outcomesOf(r.mainWindow, Operation::Connect).size(), 1u);
            EXPECT_EQ(toHex(sentOn(r, tcp).back()), hexOf({0x01, 0x01, 0x00})) << "the device type first";
            c.run(r, tcp);
            const auto read = outcomesOf(r.mainWindow, Operation::DeviceRead);
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read[0].kind, c.kind);
            EXPECT_EQ(read[0].detail, c.detail);
            EXPECT_EQ(r.page->deviceText(), c.device);
            EXPECT_EQ(r.page->versionText(), c.version);
            EXPECT_TRUE(outcomesOf(r.mainWindow, Operation::Status).empty());
            for (const auto& line : r.page->portLines()) EXPECT_EQ(line.text, "") << line.name;
            EXPECT_FALSE(r.popups.busy.shown());
            EXPECT_FALSE(r.notified(Notification::PageBusy, 1));
            // A notice says only what happened: the standby report, the link gone.
            if (c.kind == OutcomeKind::Standby)
                EXPECT_EQ(r.popups.notice.text(), notice::kStandby);
            else if (c.kind == OutcomeKind::LinkLost && std::string(c.detail).empty())
                EXPECT_TRUE(!r.popups.notice.shown() || r.popups.notice.text() == linkLostText(r.state));
            else
                EXPECT_FALSE(r.popups.notice.shown());
            for (int id = 1; id <= 2 * GeneralPage::kLastStep; ++id)
                EXPECT_FALSE(r.timers->isRunning(id)) << id;
            // Queries only: the read changes nothing on the matrix.
            for (const Bytes& sent : sentOn(r, tcp)) EXPECT_EQ(sent[2], 0x01) << toHex(sent);
            const auto all = sentOn(r, tcp);
            const bool irRead = std::any_of(all.begin(), all.end(), [](const Bytes& b) {
                return toHex(b) == hexOf({0x01, 0x0A, 0x00});
            });
            EXPECT_EQ(irRead, c.switchReadsFollow) << "the switch reads follow a read the link outlived";
            // An answer coming late is no answer.
            const auto sent = sentOn(r, tcp).size();
            const CommandFrame late = frameOf({0x01, 0x03, 0x09, 0x00, 0x09});
            tcp ? r.tcp.receive(late) : r.serial.receive(late);
            EXPECT_EQ(r.page->versionText(), c.version);
            EXPECT_EQ(sentOn(r, tcp).size(), sent);
        }
    }
}

// "Status" pressed while the read waits: it starts once the read is over, so no answer of the read
// is taken for one of its steps; after a lost link it ends with the read.
TEST(GeneralConnectRead, StatusPressedMeanwhileGoesNextOrEndsWithTheRead) {
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "TCP" : "serial");
        FreshGeneralPage r;
        connectUnanswered(r, tcp);
        r.page->statusClicked();
        EXPECT_EQ(sentOn(r, tcp).size(), 1u) << "nothing sent for Status yet";
        answerOn(r, tcp);
        r.clock.advance(GeneralPage::kSerialQueryMs);
        answerOn(r, tcp);
        const auto read = outcomesOf(r.mainWindow, Operation::DeviceRead);
        const auto status = outcomesOf(r.mainWindow, Operation::Status);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].kind, OutcomeKind::Done);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].kind, OutcomeKind::Done);
        EXPECT_EQ(r.page->portLines()[15].text, "HDMI OUTH: Connect");
        EXPECT_FALSE(r.popups.busy.shown());
        EXPECT_TRUE(r.unexpected.frames.empty());

        FreshGeneralPage lost;
        connectUnanswered(lost, tcp);
        lost.page->statusClicked();
        if (tcp)
            lost.tcp.peerCloses();
        else
            lost.page->linkLost(LinkLoss::Serial);
        const auto lostStatus = outcomesOf(lost.mainWindow, Operation::Status);
        ASSERT_EQ(lostStatus.size(), 1u);
        EXPECT_EQ(lostStatus[0].kind, OutcomeKind::LinkLost);
        EXPECT_EQ(outcomesOf(lost.mainWindow, Operation::DeviceRead).at(0).kind, OutcomeKind::LinkLost);
        EXPECT_FALSE(lost.popups.busy.shown());
    }
}

// A "Status" still running when the port is closed and opened again ends there: a time-out of its
// steps is never taken for one of the read's.
TEST_F(GeneralPageTest, ReconnectingDuringAStatusEndsItBeforeTheRead) {
    openCom();
    answerSerial();
    matrix.silent = {{0x04, 3}};
    page->statusClicked();
    clock.advance(GeneralPage::kSerialQueryMs);
    answerSerial();
    page->comConnectClicked();  // "Disconnect"
    page->comConnectClicked();  // "Connect"
    const auto status = outcomesOf(mainWindow, Operation::Status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].kind, OutcomeKind::LinkLost);
    EXPECT_EQ(status[0].detail, "link closed");
    clock.advance(2 * GeneralPage::kStepMs);
    const auto read = outcomesOf(mainWindow, Operation::DeviceRead);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].kind, OutcomeKind::TimedOut);
    EXPECT_EQ(read[1].detail, "device type");
    EXPECT_EQ(outcomesOf(mainWindow, Operation::Status).size(), 1u);
    EXPECT_FALSE(popups.busy.shown());
}

// "Status" opening a closed COM port reads everything itself: no second read of the device.
TEST_F(GeneralPageTest, StatusThatOpensTheComPortMakesNoDeviceReadOfItsOwn) {
    page->statusClicked();
    EXPECT_EQ(serial.writtenHex(), std::vector<std::string>{hexOf({0x01, 0x0A, 0x00})});
    for (const Outcome& o : mainWindow.outcomes) EXPECT_NE(o.operation, Operation::DeviceRead);
}

}  // namespace
}  // namespace tessaroute::testing
