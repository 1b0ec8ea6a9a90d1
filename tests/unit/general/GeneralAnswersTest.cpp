/*
 * Drives the General page against a simulated matrix, with a clock the tests advance by hand, and
 * reads back what the page sent, showed and reported. A status read is a chain of queries in which
 * the answer to the waiting step brings the next query; a step left silent is sent once more and
 * then times out. Tests choose what stays silent, let answerSerial or answerTcp reply, then inject
 * single frames at a chosen moment. Frames that nothing waits for are collected in
 * unexpected.frames, and finished operations in mainWindow.outcomes, which also holds the entries
 * made while a link opens.
 */
#include "GeneralPageFixture.h"

// Answers act only while their step waits; every operation of the page ends with one outcome.
namespace tessaroute::testing {
namespace {

// Compares whole frames, so hex must include header and checksum, as hexOf builds them.
std::size_t countOf(const std::vector<Bytes>& frames, const std::string& hex) {
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [&](const Bytes& f) { return toHex(f) == hex; }));
}

// Opening a link records outcomes of its own (connect, device read, IR, beep), so a test that
// counts one operation has to filter first. The order of recording is kept.
std::vector<Outcome> outcomesOf(const RecordingMainWindow& w, Operation op) {
    std::vector<Outcome> out;
    for (const Outcome& o : w.outcomes)
        if (o.operation == op) out.push_back(o);
    return out;
}

// A serial status answered up to a silent port.
struct SerialStatus : GeneralPageTest {
    // The pair is the query's second and third payload byte: {0x04, 5} silences 01 04 05, the
    // query for IN5. It has to be set before answerSerial runs, which would otherwise answer the
    // chain to its end. On return the silent step is the one waiting.
    void startAnsweredUpTo(std::pair<int, int> silentStep) {
        matrix.silent = {silentStep};
        openCom();
        page->statusClicked();
        clock.advance(GeneralPage::kSerialQueryMs);
        answerSerial();
    }
};

TEST_F(SerialStatus, AnAnswerAfterTheFinalTimeOutChangesNothing) {
    startAnsweredUpTo({0x04, 5});
    // The first period ends in the resend, the second in the time-out.
    clock.advance(2 * GeneralPage::kStepMs);
    ASSERT_EQ(popups.notice.visibleText(), "Time out!");
    // Taken after the time-out, so the resend is already counted and any further frame would come
    // from the late answer.
    const auto written = serial.written.size();
    const CommandFrame late = frameOf({0x01, 0x04, 0x05, 0x00, 0x00});
    serial.receive(late);
    EXPECT_EQ(serial.written.size(), written) << "the chain does not go on";
    EXPECT_EQ(line("IN5").text, "");
    EXPECT_EQ(unexpected.frames, std::vector<std::string>{toHex(late.view())});
    const auto status = outcomesOf(mainWindow, Operation::Status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].kind, OutcomeKind::TimedOut);
    EXPECT_EQ(status[0].detail, "IN5");
}

// The first answer after the resend takes the step, whichever send it answers; a second is unexpected.
TEST_F(SerialStatus, ASecondAnswerToAStepRunsNothingTwice) {
    startAnsweredUpTo({0x04, 5});
    clock.advance(GeneralPage::kStepMs);  // the resend
    const CommandFrame in5 = frameOf({0x01, 0x04, 0x05, 0x00, 0x00});
    // The matrix may answer again, but the two IN5 queries already sent are marked as dealt with.
    // Without that, answerSerial would reply to them too and add IN5 answers beyond the two given
    // by hand.
    matrix.silent.clear();
    ignoreSentSoFar();
    // This answer takes the step and releases the next query; answerSerial then carries the chain
    // to its end, so the second copy meets a page that no longer waits.
    serial.receive(in5);
    answerSerial();
    serial.receive(in5);
    const std::string outE = hexOf({0x01, 0x05, 0x05});
    EXPECT_EQ(countOf(serial.written, outE), 1u);
    EXPECT_EQ(countOf(serial.written, hexOf({0x01, 0x05, 0x08})), 1u) << "the chain ran to its end once";
    EXPECT_EQ(unexpected.frames, std::vector<std::string>{toHex(in5.view())});
    const auto status = outcomesOf(mainWindow, Operation::Status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].kind, OutcomeKind::Done);
    EXPECT_EQ(status[0].detail, "device HDBT MATRIX 8X8, version 1.2");
}

