#pragma once

// The program's page logic on the real Qt adapters, talking to the in-process simulated matrix
// over a pseudo-terminal and loopback sockets. Page timers run on a virtual clock; the I/O runs on
// the Qt event loop, so a test waits (bounded) for replies and advances the clock for time-outs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "edid/EdidPage.h"
#include "general/GeneralPage.h"
#include "integration/RealIo.h"
#include "link/CommandFrame.h"
#include "link/VirtualClock.h"
#include "matrix/MatrixPage.h"
#include "platform/PortDirectory.h"
#include "platform/QtDiscoverySocket.h"
#include "platform/QtSerialPort.h"
#include "platform/QtTcpLink.h"
#include "shell/MainWindowLogic.h"
#include "shell/PageHost.h"
#include "shell/ProgramPages.h"
#include "sim/MatrixDevice.h"
#include "sim/SimLog.h"
#include "sim/SimServer.h"
#include "support/Fakes.h"
#include "support/Frames.h"

namespace tessaroute::testing {

// The main window's page area: only which page is shown.
class E2eHost : public PageHost {
  public:
    void showOnly(PageId id) override { shown = id; }
    PageId shown = PageId::General;
};

class E2eRig {
  public:
    static constexpr quint16 kMatrixPort = 8000;
    static constexpr int kWaitMs = 3000;

    E2eRig() {
        // Run by hand, outside ctest, a search must still never leave loopback.
        if (!broadcastTarget().isLoopback()) qputenv("TESSAROUTE_BROADCAST", "127.255.255.255");
        EXPECT_TRUE(portDir.isValid());
        qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(portDir.path()));
        EXPECT_TRUE(simLog.open(portDir.filePath(QStringLiteral("sim.log"))));
        sim->setLog(&simLog);
        logic.attach(pages, host);  // creates the "General" page, which probes the (empty) port directory
    }
    ~E2eRig() {
        logic.detach();
        qunsetenv("TESSAROUTE_PORT_DIR");
    }
    E2eRig(const E2eRig&) = delete;
    E2eRig& operator=(const E2eRig&) = delete;

    GeneralPage& general() { return pages.get<GeneralPage>(PageId::General); }
    MatrixPage& matrix() { return pages.get<MatrixPage>(PageId::Matrix); }
    EdidPage& edid() { return pages.get<EdidPage>(PageId::Edid); }
    QString com3() const { return portDir.filePath(QStringLiteral("COM3")); }

    // Every frame the simulated matrix has received so far, in order.
    std::vector<std::string> simReceived() const {
        QFile file(portDir.filePath(QStringLiteral("sim.log")));
        std::vector<std::string> out;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
        while (!file.atEnd()) {
            const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
            if (parts.size() < 3 || parts[0] != "rx" || parts[1] == "udp") continue;
            out.push_back(parts.mid(2).join(' ').toStdString());
        }
        return out;
    }
    // How often the matrix received `frame`.
    int simReceivedCount(const std::string& frame) const {
        int n = 0;
        for (const auto& f : simReceived()) n += f == frame;
        return n;
    }
    // The frames the matrix received whose bytes 2 and 3 are `group` and `command`.
    std::vector<std::string> simReceivedOf(std::uint8_t group, std::uint8_t command) const {
        const std::string prefix = "A5 5B " + toHex(Bytes{group, command});
        std::vector<std::string> out;
        for (const auto& f : simReceived())
            if (f.rfind(prefix, 0) == 0) out.push_back(f);
        return out;
    }

    // Frames and raw blocks the pages have sent so far, on either link.
    int framesSent() {
        std::uint64_t sends = 0;
        for (PageId id : kPageIds)
            if (Page* page = pages.created(id)) sends += page->link().sends();
        return static_cast<int>(sends);
    }
    // Until the simulated matrix has handled `frames` frames in all.
    bool waitForSimFrames(int frames) {
        return testing::waitFor([&] { return sim->framesHandled() >= frames; }, kWaitMs);
    }
    // Until the matrix has handled every frame the pages sent: whatever it answers is on its way and
    // nothing the pages sent is still in flight. Shows that nothing happened without waiting a time.
    void waitForSimToCatchUp() {
        const int sent = framesSent();
        ASSERT_TRUE(waitForSimFrames(sent)) << sim->framesHandled() << " of " << sent << " frames handled";
    }

    // The page's received trace holds this reply: it has been through the page's decoding.
    static bool pageReceived(Page& page, const CommandFrame& reply) {
        return page.link().trace().received().find(hexOf(reply)) != std::string::npos;
    }

    // The port directory gets COM3 from the simulator; the probe lists it on its next round.
    void connectSerial() {
        ASSERT_TRUE(sim->addSerial(com3())) << sim->errorString().toStdString();
        clock.advance(GeneralPage::kPortProbeMs);
        ASSERT_EQ(general().portEntries().size(), 1u);
        ASSERT_EQ(general().portEntries()[0].name, "COM3");
        general().selectPort(0);
        general().comConnectClicked();
        ASSERT_TRUE(state.comOpen);
        waitForSwitchReads();
    }

