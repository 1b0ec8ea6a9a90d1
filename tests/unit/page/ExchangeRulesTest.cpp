// The rules every page's exchanges keep, run over the four pages on both links against the
// simulated matrix: an answer acts only while its step waits (a late answer after the resend, a
// second answer, an answer nobody asked for change nothing), a page that is not active acts on no
// frame, and standby and a lost link end an operation at once with one outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "link/Protocol.h"
#include "support/FirmwareFiles.h"
#include "support/ProgramRig.h"

namespace tessaroute::testing {
namespace {

using sim::FaultKey;

CommandFrame frameOf(ByteView bytes) {
    CommandFrame::Array a{};
    std::copy_n(bytes.begin(), CommandFrame::kSize, a.begin());
    return CommandFrame(a);
}

// One operation of a page, and the exchange of it that the rows make the matrix answer badly.
struct PageOp {
    const char* name;
    PageId page;
    Operation operation;
    void (*start)(ProgramRig&);
    const char* slowKey;  // its answer comes late, twice, or never
    int lateMs;           // just after its first wait: the answer to the first send follows the resend
    const char* nextKey;  // what its answer leads to: it must go out exactly once
};

const PageOp kOps[] = {
    {"GeneralStatus", PageId::General, Operation::Status, [](ProgramRig& r) { r.general().statusClicked(); },
     "01:04:03", 5100, "01:05:03"},
    {"EdidSet", PageId::Edid, Operation::EdidSet,
     [](ProgramRig& r) {
         r.edid().selectSetTarget(2);
         r.edid().clickSet();
     },
     "03:08", 5100, "03:02"},
    {"MatrixRefresh", PageId::Matrix, Operation::Refresh, [](ProgramRig& r) { r.matrix().clickRefresh(); },
     "02:01:03", 5100, "02:01:04"},
    {"FirmwareUpgrade", PageId::Firmware, Operation::FirmwareUpgrade,
     [](ProgramRig& r) {
         r.files.contents["/fw/a.fw"] = firmwareFile(markedPart(1, partData(700)));
         r.files.openAnswer = "/fw/a.fw";
         r.firmware().openFileClicked();
         r.firmware().upgradeClicked();
     },
     "20:01:01", 3100, "20:01:80"},
};

void PrintTo(const PageOp& op, std::ostream* out) {
    *out << op.name;
}

// What the operator sees of the page, all of it that a frame could change.
std::string view(ProgramRig& r, PageId page) {
    std::string out;
    switch (page) {
        case PageId::General:
            for (const auto& line : r.general().portLines()) out += line.text + ";";
            out += r.general().deviceText() + ";" + r.general().versionText() + ";";
            out += std::to_string(r.general().beepChecked()) + std::to_string(r.general().irChecked());
            break;
        case PageId::Edid:
            for (int n = 1; n <= 8; ++n) out += r.edid().inputLabel(n) + ";";
            break;
        case PageId::Matrix:
            for (int k = 1; k <= 8; ++k)
                out += r.matrix().output(k).display + std::to_string(r.matrix().output(k).checkedInput) + ";";
            break;
        case PageId::Firmware:
            out = r.firmware().messages();
            break;
    }
    return out;
}

// Frames matching `key` that the page sent after the first `since` on its link.
int sentMatching(ProgramRig& r, PageId page, const char* key, std::size_t since = 0) {
    const auto k = FaultKey::parse(key);
    int n = 0;
    const auto wire = r.wire(page);
    for (std::size_t i = since; i < wire.size(); ++i) {
        const std::string& hex = wire[i];
        const Bytes bytes = fromHex(hex);
        if (bytes.size() == CommandFrame::kSize && k->matches(frameOf(bytes))) ++n;
    }
    return n;
}

std::vector<Outcome> outcomesOf(const ProgramRig& r, Operation operation) {
    std::vector<Outcome> out;
    std::copy_if(r.outcomes.begin(), r.outcomes.end(), std::back_inserter(out),
                 [&](const Outcome& o) { return o.operation == operation; });
    return out;
}

// Every kind of answer the matrix gives, each valid, made by a matrix whose state differs from the
// one the page reads: acted on, it would change what the page shows or make it send.
std::vector<CommandFrame> unaskedAnswers(bool withDeviceType) {
    sim::MatrixDevice other;
    other.state().routes = {8, 7, 6, 5, 4, 3, 2, 1};
    other.state().beepOn = false;
    other.state().irOn = false;
    using namespace protocol;
    std::vector<CommandFrame> requests = {
        CommandFrame::build({kRouteGroup, kRouteSet, 5, 0, 2}),
        CommandFrame::build({kRouteGroup, kRouteQuery, 3}),
        CommandFrame::build({kStatusGroup, kSizeQuery}),
        CommandFrame::build({kStatusGroup, kVersionQuery}),
        CommandFrame::build({kStatusGroup, kInputConnectionQuery, 4}),
        CommandFrame::build({kStatusGroup, kOutputConnectionQuery, 6}),
        CommandFrame::build({kStatusGroup, kIrSettingQuery}),
        CommandFrame::build({kStatusGroup, kBeepSettingQuery}),
        CommandFrame::build({kIrGroup, kSwitchSet, kDisable}),
        CommandFrame::build({kBeepGroup, kSwitchSet, kDisable}),
        CommandFrame::build({kStatusGroup, kEdidStatusQuery, 5}),
        CommandFrame::build({kEdidGroup, kEdidPrepare, kEdidMarker}),
        CommandFrame::build({kEdidGroup, kEdidSetOne, 5, kEdidMarker, 3}),
        CommandFrame::build({kEdidGroup, kEdidSetAll, 5, kEdidMarker}),
        CommandFrame::build({kEdidGroup, kEdidCopyOne, 5, 0, 1}),
        CommandFrame::build({kEdidGroup, kEdidCopyAll, 0, 0, 1}),
        CommandFrame::build({kEdidGroup, kEdidDefaultAll, kEdidAllInputs}),
        CommandFrame::build({kEdidGroup, kEdidDownloadOne, 5, kEdidMarker}),
        CommandFrame::build({kEdidGroup, kEdidDownloadAll, kEdidAllInputs, kEdidMarker}),
        CommandFrame::build({kFirmwareGroup, kPart1, kStartPart}),
    };
    if (withDeviceType) requests.push_back(CommandFrame::build({kStatusGroup, kDeviceTypeQuery}));
    std::vector<CommandFrame> answers;
    for (const CommandFrame& request : requests)
        for (const Bytes& reply : other.handle(request.view(), 0).replies)
            if (reply.size() == CommandFrame::kSize) answers.push_back(frameOf(reply));
    // The output connection query of the EDID copy, with a display there.
    answers.push_back(CommandFrame::build({kStatusGroup, kOutputConnectionQuery, 2, 0, 0x01}));
    return answers;
}

class ExchangeRules : public ::testing::TestWithParam<std::tuple<LinkMode, PageOp>> {
  protected:
    LinkMode mode() const { return std::get<0>(GetParam()); }
    const PageOp& op() const { return std::get<1>(GetParam()); }

