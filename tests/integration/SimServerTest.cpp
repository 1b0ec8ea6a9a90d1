/*
 * Drives the simulator's server inside the test process and checks how faults, notices and EDID
 * data look from a client's end. The fixture owns a device and its server; tests set faults on the
 * device directly, connect a socket or a serial port, send literal frames and compare the 13-byte
 * replies. Server and client share one event loop, so waiting must go through waitFor, which lets
 * both sides run.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "integration/RealIo.h"
#include "platform/QtSerialPort.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"
#include "support/Frames.h"

namespace tessaroute::testing {
namespace {

const Bytes kRouteSet = {0xA5, 0x5B, 0x02, 0x03, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF6};
const Bytes kRouteQuery = {0xA5, 0x5B, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFB};

QByteArray qbytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), b.size());
}
std::string hexOf(const QByteArray& b) {
    // The qualified name reaches the shared helper for ByteView, which this function of the same
    // name hides from ordinary lookup.
    return testing::hexOf(
        ByteView(reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())));
}

// Faults as they reach a client through the simulator's transports.
class SimServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The serial test creates COM3 in this directory and then opens port 3 by number alone.
        // The variable belongs to the whole process, so TearDown removes it again for later tests.
        qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir_.path()));
    }
    void TearDown() override { qunsetenv("TESSAROUTE_PORT_DIR"); }

    void connectTcp(QTcpSocket& socket) {
        ASSERT_TRUE(server_.listenTcp(QHostAddress::LocalHost, 0));
        socket.connectToHost(QHostAddress::LocalHost, server_.tcpPort());
        ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }

    QTemporaryDir dir_;
    sim::MatrixDevice device_;
    sim::SimServer server_{device_};
};

TEST_F(SimServerTest, ADelayedReplyComesLate) {
    // The key names the third and fourth bytes of a frame, here the 02 03 of kRouteSet.
    device_.faults(*sim::FaultKey::parse("02:03")).delayMs = 200;
    QTcpSocket socket;
    connectTcp(socket);
    QElapsedTimer clock;
    clock.start();
    socket.write(qbytes(kRouteSet));
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        got += socket.readAll();
        return got.size() >= 13;
    }));
    // Ten milliseconds less than the delay set are accepted, to leave room for timer granularity.
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_EQ(hexOf(got), "A5 5B 02 03 00 00 02 00 00 00 00 00 F9");
}

TEST_F(SimServerTest, AStandbyNoticeReachesEveryLinkUnasked) {
    QTcpSocket socket;
    connectTcp(socket);
    // The client can see itself connected before the server has taken the connection in, and a
    // notice sent then would miss it.
    ASSERT_TRUE(waitFor([&] { return server_.tcpClientCount() == 1; }));
    server_.sendStandbyNotice();
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        got += socket.readAll();
        return got.size() >= 13;
    }));
    EXPECT_EQ(hexOf(got), "A5 5B 88 88 00 00 00 00 00 00 00 00 F0");
}

TEST_F(SimServerTest, ClosingOnACommandEndsTheTcpConnection) {
    device_.faults(*sim::FaultKey::parse("02:03")).close = true;
    QTcpSocket socket;
    connectTcp(socket);
    socket.write(qbytes(kRouteSet));
    ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(socket.readAll().isEmpty());
}

TEST_F(SimServerTest, AnEdidDataBlockAfterItsAnnounceReachesTheInput) {
    const Bytes edid = sim::sampleDisplayEdid(42);
    QTcpSocket socket;
    connectTcp(socket);
    QByteArray got;
    // Cuts one frame off the front of `got` and keeps the rest, so a reply nobody expected would
    // show up in the next comparison.
    auto readFrame = [&] {
        EXPECT_TRUE(waitFor([&] {
            got += socket.readAll();
            return got.size() >= 13;
        }));
        const QByteArray frame = got.left(13);
        got.remove(0, 13);
        return hexOf(frame);
    };
    socket.write(qbytes(fromHex("A5 5B 03 07 05 F0 00 00 00 00 00 00 01")));
    EXPECT_EQ(readFrame(), "A5 5B 03 07 AA 00 00 00 00 00 00 00 4C");
    socket.write(qbytes(fromHex("A5 5B 03 07 56 00 00 01 00 00 00 00 9F")));
    // Pushes the announce out before the data block is written. The block is not a command frame
    // and is understood only after it.
    ASSERT_TRUE(socket.waitForBytesWritten(1000));
    Bytes block(290, 0x00);
    // The EDID starts at offset 1 of the 290 bytes; what it does not fill stays zero.
    std::copy(edid.begin(), edid.end(), block.begin() + 1);
    socket.write(qbytes(block));
    EXPECT_EQ(readFrame(), "A5 5B 03 07 00 00 00 01 00 00 00 00 F5");
    EXPECT_EQ(device_.edid().input(5).bytes, edid);
}

TEST_F(SimServerTest, AVanishingSerialDeviceFailsTheProgramsPortAndComesBack) {
    device_.faults(*sim::FaultKey::parse("02:03")).close = true;
    const QString com3 = dir_.filePath(QStringLiteral("COM3"));
    ASSERT_TRUE(server_.addSerial(com3)) << server_.errorString().toStdString();
    const QString firstDevice = QFileInfo(com3).canonicalFilePath();

    QtSerialPort port;
    int failures = 0;
    Bytes received;
    port.setFailureHandler([&] { ++failures; });
    port.setByteHandler([&](std::uint8_t b, int) { received.push_back(b); });
    ASSERT_TRUE(port.open(3, SerialSettings{}));
    port.write(kRouteSet);
    ASSERT_TRUE(waitFor([&] { return failures > 0; }));
    // Gives a second failure report time to arrive, so that the count of one means something.
    runEventLoop(100);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(port.isOpen());

    // A fresh device behind the same entry, with the matrix's state intact.
    ASSERT_TRUE(QFileInfo(com3).exists());
    EXPECT_NE(QFileInfo(com3).canonicalFilePath(), firstDevice);
    ASSERT_TRUE(port.open(3, SerialSettings{}));
    port.write(kRouteQuery);
    ASSERT_TRUE(waitFor([&] { return received.size() >= 13; }));
    // The reply carries 02 and not the 03 of kRouteSet, so the command that triggered the fault
    // was not carried out. `received` was never cleared, so the match also shows that it got no
    // answer.
    EXPECT_EQ(toHex(received), "A5 5B 02 01 02 00 02 00 00 00 00 00 F9");
}

}  // namespace
}  // namespace tessaroute::testing