    // The simulator listens on this process's loopback address, typed into "Matrix  IP".
    void listenTcp() {
        ASSERT_TRUE(sim->listenTcp(QHostAddress(address), kMatrixPort)) << sim->errorString().toStdString();
    }
    void connectTcp() {
        general().selectTcpMode();
        general().enterMatrixAddress(address.toStdString());
        ASSERT_EQ(state.matrixAddress, address.toStdString());
        confirmTcp();
    }
    // "Connect": confirmed as soon as the socket connects on the real loop.
    void confirmTcp() {
        general().tcpConnectClicked();
        EXPECT_EQ(general().tcpButtonText(), "Connect");  // not yet confirmed
        ASSERT_TRUE(testing::waitFor([&] { return state.linkUp; }, kWaitMs));
        EXPECT_TRUE(state.socketConnected);
        waitForSwitchReads();
    }

    // The link opened on the "General" page as the user opens it.
    void connectOver(LinkMode mode) {
        if (mode == LinkMode::Serial) {
            connectSerial();
            return;
        }
        listenTcp();
        if (!::testing::Test::HasFatalFailure()) connectTcp();
    }

    // The IR read, then the beep read, answered and decoded.
    void waitForSwitchReads() {
        const auto& s = device.state();
        const auto value = static_cast<std::uint8_t>(s.beepOn ? 0x00 : 0xFF);
        const CommandFrame beepReply = CommandFrame::build({0x01, 0x0B, 0x00, 0x00, value});
        ASSERT_TRUE(testing::waitFor([&] { return pageReceived(general(), beepReply); }, kWaitMs));
    }

    // A click on the "Matrix" label, the socket handed over (TCP), the take-over 150 ms later and
    // the refresh of the eight routes.
    void openMatrixPage() {
        logic.onPageLabelClicked(PageId::Matrix);
        ASSERT_EQ(host.shown, PageId::Matrix);
        if (state.tcp()) {
            ASSERT_TRUE(testing::waitFor([&] { return state.socketConnected; }, kWaitMs));
        }
        clock.advance(MainWindowLogic::kTakeOverDelayMs);
        ASSERT_TRUE(matrix().routeBusy());
        ASSERT_TRUE(testing::waitFor([&] { return !matrix().routeBusy(); }, kWaitMs));
    }

    // A click on the "EDID" label, the socket handed over (TCP), page entry 150 ms later and the
    // status chain over the eight inputs.
    void openEdidPage() {
        logic.onPageLabelClicked(PageId::Edid);
        ASSERT_EQ(host.shown, PageId::Edid);
        if (state.tcp()) {
            ASSERT_TRUE(testing::waitFor([&] { return state.socketConnected; }, kWaitMs));
        }
        clock.advance(MainWindowLogic::kTakeOverDelayMs);
        const CommandFrame last = CommandFrame::build({0x01, 0x0C, 0x08, 0x00, device.edid().statusCode(8)});
        ASSERT_TRUE(testing::waitFor([&] { return pageReceived(edid(), last); }, kWaitMs));
    }

    std::array<int, 8> checkedInputs() {
        std::array<int, 8> out{};
        for (int k = 1; k <= 8; ++k) out[k - 1] = matrix().output(k).checkedInput;
        return out;
    }
    std::array<int, 8> simRoutes() const {
        std::array<int, 8> out{};
        for (int k = 0; k < 8; ++k) out[k] = device.state().routes[k];
        return out;
    }

    QTemporaryDir portDir;
    const QString address = loopbackOfThisProcess();
    sim::SimLog simLog;
    sim::MatrixDevice device;
    std::unique_ptr<sim::SimServer> sim = std::make_unique<sim::SimServer>(device);

    VirtualClock clock;
    LinkState state;
    Popups popups;
    QtTcpLink tcp;
    MainWindowLogic logic{state, popups, clock};
    int serialFailures = 0;
    // A failure posted just before the rig goes away must not reach it afterwards.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    QtSerialPortFactory serialPorts{[this, token = std::weak_ptr<int>(alive)] {
        if (token.expired()) return;
        ++serialFailures;
        logic.notify(Notification::Configure, MainWindowLogic::kSerialFailure);
    }};
    PortDirectory probe;
    QtDiscoverySocket discovery;
    FakeFiles files;
    FakeSettings settings;
    AppContext context{state, tcp, popups, logic, clock, serialPorts, probe, discovery, files, settings};
    E2eHost host;
    // The program's pages, on the rig's adapters.
    PageSet pages{context, programPages(logic)};
};

}  // namespace tessaroute::testing
