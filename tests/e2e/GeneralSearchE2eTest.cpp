#include <gtest/gtest.h>

#include <QUdpSocket>

#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

// Binds UDP 30600 (RESOURCE_LOCK udp_discovery); the broadcast goes to 127.255.255.255.
TEST(GeneralSearchE2e, SearchFindsTheMatrixItsAddressConnectsAndSearchingAgainDropsTheLink) {
    E2eRig rig;
    auto& s = rig.device.state();
    s.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    const quint32 ip = QHostAddress(rig.address).toIPv4Address();
    s.ip = {static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
            static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
    s.inputConnected[6] = false;
    s.outputConnected[0] = false;
    ASSERT_TRUE(broadcastTarget().isLoopback());
    ASSERT_TRUE(sim::broadcastTarget().isLoopback());
    ASSERT_TRUE(rig.sim->listenUdp()) << rig.sim->errorString().toStdString();
    rig.listenTcp();
    if (HasFatalFailure()) return;

    GeneralPage& page = rig.general();
    page.selectTcpMode();
    page.search();
    ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
    runEventLoop(100);  // one matrix, one entry
    const std::string address = rig.address.toStdString();
    EXPECT_EQ(page.matrixIpEntries(), std::vector<std::string>{address});
    EXPECT_EQ(page.matrixIpSelection(), 0);
    EXPECT_EQ(page.matrixIpText(), address);
    EXPECT_EQ(page.selectedMac(), "0A1B2C3D4E5F");
    EXPECT_EQ(rig.state.matrixAddress, address);

    // Connect goes to the address found, port 8000; confirmed by timer 47 once connected.
    rig.confirmTcp();
    if (HasFatalFailure()) return;
    EXPECT_EQ(page.tcpButtonText(), "Disconnect");
    EXPECT_EQ(page.tcpIcon(), GeneralPage::LinkIcon::Open);
    EXPECT_EQ(rig.sim->tcpClientCount(), 1);
    EXPECT_EQ(rig.simReceivedOf(0x01, 0x0A).size(), 1u);

    page.statusClicked();
    ASSERT_TRUE(waitFor([&] { return !rig.popups.busy.shown(); }));
    EXPECT_EQ(page.portLines()[6].text, "HDMI IN7: Disconnect");
    EXPECT_EQ(page.portLines()[8].text, "HDMI OUTA: Disconnect");
    for (int i : {0, 5, 7, 9, 15})
        EXPECT_NE(page.portLines()[i].text.find(": Connect"), std::string::npos) << i;
    EXPECT_FALSE(rig.popups.notice.shown());

    // Search while connected drops the link first, then finds the matrix again.
    page.search();
    EXPECT_FALSE(rig.state.socketConnected);
    EXPECT_FALSE(rig.state.linkUp);
    EXPECT_EQ(page.tcpButtonText(), "Connect");
    EXPECT_EQ(page.tcpIcon(), GeneralPage::LinkIcon::Closed);
    EXPECT_TRUE(waitFor([&] { return rig.sim->tcpClientCount() == 0; }));
    ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
    EXPECT_EQ(page.matrixIpEntries(), std::vector<std::string>{address});
    EXPECT_EQ(page.selectedMac(), "0A1B2C3D4E5F");
}

// The operator connected to a matrix typed by hand; a later answer (another PC searching) only
// adds to the list and leaves the address, the MAC and the link alone.
TEST(GeneralSearchE2e, ALaterAnswerOnlyAddsToTheListAndLeavesTheChosenMatrix) {
    E2eRig rig;
    auto& s = rig.device.state();
    const quint32 ip = QHostAddress(rig.address).toIPv4Address();
    s.ip = {static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
            static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
    ASSERT_TRUE(sim::broadcastTarget().isLoopback());
    ASSERT_TRUE(rig.sim->listenUdp()) << rig.sim->errorString().toStdString();
    // A second address of this process, outside the rig's 127.1-127.64 range.
    const QString typedAddress =
        QStringLiteral("127.%1.%2.%3").arg(((ip >> 16) & 0xFF) + 64).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
    ASSERT_TRUE(rig.sim->listenTcp(QHostAddress(typedAddress), E2eRig::kMatrixPort))
        << rig.sim->errorString().toStdString();

    GeneralPage& page = rig.general();
    page.selectTcpMode();
    page.search();
    ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
    page.enterMatrixAddress(typedAddress.toStdString());
    rig.confirmTcp();
    if (HasFatalFailure()) return;

    // Another matrix now answers (the same one answering again is listed once).
    s.mac[5] ^= 0x10;
    QUdpSocket otherPc;
    ASSERT_EQ(otherPc.writeDatagram(QByteArray("a"), broadcastTarget(), sim::SimServer::kDiscoveryPort), 1);
    const std::size_t listed = page.matrixIpEntries().size();
    ASSERT_TRUE(waitFor([&] { return page.matrixIpEntries().size() > listed; }));
    EXPECT_EQ(rig.state.matrixAddress, typedAddress.toStdString());
    EXPECT_EQ(page.matrixIpText(), typedAddress.toStdString());
    EXPECT_EQ(page.matrixIpSelection(), -1);
    EXPECT_EQ(page.selectedMac(), "");
    EXPECT_TRUE(rig.state.linkUp);
    EXPECT_TRUE(rig.state.socketConnected);
    EXPECT_EQ(page.tcpButtonText(), "Disconnect");
    EXPECT_EQ(rig.sim->tcpClientCount(), 1);
}

}  // namespace
}  // namespace tessaroute::testing
