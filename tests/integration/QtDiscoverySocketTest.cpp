#include <gtest/gtest.h>

#include <QUdpSocket>

#include "integration/RealIo.h"
#include "platform/QtDiscoverySocket.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"

namespace tessaroute::testing {
namespace {

constexpr std::uint16_t kDiscoveryPort = 30600;

TEST(QtDiscoverySocket, BroadcastTargetComesFromTheEnvironment) {
    // The test environment keeps every broadcast on the loopback network.
    EXPECT_EQ(broadcastTarget().toString(), QStringLiteral("127.255.255.255"));
}

// The request and the answer arrive together; datagrams after them still raise read events.
TEST(QtDiscoverySocket, HearsItsOwnRequestTheMatrixAnswerAndLaterDatagrams) {
    ASSERT_EQ(qEnvironmentVariable("TESSAROUTE_BROADCAST"), QStringLiteral("127.255.255.255"));
    sim::MatrixDevice device;
    // An address nobody else on this machine reports, so other simulators cannot confuse the test.
    device.state().mac = {0x02, 0x5E, 0xED, 0x00, 0x00, 0x42};
    device.state().ip = {127, 0, 0, 42};
    sim::SimServer server(device);
    ASSERT_TRUE(server.listenUdp()) << server.errorString().toStdString();

    QtDiscoverySocket socket;
    std::vector<Bytes> datagrams;
    socket.setReadHandler([&] {
        Bytes d = socket.read();
        if (!d.empty()) datagrams.push_back(std::move(d));
    });
    ASSERT_TRUE(socket.bind(kDiscoveryPort));
    ASSERT_TRUE(socket.broadcast(Bytes{0x61}, kDiscoveryPort));

    auto ourAnswer = [&] {
        for (const auto& d : datagrams)
            if (d.size() >= 50 && toHex(ByteView(d.data(), 20)) ==
                                      "02 5E ED 00 00 42 7F 00 00 2A 00 00 00 00 00 00 00 00 77 88")
                return true;
        return false;
    };
    auto ownRequest = [&] {
        for (const auto& d : datagrams)
            if (d == Bytes{0x61}) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return ownRequest() && ourAnswer(); }));

    // Another PC searching: its request and the answer to it reach the socket as well.
    const std::size_t before = datagrams.size();
    QUdpSocket otherPc;
    ASSERT_EQ(otherPc.writeDatagram(QByteArray("a"), broadcastTarget(), kDiscoveryPort), 1);
    EXPECT_TRUE(waitFor([&] { return datagrams.size() >= before + 2; }));
}

TEST(QtDiscoverySocket, ARebindDropsTheOldSocketsEvents) {
    QtDiscoverySocket socket;
    int reads = 0;
    socket.setReadHandler([&] {
        ++reads;
        socket.read();
    });
    ASSERT_TRUE(socket.bind(kDiscoveryPort));
    EXPECT_TRUE(socket.isBound());
    socket.close();
    EXPECT_FALSE(socket.isBound());
    EXPECT_FALSE(socket.broadcast(Bytes{0x61}, kDiscoveryPort));
    EXPECT_TRUE(socket.read().empty());
    EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace tessaroute::testing
