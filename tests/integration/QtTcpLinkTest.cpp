/*
 * Drives the TCP link over real loopback sockets and checks which socket events its client sees,
 * in what order, and which bytes arrive. The fixture runs the simulated matrix and its server in
 * the same process and thread as the link, so nothing moves until a test runs the event loop
 * through waitFor or runEventLoop. Each test registers a recording client by connecting, sends
 * route frames, and then compares the recorded events and bytes with the matrix's own state.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <memory>

#include "integration/RealIo.h"
#include "platform/QtTcpLink.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"

namespace tessaroute::testing {
namespace {

struct Event {
    SocketEvent event;
    int error;
};

// A page's end of the socket: records events; on Read takes `readSize` bytes, as a page would.
class RecordingClient : public TcpClient {
  public:
    RecordingClient(TcpLink& link, std::size_t readSize = TcpLink::kReadSize)
        : link_(link), readSize_(readSize) {}
    void onSocketEvent(SocketEvent event, int error) override {
        events.push_back({event, error});
        if (event == SocketEvent::Read) {
            // One read per event, at most readSize_ bytes; whatever stays behind has to bring
            // another Read event, or waits on the received size would time out.
            const Bytes chunk = link_.read(readSize_);
            received.insert(received.end(), chunk.begin(), chunk.end());
        }
    }
    int count(SocketEvent e) const {
        int n = 0;
        for (const auto& ev : events) n += ev.event == e;
        return n;
    }
    std::vector<Event> events;
    Bytes received;

  private:
    TcpLink& link_;
    std::size_t readSize_;
};

// In both frames the 13 bytes add up to 0 modulo 256: here A5+5B gives 100 hex, 02+03+03+02 gives
// 0A, and the closing F6 brings that to 100 hex again.
const Bytes kRouteSet = {0xA5, 0x5B, 0x02, 0x03, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF6};
const std::string kRouteSetReply = "A5 5B 02 03 00 00 02 00 00 00 00 00 F9";

// The link against a simulated matrix on a free loopback port.
class QtTcpLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, which connect() then asks the server for.
        ASSERT_TRUE(server_.listenTcp(QHostAddress::LocalHost, 0)) << server_.errorString().toStdString();
    }

    void connect(RecordingClient& client) {
        link_.connectFor(&client, "127.0.0.1", server_.tcpPort());
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return client.count(SocketEvent::Connect) > 0; }));
    }

    // Order matters: the server refers to the device, so the device is built first and destroyed
    // last.
    sim::MatrixDevice device_;
    sim::SimServer server_{device_};
    QtTcpLink link_;
};

TEST_F(QtTcpLinkTest, ConnectReportsSuccessThenRepliesArriveAsReads) {
    RecordingClient client(link_);
    connect(client);
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0].event, SocketEvent::Connect);
    EXPECT_EQ(client.events[0].error, 0);
    EXPECT_EQ(link_.client(), &client);

    link_.send(kRouteSet);
    // 13 bytes is one whole reply; TCP may deliver it in several pieces, hence the wait on size
    // and not on one Read event.
    ASSERT_TRUE(waitFor([&] { return client.received.size() >= 13; }));
    EXPECT_EQ(toHex(client.received), kRouteSetReply);
    EXPECT_EQ(device_.state().routes[1], 3);
}

TEST_F(QtTcpLinkTest, ARefusedConnectionGivesAConnectEventWithAnError) {
    quint16 closedPort = 0;
    {
        // Listening briefly yields a port number that was free; once the probe is gone nothing
        // listens there, so the connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    RecordingClient client(link_);
    link_.connectFor(&client, "127.0.0.1", closedPort);
    ASSERT_TRUE(waitFor([&] { return !client.events.empty(); }));
    EXPECT_EQ(client.events[0].event, SocketEvent::Connect);
    EXPECT_NE(client.events[0].error, 0);
    link_.send(kRouteSet);  // silently nowhere
    runEventLoop(50);
    EXPECT_EQ(client.events.size(), 1u);
}

TEST_F(QtTcpLinkTest, EventsComeInArrivalOrderAndAPeerCloseGivesOneClose) {
    device_.faults().closeAfter = 1;
    RecordingClient client(link_);
    connect(client);
    link_.send(kRouteSet);
    ASSERT_TRUE(waitFor([&] { return client.count(SocketEvent::Close) > 0; }));
    runEventLoop(100);  // nothing more may follow the close

    // At least Connect, one Read and Close; a reply split by TCP adds further Reads, which the
    // loop below allows between the first and last event.
    ASSERT_GE(client.events.size(), 3u);
    EXPECT_EQ(client.events.front().event, SocketEvent::Connect);
    EXPECT_EQ(client.events.back().event, SocketEvent::Close);
    for (std::size_t i = 1; i + 1 < client.events.size(); ++i)
        EXPECT_EQ(client.events[i].event, SocketEvent::Read);
    EXPECT_EQ(client.count(SocketEvent::Close), 1);
    EXPECT_EQ(toHex(client.received), kRouteSetReply) << "the reply was read before the close";
}

TEST_F(QtTcpLinkTest, AReconnectForAnotherClientMovesTheEvents) {
    RecordingClient general(link_);
    RecordingClient matrix(link_);
    connect(general);
    // The link can report Connect before the server has accepted. Waiting here makes sure the
    // first socket is counted before the second one replaces it.
    ASSERT_TRUE(waitFor([&] { return server_.tcpClientCount() == 1; }));
    connect(matrix);
    EXPECT_EQ(link_.client(), &matrix);
    link_.send(kRouteSet);
    ASSERT_TRUE(waitFor([&] { return matrix.received.size() >= 13; }));
    EXPECT_EQ(toHex(matrix.received), kRouteSetReply);
    // The old socket's close must not reach either client as a Close.
    ASSERT_TRUE(waitFor([&] { return server_.tcpClientCount() == 1; }));
    // Just its own Connect: the reply and the end of its socket both passed it by.
    EXPECT_EQ(general.events.size(), 1u);
    EXPECT_EQ(matrix.count(SocketEvent::Close), 0);
}

TEST_F(QtTcpLinkTest, DisconnectGivesNoEvent) {
    RecordingClient client(link_);
    connect(client);
    // Without this wait the count could still be 0 from before the accept, and the wait for 0
    // below would pass without any close.
    ASSERT_TRUE(waitFor([&] { return server_.tcpClientCount() == 1; }));
    link_.disconnect();
    ASSERT_TRUE(waitFor([&] { return server_.tcpClientCount() == 0; })) << "the matrix saw the close";
    runEventLoop(50);
    EXPECT_EQ(client.events.size(), 1u);
}

TEST_F(QtTcpLinkTest, SendWhileNotConnectedIsSilent) {
    // No connection has been asked for yet, so this covers the idle state; the send below covers
    // the connecting one.
    link_.send(kRouteSet);
    RecordingClient client(link_);
    link_.connectFor(&client, "127.0.0.1", server_.tcpPort());
    link_.send(kRouteSet);  // still connecting
    ASSERT_TRUE(waitFor([&] { return client.count(SocketEvent::Connect) > 0; }));
    // Time for a reply to show up, had either frame been queued and sent on connecting.
    runEventLoop(100);
    EXPECT_EQ(client.count(SocketEvent::Read), 0);
    EXPECT_TRUE(client.received.empty());
}

TEST_F(QtTcpLinkTest, DataLeftUnreadGivesFurtherReadEvents) {
    struct Case {
        std::size_t readSize;
        int minReads;
    };
    // 100 replies are 1300 bytes: more than one 1024-byte read, and a hundred 13-byte ones.
    for (const Case c : {Case{TcpLink::kReadSize, 2}, Case{13, 100}}) {
        SCOPED_TRACE(c.readSize);
        RecordingClient client(link_, c.readSize);
        connect(client);
        Bytes burst;
        for (int i = 0; i < 100; ++i) burst.insert(burst.end(), kRouteSet.begin(), kRouteSet.end());
        link_.send(burst);
        // Request and reply are both 13 bytes long, so the burst's size is also the size of all
        // the replies.
        ASSERT_TRUE(waitFor([&] { return client.received.size() >= burst.size(); }));
        EXPECT_EQ(client.received.size(), burst.size());
        // A lower bound only, since TCP may hand the replies over in smaller pieces.
        EXPECT_GE(client.count(SocketEvent::Read), c.minReads);
        // The client ends with this pass while the link lives on, so the link must stop delivering
        // to it first.
        link_.disconnect();
    }
}

}  // namespace
}  // namespace tessaroute::testing
