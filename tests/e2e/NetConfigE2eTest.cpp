/*
 * Drives the network configuration dialog's logic against a simulated matrix and checks both
 * sides: the popup and page on one, the simulator's state and log on the other. Each flow searches
 * first, because the dialog is opened with the MAC that the search selected. Socket traffic needs
 * waitFor or runEventLoop, whereas the program's own delays pass when the test advances rig.clock,
 * so the tests alternate between the two. The last test leaves the dialog out and sends hand-built
 * records straight to the simulator.
 */
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QUdpSocket>

#include "discovery/NetworkConfig.h"
#include "e2e/E2eRig.h"

namespace tessaroute::testing {
namespace {

using Group = NetConfigEdits::Group;
using Fault = sim::ConfigFault;

// The configuration dialog's logic on the rig's real UDP socket, reporting to the rig's main
// window logic, against the simulator on UDP 30600 and 30601 (RESOURCE_LOCK udp_discovery).
struct NetConfigE2e : ::testing::TestWithParam<Fault> {
    E2eRig rig;
    // Built from references into rig, so it has to stay declared after it: members are constructed
    // in declaration order and destroyed in reverse.
    NetworkConfig config{rig.state, rig.discovery, rig.popups, rig.logic, rig.clock.create()};
    ConfigurePopup& popup = rig.logic.configurePopup();
    std::string oldAddress = rig.address.toStdString();
    std::string newAddress;
    std::array<std::uint8_t, 4> newIp{};