// A reply to another step than the one waiting is not an answer either.
TEST_F(SerialStatus, AReplyToAStepThatDoesNotWaitIsUnexpected) {
    startAnsweredUpTo({0x04, 5});
    const auto written = serial.written.size();
    // The kind of reply (04) fits the waiting step and only the port differs, 7 instead of 5, so
    // the page has to compare both.
    serial.receive(frameOf({0x01, 0x04, 0x07, 0x00, 0x00}));
    EXPECT_EQ(serial.written.size(), written);
    EXPECT_EQ(line("IN7").text, "");
    EXPECT_EQ(unexpected.frames.size(), 1u);
}

// While idle, no answer of any kind makes the page send, show or change anything; on serial the
// device-type report is the one frame that may start the chain, and it is left out here.
TEST(GeneralPageIdle, UnsolicitedAnswersOfEveryKindChangeNothing) {
    const std::vector<CommandFrame> answers = {
        frameOf({0x01, 0x02, 0x08, 0x00, 0x08}),  // size
        frameOf({0x01, 0x03, 0x01, 0x00, 0x02}),  // version
        frameOf({0x01, 0x04, 0x01, 0x00, 0x00}),  // an input
        frameOf({0x01, 0x05, 0x08, 0x00, 0xFF}),  // an output
        frameOf({0x01, 0x0A, 0x00, 0x00, 0xFF}),  // the IR setting
        frameOf({0x01, 0x0B, 0x00, 0x00, 0xFF}),  // the beep setting
        frameOf({0x05, 0x01, 0x0F, 0x00, 0x00}),  // an IR set confirmed
        frameOf({0x06, 0x01, 0x0F, 0x00, 0x00}),  // a beep set confirmed
        frameOf({0x02, 0x01, 0x03, 0x00, 0x00}),  // another page's reply
    };
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "TCP" : "serial");
        FreshGeneralPage rig;
        tcp ? rig.connectTcp() : rig.openCom();
        tcp ? rig.answerTcp() : rig.answerSerial();  // the reads of the link's opening
        std::vector<CommandFrame> all = answers;
        // On TCP the device-type report belongs to the harmless answers as well, which makes ten
        // frames there against nine on serial.
        if (tcp) all.push_back(frameOf({0x01, 0x01, 0x02}));
        // The snapshots come after the opening reads, since those send frames, set both switches
        // and record outcomes themselves.
        const std::size_t sent = rig.serial.written.size() + rig.tcp.sent.size();
        const bool beep = rig.page->beepChecked(), ir = rig.page->irChecked();
        const std::string device = rig.page->deviceText(), version = rig.page->versionText();
        const auto outcomes = rig.mainWindow.outcomes.size();
        for (int round = 0; round < 3; ++round)
            for (const CommandFrame& f : all) tcp ? rig.tcp.receive(f) : rig.serial.receive(f);
        // Gives any timer that an answer might have started the time to fire before the checks.
        rig.clock.advance(30000);
        EXPECT_EQ(rig.serial.written.size() + rig.tcp.sent.size(), sent);
        EXPECT_EQ(rig.page->beepChecked(), beep);
        EXPECT_EQ(rig.page->irChecked(), ir);
        for (const auto& l : rig.page->portLines()) EXPECT_EQ(l.text, "") << l.name;
        EXPECT_EQ(rig.page->deviceText(), device);
        EXPECT_EQ(rig.page->versionText(), version);
        EXPECT_FALSE(rig.popups.busy.shown());
        EXPECT_FALSE(rig.popups.notice.shown());
        EXPECT_EQ(rig.mainWindow.outcomes.size(), outcomes);
        // Each frame is reported every time it arrives: 3 rounds of 9 make 27 on serial, 3 of 10
        // make 30 on TCP.
        EXPECT_EQ(rig.unexpected.frames.size(), 3 * all.size());
    }
}