    // The page chosen and its entry reads over.
    void enter() {
        if (op().page != PageId::General) r.choose(op().page);
        r.device(op().page);
        r.clock.advance(20000);
        r.outcomes.clear();
    }
    // Nothing of the operation is left: no popup, no busy page, no timer.
    void expectIdle() {
        EXPECT_FALSE(r.popups.busy.shown());
        EXPECT_FALSE(r.logic.anyPageBusy());
        EXPECT_TRUE(r.logic.pageButtonsEnabled());
        EXPECT_EQ(r.runningTimers(), std::vector<int>{});
    }
    void advanceUntilSent(const char* key, std::size_t since) {
        for (int i = 0; i < 30000 && sentMatching(r, op().page, key, since) == 0; ++i) r.clock.advance(1);
        ASSERT_GT(sentMatching(r, op().page, key, since), 0) << key << " never went";
    }

    ProgramRig r{mode()};
};

TEST_P(ExchangeRules, AnAnswerAfterTheResendActsOnceAndTheLateOneIsIgnored) {
    enter();
    r.device(op().page).faults(*FaultKey::parse(op().slowKey)).delayMs = op().lateMs;
    const std::size_t before = r.wire(op().page).size();
    op().start(r);
    r.clock.advance(60000);

    EXPECT_EQ(sentMatching(r, op().page, op().slowKey, before), 2) << "sent, then resent once";
    EXPECT_EQ(sentMatching(r, op().page, op().nextKey, before), 1) << op().nextKey << " went more than once";
    const auto outcomes = outcomesOf(r, op().operation);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::Done);
    EXPECT_EQ(outcomes[0].page, op().page);
    expectIdle();
}

TEST_P(ExchangeRules, ASecondAnswerChangesNothing) {
    enter();
    const auto key = *FaultKey::parse(op().slowKey);
    r.virtualMatrix(op().page).answerTwice = [key](ByteView bytes) {
        return bytes.size() == CommandFrame::kSize && key.matches(frameOf(bytes));
    };
    const std::size_t before = r.wire(op().page).size();
    op().start(r);
    r.clock.advance(60000);

    EXPECT_EQ(sentMatching(r, op().page, op().slowKey, before), 1);
    EXPECT_EQ(sentMatching(r, op().page, op().nextKey, before), 1) << op().nextKey << " went more than once";
    const auto outcomes = outcomesOf(r, op().operation);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::Done);
    expectIdle();
}