    // Gives the simulated matrix a known MAC and the rig's own address, then derives a different
    // target address as text for the dialog and as octets for the final comparison. The fault is
    // set here, before configure() starts the UDP listener.
    NetConfigE2e() {
        auto& s = rig.device.state();
        s.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
        const quint32 ip = QHostAddress(rig.address).toIPv4Address();
        s.ip = {static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
        // Same /24, neither its network, broadcast nor gateway address, and not the one in use.
        const int last = (ip & 0xFF) == 50 ? 51 : 50;
        newAddress = oldAddress.substr(0, oldAddress.rfind('.') + 1) + std::to_string(last);
        newIp = s.ip;
        newIp[3] = static_cast<std::uint8_t>(last);
        rig.device.faults().config = GetParam();
    }

    // Search, "Config...", Static IP with the new address and MAC, OK.
    void configure() {
        // These two come first so that no search or record can leave this machine: the program and
        // the simulator each have their own broadcast target, and both must be loopback. A failed
        // ASSERT returns from configure() alone, which is why the caller must check
        // HasFatalFailure().
        ASSERT_TRUE(broadcastTarget().isLoopback());
        ASSERT_TRUE(sim::broadcastTarget().isLoopback());
        ASSERT_TRUE(rig.sim->listenUdp()) << rig.sim->errorString().toStdString();
        GeneralPage& page = rig.general();
        page.selectTcpMode();
        page.search();
        ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
        ASSERT_EQ(page.matrixIpEntries(), std::vector<std::string>{oldAddress});

        config.open(page.selectedMac());
        config.selectStaticIp();
        // Just the fourth octet is typed. The later comparison with newIp therefore also needs the
        // first three to have kept the matrix's present values.
        config.setText(Group::Address, 3, newAddress.substr(newAddress.rfind('.') + 1));
        const char* mac[] = {"02", "11", "22", "33", "44", "55"};
        for (int i = 0; i < 6; ++i) config.setText(Group::Mac, i, mac[i]);
        config.okClicked();
        ASSERT_FALSE(config.shown());
        ASSERT_TRUE(popup.shown());
        ASSERT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    }
    // The simulator has logged the record it received.
    bool simGotRecord() const {
        // The log is opened afresh on each call, so this can be polled while the simulator is
        // still writing. A log that cannot be opened yet counts as "not received" and the poll
        // goes on.
        QFile file(rig.portDir.filePath(QStringLiteral("sim.log")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
        const QByteArray record = QByteArray::fromStdString(toHex(config.record().view()));
        return file.readAll().contains("rx udp " + record);
    }
};

TEST_P(NetConfigE2e, TheMatrixTakesAStaticAddressOrReportsWhyNot) {
    configure();
    if (HasFatalFailure()) return;
    // Split still ends in success, its answer merely arriving in two pieces, so it shares every
    // check with the faultless case, including that one record was taken and not two.
    const bool takes = GetParam() == Fault::None || GetParam() == Fault::Split;
    if (takes) {
        ASSERT_TRUE(waitFor([&] { return popup.text() == ConfigurePopup::kSucceededText; }));
        EXPECT_EQ(rig.sim->netConfig().recordsTaken(), 1);
        EXPECT_EQ(rig.device.state().ip, newIp);

        // The follow-up search finds the matrix at its new address, with its new MAC.
        rig.clock.advance(MainWindowLogic::kConfirmedDelayMs);
        // The confirmed delay leads to the searching text, and the search itself needs the second
        // delay. Advancing both at once would skip the check of the state in between.
        EXPECT_EQ(popup.text(), MainWindowLogic::kSearching);
        rig.clock.advance(MainWindowLogic::kSearchStartDelayMs);
        GeneralPage& page = rig.general();
        ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
        EXPECT_EQ(page.matrixIpEntries(), std::vector<std::string>{newAddress});
        EXPECT_EQ(page.selectedMac(), "021122334455");
        EXPECT_EQ(rig.state.matrixAddress, newAddress);
        EXPECT_FALSE(popup.shown());
        return;
    }
    // The record must have arrived before the clock moves. Otherwise the time limit could expire
    // first, and the unchanged MAC and zero count below would prove nothing about how the
    // simulator treated it.
    ASSERT_TRUE(waitFor([&] { return simGotRecord(); }));
    if (GetParam() == Fault::Refuse) {
        // Our own broadcast, then the refusal.
        ASSERT_TRUE(waitFor([&] { return config.trace().received().size() >= 2 * 76 * 3; }));
    }
    runEventLoop(50);  // anything the socket still holds is read
    EXPECT_TRUE(popup.shown());
    rig.clock.advance(ConfigurePopup::kLimitMs);
    EXPECT_EQ(popup.text(), ConfigurePopup::kFailedText);
    EXPECT_EQ(rig.sim->netConfig().recordsTaken(), 0);
    EXPECT_EQ(rig.device.state().mac, (std::array<std::uint8_t, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
}

// GoogleTest requires these suffixes to be unique and made of letters, digits or underscores. The
// return after the switch covers a value outside the listed cases.
std::string faultName(const ::testing::TestParamInfo<Fault>& info) {
    switch (info.param) {
        case Fault::None:
            return "Taken";
        case Fault::Refuse:
            return "Refused";
        case Fault::Silent:
            return "Silent";
        case Fault::Split:
            return "TakenInTwoAnswers";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Faults, NetConfigE2e,
                         ::testing::Values(Fault::None, Fault::Split, Fault::Refuse, Fault::Silent),
                         faultName);

// The demo's round trip: "Config..." gives the matrix a Static IP, the follow-up search finds it
// there and "Connect" reaches it there, its TCP port moved with it. An address the simulator cannot
// bind is confirmed all the same, and the matrix stays where it was, saying so in its log.
struct NetConfigMoveE2e : ::testing::TestWithParam<bool> {
    E2eRig rig;
    NetworkConfig config{rig.state, rig.discovery, rig.popups, rig.logic, rig.clock.create()};
    std::string oldAddress = rig.address.toStdString();

    std::string simLog() const {
        QFile file(rig.portDir.filePath(QStringLiteral("sim.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Leaving the unconnected state is the first thing connectToHost does, so seeing it again
    // means the attempt failed. An attempt still pending when waitFor gives up also counts as not
    // reached. The socket is local, so a connection made here is dropped on return.
    bool tcpReaches(const std::string& address) {
        QTcpSocket socket;
        socket.connectToHost(QString::fromStdString(address), E2eRig::kMatrixPort);
        waitFor([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
};

TEST_P(NetConfigMoveE2e, TheMatrixIsFoundAndReachedAtItsNewAddressWhenItCanBindIt) {
    const bool bindable = GetParam();
    ASSERT_TRUE(broadcastTarget().isLoopback());
    const quint32 ip = QHostAddress(rig.address).toIPv4Address();
    rig.device.state().ip = {static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                             static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
    rig.listenTcp();
    ASSERT_TRUE(rig.sim->listenUdp()) << rig.sim->errorString().toStdString();
    GeneralPage& page = rig.general();
    page.selectTcpMode();
    page.search();
    ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
    ASSERT_EQ(page.matrixIpEntries(), std::vector<std::string>{oldAddress});

    // Same /24 on loopback; or a documentation address no interface here has.
    const int last = (ip & 0xFF) == 50 ? 51 : 50;
    const std::string target =
        bindable ? oldAddress.substr(0, oldAddress.rfind('.') + 1) + std::to_string(last) : "192.0.2.50";
    config.open(page.selectedMac());
    config.selectStaticIp();
    const QStringList octets = QString::fromStdString(target).split(QLatin1Char('.'));
    // All four octets are typed here, since the unbindable target shares no prefix with the
    // matrix's address.
    for (int i = 0; i < 4; ++i) config.setText(Group::Address, i, octets[i].toStdString());
    config.okClicked();
    ASSERT_FALSE(config.shown()) << config.refusal();
    ConfigurePopup& popup = rig.logic.configurePopup();
    ASSERT_TRUE(waitFor([&] { return popup.text() == ConfigurePopup::kSucceededText; }));

    rig.clock.advance(MainWindowLogic::kConfirmedDelayMs);
    rig.clock.advance(MainWindowLogic::kSearchStartDelayMs);
    ASSERT_TRUE(waitFor([&] { return !page.matrixIpEntries().empty(); }));
    const std::string expected = bindable ? target : oldAddress;
    EXPECT_EQ(page.matrixIpEntries(), std::vector<std::string>{expected});
    ASSERT_EQ(rig.state.matrixAddress, expected);
    if (bindable) {
        // The old address must stop answering, which shows that the listener moved and was not
        // merely joined by a second one.
        EXPECT_FALSE(tcpReaches(oldAddress));
        EXPECT_NE(simLog().find("note now at " + target), std::string::npos) << simLog();
    } else {
        EXPECT_NE(simLog().find("note configured to 192.0.2.50, which cannot be bound here"),
                  std::string::npos)
            << simLog();
    }
    rig.confirmTcp();
}

// A record naming every interface, the broadcast or a group address is confirmed, and the
// simulator stays where it was: outside input never makes it listen everywhere.
TEST(NetConfigMoveE2eRecords, NoRecordMovesTheSimulatorOntoEveryInterfaceOrAGroup) {
    for (const Ipv4Octets address : {Ipv4Octets{0, 0, 0, 0}, {255, 255, 255, 255}, {224, 0, 0, 5}}) {
        // A new rig for each address keeps one record's log line from satisfying the wait for the
        // next.
        E2eRig rig;
        const auto before = rig.device.state().ip;
        rig.listenTcp();
        ASSERT_TRUE(rig.sim->listenUdp()) << rig.sim->errorString().toStdString();
        NetConfigRecord record;
        record.writeStatic(rig.device.state().mac, {address, {}, {255, 255, 255, 0}}, rig.device.state().mac);
        QUdpSocket sender;
        const QByteArray bytes(reinterpret_cast<const char*>(record.view().data()),
                               static_cast<qsizetype>(record.view().size()));
        sender.writeDatagram(bytes, QHostAddress(rig.address), sim::SimServer::kConfigPort);
        // Waiting for the logged rejection proves the datagram was handled. Without it, the
        // unchanged address and endpoint below could simply mean that it had not arrived.
        ASSERT_TRUE(waitFor([&] {
            QFile log(rig.portDir.filePath(QStringLiteral("sim.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("not the address of one host");
        }));
        EXPECT_EQ(rig.device.state().ip, before);
        EXPECT_EQ(rig.sim->endpoints().first().toStdString(), "tcp " + rig.address.toStdString() + ":8000");
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, NetConfigMoveE2e, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Bindable") : std::string("Unbindable");
                         });

}  // namespace
}  // namespace tessaroute::testing
