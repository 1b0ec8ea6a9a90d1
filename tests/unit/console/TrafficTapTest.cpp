/*
 * Drives pages of the test rig over fake serial and TCP links and checks that the log handed to
 * the rig records the traffic of each page used here under that page's id. Sends and reads pass
 * through a page's link to the fake port or socket, and the log keeps a direction and a readable
 * meaning for them. The tests also check that this recording leaves the writes, the pane text and
 * the socket's client as they were.
 */
#include <gtest/gtest.h>

#include "console/TrafficLog.h"
#include "general/GeneralPage.h"
#include "matrix/MatrixPage.h"
#include "support/Fakes.h"

namespace tessaroute::testing {
namespace {

using console::TrafficLog;

// The program's pages with the traffic console's log on their links.
struct TrafficTapTest : ::testing::Test {
    std::int64_t now = 0;
    // The log reads the time through this lambda and the rig is handed the log's address. Members
    // are built in order and destroyed in reverse, so now, log and app must stay in this order.
    TrafficLog log{[this] { return now; }};
    AppRig app{std::nullopt, &log};

    std::vector<std::string> meanings(PageId page) const {
        std::vector<std::string> out;
        for (const auto& line : log.lines(page))
            out.push_back(std::string(line.direction == TrafficDirection::Sent ? "> " : "< ") + line.meaning);
        return out;
    }
};

TEST_F(TrafficTapTest, EveryPageSerialTrafficReachesItsOwnRecordAndThePanesStayAsTheyWere) {
    app.probe.present = {3};
    GeneralPage& general = app.pages.get<GeneralPage>(PageId::General);
    app.clock.advance(GeneralPage::kPortProbeMs);
    general.selectPort(0);
    general.comConnectClicked();
    ASSERT_TRUE(app.state.comOpen);
    FakeSerialPort& port = *app.serialPorts.made[0];
    port.receive(Bytes{0x00});
    // The device read that "Connect" starts.
    const CommandFrame typeReply = frameOf({0x01, 0x01, 0x01});
    port.receive(typeReply);
    // The lone 0x00 byte is recorded as a read of its own with an empty meaning, hence the bare "<
    // " ahead of the decoded reply.
    EXPECT_EQ(meanings(PageId::General),
              (std::vector<std::string>{"> device type query", "< ", "< device type: HDMI MATRIX",
                                        "> size query"}));
    EXPECT_EQ(port.writtenHex().size(), 2u) << "the writes still reach the port";
    // The page's own pane text is untouched by the tap.
    EXPECT_EQ(general.link().trace().received(), "00 " + toHex(typeReply.view()) + " \r\n");

    // A page that traces nothing in its panes still shows its traffic.
    Page& firmware = app.pages.ensure(PageId::Firmware);
    app.serialPorts.made.back()->open(3, PageLink::lineSettings());
    firmware.link().sendRaw(Bytes(257, 0x11), PageLink::Trace::None);
    EXPECT_EQ(firmware.link().trace().sentText(), "");
    EXPECT_EQ(meanings(PageId::Firmware), std::vector<std::string>{"> firmware data frame"});
}

TEST_F(TrafficTapTest, TcpSendsAndReadsAreShownUnderThePageThatMadeThem) {
    app.state.mode = LinkMode::Tcp;
    app.state.socketConnected = app.state.linkUp = true;
    app.tcp.connected = true;
    MatrixPage& matrix = app.pages.get<MatrixPage>(PageId::Matrix);
    matrix.link().connectTcp(&matrix);
    EXPECT_EQ(app.tcp.client(), &matrix) << "the socket's events still reach the page itself";
    app.tcp.completeConnect();
    // The output comes first and the input second: (2, 3) is recorded as input 3 to output B.
    matrix.clickInput(2, 3);
    app.tcp.receive(joined({frameOf({0x02, 0x03, 0x00, 0x00, 0x02}), frameOf({0x88, 0x88})}));
    EXPECT_EQ(meanings(PageId::Matrix),
              (std::vector<std::string>{"> route input 3 to output B", "< route to output B confirmed",
                                        "< standby notice"}));
    EXPECT_EQ(app.tcp.sentHex().size(), 1u);
    EXPECT_TRUE(log.lines(PageId::General).empty());
}

}  // namespace
}  // namespace tessaroute::testing
