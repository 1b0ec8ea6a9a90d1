#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/MatrixSearch.h"
#include "general/ComPortList.h"
#include "general/FoundMatrices.h"
#include "general/GeneralControl.h"
#include "general/StatusChain.h"
#include "general/SwitchSettings.h"
#include "link/DiscoverySocket.h"
#include "link/SerialPort.h"
#include "link/Timers.h"
#include "names/PortSignal.h"
#include "page/GuardedExchange.h"
#include "page/Page.h"
#include "page/ProgressAnimation.h"

namespace tessaroute {

// The "General" page: choosing and opening the link, the port-state query, the beep and IR
// switches and the matrix search. Each job but the connection is a part owning its state
// (ComPortList, FoundMatrices, StatusChain, SwitchSettings); the page wires them to the link, the
// popups and the outcomes. Widgets render its state and call its click methods.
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
    static constexpr int kDotTimer = ProgressAnimation::kTimer;
    // An operator's search that nobody answered; outside the exchange timers, as the search is.
    static constexpr int kSearchWaitTimer = 92;

    static constexpr int kPortProbeMs = 500;
    static constexpr int kConnectWaitMs = ConnectWait::kLimitMs;
    static constexpr int kReconnectQueryMs = 200;
    static constexpr int kSerialQueryMs = 200;
    static constexpr int kStepMs = StatusChain::kStepMs;
    static constexpr int kSearchWaitMs = 3000;
    // How long the main window's follow-up search waits for a matrix (its own limit).
    static constexpr int kFollowUpSearchMs = 5000;

    static constexpr int kLineCount = StatusChain::kLineCount;
    static constexpr int kFirstPortStep = StatusChain::kFirstPortStep;
    static constexpr int kLastStep = StatusChain::kLastStep;

    static constexpr const char* kNotKnown = StatusChain::kNotKnown;
    static constexpr const char* kConnectText = "Connect";
    static constexpr const char* kDisconnectText = "Disconnect";
    static constexpr const char* kGettingStatus = "Getting status . . .";
    static constexpr const char* kGettingStatusWord = "Getting status";
    // The link mode as the settings keep it.
    static constexpr const char* kComModeSetting = "COM";
    static constexpr const char* kTcpModeSetting = "TCP";
    static constexpr const char* kNoMatrixFound = FoundMatrices::kNoMatrixFound;
    // Between a found matrix's address and its MAC in the list; the address parser stops there.
    static constexpr const char* kMacSeparator = FoundMatrices::kMacSeparator;

    enum class LinkIcon { Closed, Open };  // the red and the green disc

    using PortEntry = ComPortList::Entry;

    using PortLine = StatusChain::PortLine;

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
    // A lost TCP link shows as closed here whichever mode is selected.
    void linkLost(LinkLoss loss) override;
    void closeCom() override;
    void search() override;
    // "Search" pressed: the search, and a notice when no matrix has answered within 3 s.
    void searchClicked();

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
    const std::vector<PortEntry>& portEntries() const { return ports_.entries(); }
    int portSelection() const { return ports_.selection(); }
    const std::string& comButtonText() const { return comButtonText_; }
    LinkIcon comIcon() const { return comIcon_; }
    int comPortNumber() const { return ports_.number(); }
    const std::vector<std::string>& matrixIpEntries() const { return found_.addresses(); }
    // What the list shows for each entry: "127.0.0.2  MAC 02:00:00:00:00:01".
    std::vector<std::string> matrixIpEntryTexts() const { return found_.entryTexts(); }
    int matrixIpSelection() const { return matrixIpSelection_; }
    // The address in use: the selected entry or the typed address.
    const std::string& matrixIpText() const { return matrixIpText_; }
    // What the list's field shows: a refused typed address stays there for correction.
    const std::string& matrixIpFieldText() const {
        return refusedAddress_ ? *refusedAddress_ : matrixIpText_;
    }
    const std::string& tcpButtonText() const { return tcpButtonText_; }
    LinkIcon tcpIcon() const { return tcpIcon_; }
    const std::array<PortLine, kLineCount>& portLines() const { return chain_.lines(); }
    // Input or output `port` (1..8) as its line last read it; unknown when not read or stale.
    PortSignal portSignal(bool input, int port) const { return chain_.portSignal(input, port); }
    const std::string& deviceText() const { return chain_.deviceText(); }
    const std::string& versionText() const { return chain_.versionText(); }
    bool deviceStale() const { return chain_.deviceStale(); }
    bool versionStale() const { return chain_.versionStale(); }
    // The last setting the matrix reported or confirmed; meaningless while not known.
    bool beepChecked() const { return switches_.checked(SwitchSettings::Box::Beep); }
    bool irChecked() const { return switches_.checked(SwitchSettings::Box::Ir); }
    // False from a lost link until the matrix reports the setting again.
    bool beepKnown() const { return switches_.known(SwitchSettings::Box::Beep); }
    bool irKnown() const { return switches_.known(SwitchSettings::Box::Ir); }
    const std::string& selectedMac() const { return found_.search().selectedMac(); }
    const MatrixSearch& matrixSearch() const { return found_.search(); }

  protected:
    void onLinkLost(LinkLoss loss) override;
    bool exchangeInFlight() const override;

  private:
    void notifyChanged();
    void restoreSettings();
    void applyModeEnables();
    // False when the port does not open (the notice and the outcome are given).
    bool openCom();
    void closeComLink();
    void dropTcpLink();
    void showTcpLink(bool open);
    void sendStep(int index);
    void startBusy();
    // "Connect" opened the link: the device line and the version are read, then the switches.
    void startConnectRead();
    // The read ends with its outcome; a "Status" pressed meanwhile goes next, or ends with it.
    void endConnectRead(OutcomeKind kind, std::string detail = {});
    void endQuery();
    // The status operation ends: its one outcome.
    void endStatus(OutcomeKind kind, std::string detail = {});
    // The chain stops where it is, without a notice (the page is left, the link was replaced).
    void abandonStatus(const std::string& why);
    void endSearch();
    void handleFrame(const CommandFrame& frame, LinkMode via);
    void onStepReply(int index, const CommandFrame& frame);
    void onStepTimeOut(int index);
    void onTcpConfirm(bool connected);
    void onReconnectCheck(bool connected);
    void onReconnectQuery();
    void onDiscoveryReadable();
    void switchClicked(SwitchSettings::Box box);

    // The page's parts, each owning its state.
    ComPortList ports_;
    FoundMatrices found_;
    StatusChain chain_;
    SwitchSettings switches_;
    ProgressAnimation animation_;
    ConnectWait tcpConfirm_;
    ConnectWait reconnectCheck_;
    std::function<void()> changed_;

    // Connection control.
    Enables enables_;
    bool comConnectedMark_ = false;
    std::string comButtonText_ = kConnectText;
    LinkIcon comIcon_ = LinkIcon::Closed;
    int matrixIpSelection_ = -1;
    std::string matrixIpText_;
    std::optional<std::string> refusedAddress_;
    std::string tcpButtonText_ = kConnectText;
    LinkIcon tcpIcon_ = LinkIcon::Closed;

    // Device status.
    bool queryMark_ = false;
    bool justSwitched_ = false;
    bool ignoreStatusReplies_ = true;
};

}  // namespace tessaroute