// A stream of device-type reports on serial: one chain at a time, each run to its end once.
TEST_F(GeneralPageTest, DeviceTypeReportsStartOneChainAtATime) {
    openCom();
    answerSerial();
    const CommandFrame report = frameOf({0x01, 0x01, 0x02});
    const std::string size = hexOf({0x01, 0x02, 0x00}), outH = hexOf({0x01, 0x05, 0x08});
    // The opening read asks for the size too, so size queries are counted from this base. It does
    // not ask for OUTH, whose count can therefore equal the chain number directly.
    const std::size_t readBySizes = countOf(serial.written, size);  // the read after connecting
    for (int chain = 1; chain <= 2; ++chain) {
        SCOPED_TRACE(chain);
        serial.receive(report);
        ASSERT_EQ(countOf(serial.written, size), readBySizes + static_cast<std::size_t>(chain));
        // More reports while the chain runs, before each of its answers.
        for (int n = 2; n <= GeneralPage::kLastStep; ++n) {
            serial.receive(report);
            if (answeredSerial < serial.written.size()) {
                // The index is shared with answerSerial, so advancing it here keeps the later call
                // from answering the same query twice.
                const Bytes sent = serial.written[answeredSerial++];
                if (auto reply = matrix.answer(sent)) serial.receive(*reply);
            }
        }
        answerSerial();
        EXPECT_EQ(countOf(serial.written, size), readBySizes + static_cast<std::size_t>(chain));
        EXPECT_EQ(countOf(serial.written, outH), static_cast<std::size_t>(chain));
        EXPECT_EQ(line("OUTH").text, "HDMI OUTH: Connect");
        EXPECT_EQ(outcomesOf(mainWindow, Operation::Status).size(), static_cast<std::size_t>(chain));
    }
    EXPECT_EQ(mainWindow.outcomes.back().kind, OutcomeKind::Done);
}

