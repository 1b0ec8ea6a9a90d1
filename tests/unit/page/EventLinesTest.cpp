/*
 * Drives the program rig on a serial or TCP link and checks which event lines end up in the
 * traffic log. EventRig hooks the log up through the callback it gives the rig's constructor, so
 * lines gather while a test clicks, advances the clock and breaks or closes the link. A test then
 * reads back one page's events and compares their wording, their order and, once, the saved text.
 */
#include "shell/EventLines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "link/Protocol.h"
#include "support/Fakes.h"
#include "support/ProgramRig.h"

namespace tessaroute::testing {
namespace {

using sim::FaultKey;

// The traffic record tells a support call why frames stopped: the link's events, the notices and
// the outcomes are lines of their own, between the frames, in the saved text too.
struct EventRig {
    explicit EventRig(LinkMode mode)
        : rig(mode, [this](ProgramRig& r) { logEvents(r.logic, r.popups.notice, r.state, log); }) {}

    // The event lines of the page's record, without their time.
    std::vector<std::string> events(PageId page) const {
        // Frames share the record with events, so they are filtered out here and the order of the
        // events is kept.
        std::vector<std::string> out;
        for (const console::TrafficLine& line : log.lines(page))
            if (line.direction == TrafficDirection::Event) out.push_back(line.meaning);
        return out;
    }

    // Must stay declared before rig: the callback passed to the rig's constructor uses it, and
    // members are built in declaration order and destroyed in reverse. Its clock always returns 0.
    console::TrafficLog log{[] { return std::int64_t{0}; }};
    ProgramRig rig;
};

class EventLines : public ::testing::TestWithParam<LinkMode> {};

TEST_P(EventLines, TheLinkItsOperationsAndItsLossAreLines) {
    EventRig t(GetParam());
    const bool tcp = GetParam() == LinkMode::Tcp;
    const std::string link = tcp ? "127.0.0.1" : "COM3";
    t.rig.choose(PageId::Matrix);
    t.rig.clock.advance(1000);
    auto& matrix = t.rig.pages.get<MatrixPage>(PageId::Matrix);
    // Output 2 is written as B in the log. The second after the click lets the answer arrive, so
    // this route is confirmed before the fault is set.
    matrix.clickInput(2, 3);
    t.rig.clock.advance(1000);
    // From here the matrix leaves route commands unanswered, so the next one is still waiting when
    // the link goes 100 ms later and must end as "link lost".
    t.rig.device(PageId::Matrix).faults(*FaultKey::parse("02:03")).silent = true;
    matrix.clickInput(2, 4);
    t.rig.clock.advance(100);
    if (tcp) {
        t.rig.AppRig::tcp.peerCloses();
    } else {
        t.rig.serialPort(PageId::Matrix).fail();
        // On serial the test itself notifies the main window once the port has failed; on TCP the
        // peer's close is the only step.
        t.rig.logic.notify(Notification::Configure, MainWindowLogic::kSerialFailure);
    }

    const std::string lost =
        tcp ? "link lost: The matrix closed the connection." : "link lost: The serial port COM3 went away.";
    const std::string notice =
        tcp ? "notice: The matrix closed the connection." : "notice: The serial port COM3 went away.";
    const std::vector<std::string> general = t.events(PageId::General);
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(general.front(), "link opened: " + link);
    const std::vector<std::string> shown = t.events(PageId::Matrix);
    const auto has = [&shown](const std::string& line) {
        return std::find(shown.begin(), shown.end(), line) != shown.end();
    };
    EXPECT_TRUE(has("route input 3 to output B: confirmed"));
    EXPECT_TRUE(has(lost));
    EXPECT_TRUE(has(notice));
    EXPECT_TRUE(has("route input 4 to output B: link lost")) << t.log.text(PageId::Matrix);
    // In the order they happened, and in the saved text.
    EXPECT_LT(std::find(shown.begin(), shown.end(), lost) - shown.begin(),
              std::find(shown.begin(), shown.end(), notice) - shown.begin());
    EXPECT_NE(t.log.allText().find("event     " + lost), std::string::npos);
}

TEST(EventLinesSerial, ClosedByTheOperatorIsNotALoss) {
    EventRig t(LinkMode::Serial);
    t.rig.pages.get<GeneralPage>(PageId::General).comConnectClicked();
    const std::vector<std::string> lines = t.events(PageId::General);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "link closed by the operator: COM3");
    for (const std::string& line : lines) EXPECT_EQ(line.find("link lost"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Links, EventLines, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         [](const auto& info) { return info.param == LinkMode::Tcp ? "Tcp" : "Serial"; });

}  // namespace
}  // namespace tessaroute::testing