// Twenty a second for three passes over every kind of answer; on the serial "General" page the
// device-type report is left out: it starts the status chain by itself.
TEST_P(ExchangeRules, UnaskedAnswersWhileIdleChangeNothingAndSendNothing) {
    enter();
    const bool deviceType = !(op().page == PageId::General && mode() == LinkMode::Serial);
    const auto answers = unaskedAnswers(deviceType);
    const std::size_t sent = r.wire(op().page).size();
    const std::string shown = view(r, op().page);
    for (int pass = 0; pass < 3; ++pass)
        for (const CommandFrame& answer : answers) {
            r.fromMatrix(op().page, answer);
            r.clock.advance(50);
        }
    r.clock.advance(30000);

    EXPECT_EQ(r.wire(op().page).size(), sent) << "last sent: " << r.wire(op().page).back();
    EXPECT_EQ(view(r, op().page), shown);
    EXPECT_FALSE(r.popups.notice.shown()) << r.popups.notice.text();
    EXPECT_EQ(r.outcomes.size(), 0u);
    expectIdle();
}

TEST_P(ExchangeRules, APageThatIsNotActiveActsOnNoFrame) {
    enter();
    const PageId other = op().page == PageId::General ? PageId::Edid : PageId::General;
    r.choose(other);
    r.clock.advance(20000);
    r.outcomes.clear();
    Page& page = *r.pages.created(op().page);
    const std::uint64_t sends = page.link().sends();
    const std::string shown = view(r, op().page);
    for (const CommandFrame& answer : unaskedAnswers(true)) {
        if (r.tcp()) {
            // As if the socket still reported to the page that is no longer shown.
            r.AppRig::tcp.pending.insert(r.AppRig::tcp.pending.end(), answer.bytes().begin(),
                                         answer.bytes().end());
            page.onSocketEvent(SocketEvent::Read, 0);
        } else {
            r.serialPort(op().page).receive(answer);
        }
        r.clock.advance(50);
    }
    r.clock.advance(30000);

    EXPECT_EQ(page.link().sends(), sends);
    EXPECT_EQ(view(r, op().page), shown);
    for (const Outcome& o : r.outcomes) ADD_FAILURE() << "outcome: " << describe(o);
}

TEST_P(ExchangeRules, StandbyEndsTheOperationWithOneOutcome) {
    enter();
    r.device(op().page).faults(*FaultKey::parse(op().slowKey)).silent = true;
    const std::size_t before = r.wire(op().page).size();
    op().start(r);
    advanceUntilSent(op().slowKey, before);
    r.clock.advance(100);
    r.fromMatrix(op().page, CommandFrame::build({protocol::kStandby, protocol::kStandby}));
    const std::size_t sent = r.wire(op().page).size();
    r.clock.advance(30000);

    EXPECT_EQ(r.wire(op().page).size(), sent);
    const auto outcomes = outcomesOf(r, op().operation);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::Standby);
    expectIdle();
}

TEST_P(ExchangeRules, ALostLinkEndsTheOperationAtOnceWithOneNoticeAndOneOutcome) {
    enter();
    r.device(op().page).faults(*FaultKey::parse(op().slowKey)).silent = true;
    const std::size_t before = r.wire(op().page).size();
    op().start(r);
    advanceUntilSent(op().slowKey, before);
    r.clock.advance(100);
    if (r.tcp()) {
        r.AppRig::tcp.peerCloses();
    } else {
        r.serialPort(op().page).fail();
        r.logic.notify(Notification::Configure, kSerialFailedParameter);
    }

    EXPECT_FALSE(r.popups.busy.shown());
    EXPECT_EQ(r.popups.notice.text(),
              r.tcp() ? "The matrix closed the connection." : "The serial port COM3 went away.");
    const std::size_t sent = r.wire(op().page).size();
    r.clock.advance(30000);
    EXPECT_EQ(r.wire(op().page).size(), sent);
    const auto outcomes = outcomesOf(r, op().operation);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, OutcomeKind::LinkLost);
    EXPECT_FALSE(r.logic.anyPageBusy());
    EXPECT_TRUE(r.logic.pageButtonsEnabled());

    // Tried again on the same page, the refusal names the loss, not an open or a connect that was
    // never tried ("Status" opens or connects the link itself, so it is not refused this way).
    if (op().page == PageId::General) return;
    op().start(r);
    EXPECT_EQ(r.popups.notice.text(),
              r.tcp() ? "The matrix closed the connection." : "The serial port COM3 went away.");
    EXPECT_EQ(r.wire(op().page).size(), sent);
    if (r.tcp()) return;
    // The other mode chosen, its link never went: the refusal is the Parts' again.
    r.clock.advance(30000);
    r.general().selectTcpMode();
    op().start(r);
    EXPECT_EQ(r.popups.notice.text(), "Connect to Matrix failed!");
}

INSTANTIATE_TEST_SUITE_P(Pages, ExchangeRules,
                         ::testing::Combine(::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                                            ::testing::ValuesIn(kOps)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == LinkMode::Tcp ? "Tcp_"
                                                                                         : "Serial_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tessaroute::testing