TEST_F(GeneralPageTest, TheSwitchReadsAfterOpeningCountOnlyOnceAndInOrder) {
    openCom();
    // The beep setting before the IR setting is not what the reads wait for.
    serial.receive(frameOf({0x01, 0x0B, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(page->beepChecked());
    EXPECT_EQ(serial.written.size(), 4u);  // the device read, then the IR read
    serial.receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(page->irChecked());
    // FF differs from the 00 taken before, so acting on this answer could show in the switch as
    // well as in a second beep read.
    serial.receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0xFF}));  // a second IR answer
    EXPECT_TRUE(page->irChecked());
    EXPECT_EQ(serial.written.size(), 5u) << "one beep read, not two";
    serial.receive(frameOf({0x01, 0x0B, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(page->beepChecked());
    // The early beep answer and the repeated IR answer.
    EXPECT_EQ(unexpected.frames.size(), 2u);
}

TEST_F(GeneralPageTest, AConfirmationAfterThePageWasLeftTogglesNothing) {
    openCom();
    answerSerial();
    const bool checked = page->beepChecked();
    page->beepClicked();
    // Leaving and returning follow the same order: label click, active page, then releasing or
    // taking over the port. The beep set is still unanswered at this point, and leaving is what
    // ends it.
    page->onPageLabelClicked(PageId::Matrix);
    state.activePage = PageId::Matrix;
    page->releaseSerial();
    page->onPageLabelClicked(PageId::General);
    state.activePage = PageId::General;
    page->takeOver();
    // F0 confirms switching off, so it would clear the checked switch if the click were still
    // pending.
    serial.receive(frameOf({0x06, 0x01, 0xF0, 0x00, 0x00}));
    EXPECT_EQ(page->beepChecked(), checked);
    const auto beep = outcomesOf(mainWindow, Operation::Beep);
    // The opening read has left a beep outcome too, so the last entry is checked rather than the
    // count; back() needs a list that is not empty.
    ASSERT_FALSE(beep.empty());
    EXPECT_EQ(beep.back().kind, OutcomeKind::LinkLost);
    EXPECT_EQ(beep.back().detail, "page left");
}

// A chain still running when the page is left (one the matrix started, without a popup) ends there:
// the next page has the link, and this page sends nothing more.
TEST_F(GeneralPageTest, LeavingThePageEndsAChainStillRunning) {
    openCom();
    answerSerial();
    // Set only after the opening reads are answered. The report then starts a chain that gets past
    // IN1 and waits at IN2.
    matrix.silent = {{0x04, 2}};
    serial.receive(frameOf({0x01, 0x01, 0x02}));
    answerSerial();
    const auto written = serial.written.size();
    page->onPageLabelClicked(PageId::Matrix);
    state.activePage = PageId::Matrix;
    clock.advance(30000);
    EXPECT_EQ(serial.written.size(), written);
    EXPECT_FALSE(popups.notice.shown()) << "no \"Time out!\" on another page";
    const auto status = outcomesOf(mainWindow, Operation::Status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].kind, OutcomeKind::LinkLost);
}

TEST_F(GeneralPageTest, APageNotActiveDropsWhatTheSocketBrings) {
    connectTcp();
    startTcpStatusUpToIn1();
    // Only the shared state changes, without a label click, so the chain is not ended: IN1 still
    // waits and the busy popup stays. The first frame would otherwise be a valid answer to it.
    state.activePage = PageId::Edid;
    const auto sent = tcp.sent.size();
    tcp.receive(frameOf({0x01, 0x04, 0x01, 0x00, 0x00}));
    tcp.receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
    tcp.receive(frameOf({0x88, 0x88}));
    EXPECT_EQ(tcp.sent.size(), sent);
    EXPECT_EQ(line("IN1").text, "");
    EXPECT_TRUE(popups.busy.shown());
    EXPECT_FALSE(popups.notice.shown()) << "not even the standby report";
}

// The status operation's outcomes, on the link each case needs.
TEST(GeneralPageOutcomes, StatusEndsWithOneOutcome) {
    struct Case {
        const char* name;
        bool tcp;
        std::function<void(FreshGeneralPage&)> run;
        OutcomeKind kind;
        const char* detail;
    };
    const auto startSerial = [](FreshGeneralPage& r) {
        r.openCom();
        r.page->statusClicked();
        r.clock.advance(GeneralPage::kSerialQueryMs);
    };
    const Case cases[] = {
        {"answered", false,
         [&](FreshGeneralPage& r) {
             startSerial(r);
             r.answerSerial();
         },
         OutcomeKind::Done, "device HDBT MATRIX 8X8, version 1.2"},
        {"silent size", false,
         [&](FreshGeneralPage& r) {
             r.openCom();
             // Silences 01 02 00, the size query; two step periods then cover the resend and the
             // time-out.
             r.matrix.silent = {{0x02, 0}};
             r.page->statusClicked();
             r.clock.advance(GeneralPage::kSerialQueryMs);
             r.answerSerial();
             r.clock.advance(2 * GeneralPage::kStepMs);
         },
         OutcomeKind::TimedOut, "size"},
        {"standby", false,
         [&](FreshGeneralPage& r) {
             startSerial(r);
             r.serial.receive(frameOf({0x88, 0x88}));
         },
         OutcomeKind::Standby, ""},
        {"port fails", false,
         [&](FreshGeneralPage& r) {
             startSerial(r);
             r.page->linkLost(LinkLoss::Serial);
         },
         OutcomeKind::LinkLost, ""},
        {"no port", false,
         [](FreshGeneralPage& r) {
             r.serial.presentPorts.clear();
             r.page->statusClicked();
         },
         OutcomeKind::NotSent, kLinkNotOpen},
        {"socket closes", true,
         [](FreshGeneralPage& r) {
             r.connectTcp();
             r.page->statusClicked();
             r.tcp.peerCloses();
         },
         OutcomeKind::LinkLost, ""},
        {"reconnect fails", true,
         [](FreshGeneralPage& r) {
             // An address is entered but no connection is made, so the status click has to connect
             // first. When the wait runs out no query has gone out, hence NotSent and not
             // TimedOut.
             r.page->selectTcpMode();
             r.page->enterMatrixAddress("127.0.0.1");
             r.page->statusClicked();
             r.clock.advance(GeneralPage::kConnectWaitMs);
         },
         OutcomeKind::NotSent, kLinkNotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage rig;
        c.run(rig);
        // Lets leftover timers run before counting, so that a second outcome arriving late would
        // be noticed.
        rig.clock.advance(30000);
        const auto status = outcomesOf(rig.mainWindow, Operation::Status);
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].kind, c.kind);
        EXPECT_EQ(status[0].detail, c.detail);
        EXPECT_EQ(status[0].page, PageId::General);
    }
}

TEST(GeneralPageOutcomes, BeepAndIrEndWithOneOutcomeEach) {
    struct Case {
        const char* name;
        std::function<void(FreshGeneralPage&)> run;
        Operation operation;
        OutcomeKind kind;
        const char* detail;
    };
    // Clearing the outcomes of the opening leaves just those of the click, which lets the loop
    // demand exactly one entry over all operations.
    const auto opened = [](FreshGeneralPage& r) {
        r.openCom();
        r.answerSerial();  // IR on, beep on
        r.mainWindow.outcomes.clear();
    };
    const Case cases[] = {
        {"beep confirmed",
         [&](FreshGeneralPage& r) {
             opened(r);
             r.page->beepClicked();
             r.serial.receive(frameOf({0x06, 0x01, 0xF0, 0x00, 0x00}));
         },
         Operation::Beep, OutcomeKind::Done, "off"},
        {"beep refused",
         [&](FreshGeneralPage& r) {
             opened(r);
             r.page->beepClicked();
             // The last byte given decides: 00 confirms, 01 refuses. A confirmed F0 reports the
             // new setting, "off"; a refused one reports the setting that remains, "on".
             r.serial.receive(frameOf({0x06, 0x01, 0xF0, 0x00, 0x01}));
         },
         Operation::Beep, OutcomeKind::Refused, "on"},
        {"IR confirmed",
         [&](FreshGeneralPage& r) {
             opened(r);
             r.page->irClicked();
             r.serial.receive(frameOf({0x05, 0x01, 0xF0, 0x00, 0x00}));
         },
         Operation::Ir, OutcomeKind::Done, "off"},
        {"beep, link closed", [](FreshGeneralPage& r) { r.page->beepClicked(); }, Operation::Beep,
         OutcomeKind::NotSent, kLinkNotOpen},
        {"IR, standby",
         [&](FreshGeneralPage& r) {
             opened(r);
             r.page->irClicked();
             r.serial.receive(frameOf({0x88, 0x88}));
         },
         Operation::Ir, OutcomeKind::Standby, ""},
        {"IR, port fails",
         [&](FreshGeneralPage& r) {
             opened(r);
             r.page->irClicked();
             r.page->linkLost(LinkLoss::Serial);
         },
         Operation::Ir, OutcomeKind::LinkLost, "link lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshGeneralPage rig;
        c.run(rig);
        ASSERT_EQ(rig.mainWindow.outcomes.size(), 1u);
        const Outcome& o = rig.mainWindow.outcomes[0];
        EXPECT_EQ(o.operation, c.operation);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.detail, c.detail);
    }
}

TEST_F(GeneralPageTest, TheReadsOfAnOpenedLinkEachTellTheSetting) {
    // Has to precede openCom, whose reads fetch it. With IR off and beep on, the two reads cannot
    // be mistaken for each other.
    matrix.device.state().irOn = false;
    openCom();
    answerSerial();
    ASSERT_EQ(mainWindow.outcomes.size(), 4u);
    EXPECT_EQ(describe(mainWindow.outcomes[0]), "connect COM3: confirmed");
    EXPECT_EQ(describe(mainWindow.outcomes[1]), "device read device HDBT MATRIX 8X8, version 1.2: confirmed");
    EXPECT_EQ(describe(mainWindow.outcomes[2]), "IR off: confirmed");
    EXPECT_EQ(describe(mainWindow.outcomes[3]), "beep on: confirmed");
}

}  // namespace
}  // namespace tessaroute::testing
