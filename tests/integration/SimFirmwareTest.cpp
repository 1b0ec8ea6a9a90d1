/*
 * Plays the upgrading program against an in-process simulated matrix over a loopback TCP socket.
 * The fixture ties device, server and socket together; the tests send a start frame, then a header
 * and data frame for each block, and take the replies one 13-byte frame at a time from a shared
 * receive buffer. Each reply is awaited before the next block goes out. One test compares the
 * image the device kept, the other has the device disappear partway.
 */
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "firmware/FirmwareCheck.h"
#include "firmware/UpgradeFrames.h"
#include "integration/RealIo.h"
#include "sim/MatrixDevice.h"
#include "sim/SimServer.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::testing {
namespace {

QByteArray qbytes(ByteView b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The upgrade's side of a TCP link to the in-process simulator, replies taken frame by frame.
class SimFirmwareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_.firmware().timing() = sim::FirmwareTiming::atOnce();
        // Must follow the assignment above, which replaces the whole timing value and would
        // overwrite it. The quiet spell has to pass before a one-block part is reported written,
        // so it is kept short.
        device_.firmware().timing().lastBlockQuietMs = 50;
        ASSERT_TRUE(server_.listenTcp(QHostAddress::LocalHost, 0));
        socket_.connectToHost(QHostAddress::LocalHost, server_.tcpPort());
        ASSERT_TRUE(waitFor([&] { return socket_.state() == QAbstractSocket::ConnectedState; }));
    }

    // Waits until a whole frame is buffered and cuts it off the front; bytes past the 13th stay
    // for the next call. On a timeout it returns "none", so the caller's comparison fails.
    std::string nextReply() {
        waitFor([&] {
            received_ += socket_.readAll();
            return received_.size() >= 13;
        });
        if (received_.size() < 13) return "none";
        const QByteArray frame = received_.left(13);
        received_.remove(0, 13);
        return toHex(ByteView(reinterpret_cast<const std::uint8_t*>(frame.constData()), 13));
    }

    // Header and data frame in two writes, the data frame itself split, as a slow link delivers it.
    void sendBlock(const FirmwareImage& image, const firmware::PartPlan& plan, std::size_t k) {
        // This is the index of the last block, not a count, which is why callers loop up to and
        // including it.
        const std::size_t n = firmware::lastBlock(plan.dataLength);
        const auto part = firmware::markerOfPart(plan.part).blockPart;
        socket_.write(
            qbytes(firmware::blockHeader(part, static_cast<std::uint8_t>(k), firmware::usesFinalHeader(k, n))
                       .view()));
        socket_.flush();
        const auto frame = image.dataFrame(plan.dataStart, k);
        socket_.write(qbytes(frame.view().first(100)));
        socket_.flush();
        socket_.write(qbytes(frame.view().subspan(100)));
    }

    // Declared before the server that refers to it: members are destroyed in reverse order, so the
    // device outlives the server.
    sim::MatrixDevice device_;
    sim::SimServer server_{device_};
    QTcpSocket socket_;
    QByteArray received_;
};

std::string frameHex(std::initializer_list<std::uint8_t> payload) {
    return toHex(CommandFrame::build(payload).view());
}

TEST_F(SimFirmwareTest, TakesDataFramesRawAndKeepsTheImage) {
    // The data carries frame lead-ins, which must not be taken for frames.
    Bytes data = partData(700);
    // With 700 bytes this plants eight pairs, at offsets 0, 97, 194 and so on up to 679; testing i
    // + 1 keeps the second byte of a pair inside the data.
    for (std::size_t i = 0; i + 1 < data.size(); i += 97) {
        data[i] = 0xA5;
        data[i + 1] = 0x5B;
    }
    const FirmwareImage image(concat({markedPart(2, data), markedPart(3, partData(10, 2))}));
    const auto parts = firmware::checkFirmware(image).parts;
    ASSERT_EQ(parts.size(), 2u);

    for (const auto& plan : parts) {
        SCOPED_TRACE(plan.part);
        socket_.write(qbytes(firmware::startFrame(plan.part).view()));
        EXPECT_EQ(nextReply(), plan.part == 2 ? frameHex({0x20, 0x02, 0xAA}) : frameHex({0x20, 0x02, 0xFE}));
        const std::size_t n = firmware::lastBlock(plan.dataLength);
        const auto p = static_cast<std::uint8_t>(plan.part);
        for (std::size_t k = 0; k <= n; ++k) {
            sendBlock(image, plan, k);
            EXPECT_EQ(nextReply(),
                      frameHex({0x20, p, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, static_cast<std::uint8_t>(k)}));
        }
        // Part 3 has one block: the simulator reports it written on its own after a quiet spell.
        EXPECT_EQ(nextReply(), frameHex({0x20, p, 0x00, 0x00, 0xFE, 0x00, 0x01}));
        // The query is answered only if the simulator has stopped taking bytes raw and reads
        // command frames again.
        socket_.write(qbytes(firmware::upgradeFrame(firmware::UpgradeCommand::DeviceQuery).view()));
        EXPECT_EQ(nextReply(), frameHex({0x01, 0x01, 0x01, 0x00}));

        const auto want = image.bytes().subspan(plan.dataStart, plan.dataLength);
        const Bytes& got = device_.firmware().received(plan.part);
        // The device keeps whole blocks of 256 bytes, so its buffer can be longer than the part;
        // only the first dataLength bytes are compared.
        ASSERT_EQ(got.size(), plan.blocks() * 256);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    }
}

TEST_F(SimFirmwareTest, VanishingMidTransferClosesTheLink) {
    // Blocks count from 0: block 0 is still acknowledged below, and block 1 ends the connection.
    device_.faults().firmware.vanishAt = 1;
    const FirmwareImage image(markedPart(2, partData(600)));
    const auto plan = firmware::checkFirmware(image).parts.at(0);
    socket_.write(qbytes(firmware::startFrame(2).view()));
    EXPECT_EQ(nextReply(), frameHex({0x20, 0x02, 0xAA}));
    sendBlock(image, plan, 0);
    EXPECT_EQ(nextReply(), frameHex({0x20, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}));
    sendBlock(image, plan, 1);
    EXPECT_TRUE(waitFor([&] { return socket_.state() == QAbstractSocket::UnconnectedState; }));
}

}  // namespace
}  // namespace tessaroute::testing
