#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discovery/MatrixSearch.h"
#include "general/GeneralControl.h"
#include "link/DiscoverySocket.h"
#include "link/SerialPort.h"
#include "link/Timers.h"
#include "page/GuardedExchange.h"
#include "page/Page.h"

namespace tessaroute {

// The "General" page: choosing and opening the link, the port-state query, the beep and IR
// switches and the matrix search. Widgets render its state and call its click methods.
class GeneralPage : public PageBase, public GeneralControl {
  public:
    // Timer ids of this page's window.
    static constexpr int kNoticeTimer = 55;
    static constexpr int kPortProbeTimer = 66;
    // The connect waits of "Connect" and of "Status" when not connected.
    static constexpr int kTcpConfirmTimer = 47;
    static constexpr int kReconnectCheckTimer = 45;
    static constexpr int kReconnectQueryTimer = 46;
    static constexpr int kSerialQueryTimer = 91;
    static constexpr int kDotTimer = 60;

    static constexpr int kPortProbeMs = 500;
    static constexpr int kConnectWaitMs = ConnectWait::kLimitMs;
    static constexpr int kReconnectQueryMs = 200;
    static constexpr int kSerialQueryMs = 200;
    static constexpr int kDotMs = 500;
    static constexpr int kStepMs = 5000;

    static constexpr int kLineCount = 16;  // IN1..IN8, then OUTA..OUTH
    static constexpr int kFirstPortStep = 4;
    static constexpr int kLastStep = 19;

    static constexpr const char* kNotKnown = "Not Known";
    static constexpr const char* kConnectText = "Connect";
    static constexpr const char* kDisconnectText = "Disconnect";
    static constexpr const char* kGettingStatus = "Getting status . . .";

    enum class LinkIcon { Closed, Open };  // the red and the green disc

    struct PortEntry {
        std::string name;  // "COM3"
        int number = 0;
        std::string devicePath;
        std::string description;
        bool operator==(const PortEntry&) const = default;
    };

    struct PortLine {
        std::string name;  // "IN1" .. "OUTH"
        std::string text;
        bool connected = false;
    };

    // Which controls can be used, per control of the connection frames.
    struct Enables {
        bool comGroup = true;
        bool portLabel = true;
        bool portList = true;
        bool comButton = true;
        bool tcpGroup = false;
        bool matrixIpLabel = false;
        bool matrixIpList = false;
        bool searchButton = false;
        bool configButton = false;
        bool tcpButton = false;
    };

    GeneralPage(PageServices services, SerialPort& serial, Timers& timers, PortProbe& probe,
                DiscoverySocket& discovery);

    // Called after every change of the state below.
    void setChangeCallback(std::function<void()> callback) { changed_ = std::move(callback); }

    // Page and GeneralControl.
    void onPageLabelClicked(PageId target) override;
    void takeOver() override;
    void closeCom() override;
    void search() override;

    // Clicks and selections.
    void selectComMode();
    void selectTcpMode();
    void selectPort(int index);
    void comConnectClicked();
    void selectMatrixIp(int index);
    // An address typed into the "Matrix  IP" list; refused with a notice unless dotted IPv4.
    void enterMatrixAddress(const std::string& text);
    void tcpConnectClicked();
    void statusClicked();
    void clearClicked();
    void beepClicked();
    void irClicked();

    // Link events.
    void onSerialByte(std::uint8_t byte, int portNumber) override;
    void onSocketEvent(SocketEvent event, int error) override;
    void onTimer(int id) override;

    // State the widget renders.
    bool comModeChecked() const { return !state().tcp(); }
    bool tcpModeChecked() const { return state().tcp(); }
    const Enables& enables() const { return enables_; }
    const std::vector<PortEntry>& portEntries() const { return ports_; }
    int portSelection() const { return portSelection_; }
    const std::string& comButtonText() const { return comButtonText_; }
    LinkIcon comIcon() const { return comIcon_; }
    int comPortNumber() const { return portNumber_; }
    const std::vector<std::string>& matrixIpEntries() const { return matrixIps_; }
    int matrixIpSelection() const { return matrixIpSelection_; }
    // The list's text: the selected entry or the typed address.
    const std::string& matrixIpText() const { return matrixIpText_; }
    const std::string& tcpButtonText() const { return tcpButtonText_; }
    LinkIcon tcpIcon() const { return tcpIcon_; }
    const std::array<PortLine, kLineCount>& portLines() const { return lines_; }
    const std::string& deviceText() const { return deviceText_; }
    const std::string& versionText() const { return versionText_; }
    bool beepChecked() const { return beepChecked_; }
    bool irChecked() const { return irChecked_; }
    const std::string& selectedMac() const { return search_.selectedMac(); }
    const MatrixSearch& matrixSearch() const { return search_; }

  private:
    enum class Path { Serial, Tcp };

    void notifyChanged();
    void probePorts();
    void applyModeEnables();
    int portNumberFromList() const;
    void openCom();
    void closeComLink();
    void dropTcpLink();
    void showTcpLink(bool open);
    void sendQuery(std::uint8_t command, std::uint8_t parameter);
    void sendSwitchStateQuery() { sendQuery(0x0A, 0x00); }
    void sendStep(int index);
    void startBusy();
    void endQuery();
    void handleFrame(const CommandFrame& frame, Path path);
    bool handleSwitchReply(const CommandFrame& frame, Path path);
    void onStepReply(int index, const CommandFrame& frame);
    void onStepTimeOut(int index);
    void onTcpConfirm(bool connected);
    void onReconnectCheck(bool connected);
    void onReconnectQuery();
    void onDotTick();
    void onDiscoveryReadable();
    void sendSet(std::uint8_t group, bool currentlyChecked);
    bool linkOpenOrNotice();

    PortProbe& probe_;
    MatrixSearch search_;
    // Steps 1 to 19 of the status query, step n on timers 2n - 1 and 2n.
    GuardedExchange status_;
    ConnectWait tcpConfirm_;
    ConnectWait reconnectCheck_;
    std::function<void()> changed_;

    // Connection control.
    Enables enables_;
    std::vector<PortEntry> ports_;
    int portSelection_ = -1;
    int portNumber_ = 0;
    bool comConnectedMark_ = false;
    std::string comButtonText_ = kConnectText;
    LinkIcon comIcon_ = LinkIcon::Closed;
    std::vector<std::string> matrixIps_;
    int matrixIpSelection_ = -1;
    std::string matrixIpText_;
    std::string tcpButtonText_ = kConnectText;
    LinkIcon tcpIcon_ = LinkIcon::Closed;

    // Device status.
    std::array<PortLine, kLineCount> lines_;
    std::string deviceType_;
    std::string deviceText_ = kNotKnown;
    std::string versionText_ = kNotKnown;
    bool queryMark_ = false;
    bool pendingReconnect_ = false;
    bool justSwitched_ = false;
    bool ignoreStatusReplies_ = true;

    // Beep and IR.
    bool beepChecked_ = false;
    bool irChecked_ = false;
};

}  // namespace tessaroute
