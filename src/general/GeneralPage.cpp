#include "general/GeneralPage.h"

#include <algorithm>
#include <iterator>

#include "discovery/Ipv4Text.h"
#include "link/CommandFrame.h"
#include "link/Protocol.h"

namespace tessaroute {

namespace {

using namespace protocol;
using namespace notice;

}  // namespace

GeneralPage::GeneralPage(PageServices services, SerialPort& serial, Timers& timers, PortProbe& probe,
                         DiscoverySocket& discovery)
    // Timer 91 holds the first query of a serial status: a standby report ends it with the rest.
    : PageBase(PageId::General, services, serial, timers, kNoticeTimer,
               {kPageTimers, {kSerialQueryTimer, kSerialQueryTimer}}),
      ports_(probe),
      found_(discovery),
      chain_(timers, {.send = [this](int index, int) { link().send(StatusChain::query(index)); },
                      .timedOut = [this](int index) { onStepTimeOut(index); }}),
      switches_(timers, {.send = [this](const CommandFrame& f) { link().send(f); },
                         .publish =
                             [this](Operation operation, OutcomeKind kind, std::string detail) {
                                 publish({.operation = operation, .kind = kind, .detail = std::move(detail)});
                             },
                         .unexpected = [this](const CommandFrame& f) { unexpected(f); }}),
      animation_(services.popups.busy, timers),
      tcpConfirm_(timers, kTcpConfirmTimer),
      reconnectCheck_(timers, kReconnectCheckTimer) {
    applyModeEnables();
    ports_.probe();
    this->timers().start(kPortProbeTimer, kPortProbeMs);
    restoreSettings();
}

void GeneralPage::notifyChanged() {
    if (changed_) changed_();
}

// ---- Connection control -------------------------------------------------------------------

// The operator's last choices, made again as the operator made them; nothing connects. What no
// longer fits (an unknown mode, a COM entry that is gone, an address that is not dotted IPv4) is
// left out without a word.
void GeneralPage::restoreSettings() {
    if (settings().value(stored::kLinkMode) == kTcpModeSetting) selectTcpMode();
    if (const auto entry = settings().value(stored::kComEntry))
        if (const auto index = ports_.indexOf(*entry)) selectPort(*index);
    const auto address = settings().value(stored::kMatrixAddress);
    if (address && isDottedIpv4(*address)) enterMatrixAddress(*address);
}

void GeneralPage::applyModeEnables() {
    const bool com = !state().tcp();
    enables_.comGroup = enables_.portLabel = enables_.comButton = com;
    enables_.portList = com && !state().comOpen;
    enables_.tcpGroup = enables_.matrixIpLabel = enables_.matrixIpList = !com;
    enables_.searchButton = enables_.configButton = enables_.tcpButton = !com;
}

void GeneralPage::selectComMode() {
    if (!state().comOpen) timers().start(kPortProbeTimer, kPortProbeMs);
    state().mode = LinkMode::Serial;
    settings().setValue(stored::kLinkMode, kComModeSetting);
    applyModeEnables();
    notifyChanged();
}

void GeneralPage::selectTcpMode() {
    // An open COM link and the probing are left as they are.
    state().mode = LinkMode::Tcp;
    settings().setValue(stored::kLinkMode, kTcpModeSetting);
    applyModeEnables();
    notifyChanged();
}

void GeneralPage::selectPort(int index) {
    if (ports_.select(index))
        settings().setValue(stored::kComEntry, ports_.entries()[static_cast<std::size_t>(index)].name);
    notifyChanged();
}

void GeneralPage::comConnectClicked() {
    state().comPortNumber = ports_.choose();
    if (comConnectedMark_) {
        closeComLink();
        linkEvent("link closed by the operator: COM" + std::to_string(ports_.number()));
    } else if (openCom()) {
        startConnectRead();
    }
    notifyChanged();
}

bool GeneralPage::openCom() {
    const std::string port = "COM" + std::to_string(ports_.number());
    if (!link().serial().open(ports_.number(), PageLink::lineSettings())) {
        showNotice(kOpenComFailed);
        publish({.operation = Operation::Connect, .kind = OutcomeKind::NotSent, .detail = port});
        return false;
    }
    publish({.operation = Operation::Connect, .kind = OutcomeKind::Done, .detail = port});
    linkEvent("link opened: " + port);
    timers().stop(kPortProbeTimer);
    enables_.portList = false;
    comButtonText_ = kDisconnectText;
    comIcon_ = LinkIcon::Open;
    comConnectedMark_ = true;
    state().comOpen = true;
    return true;
}

void GeneralPage::closeComLink() {
    if (!state().tcp()) {
        endConnectRead(OutcomeKind::LinkLost, "link closed");
        switches_.endWaits(OutcomeKind::LinkLost, "link closed");
    }
    state().comOpen = false;
    comConnectedMark_ = false;
    comButtonText_ = kConnectText;
    comIcon_ = LinkIcon::Closed;
    link().releaseSerial();
    timers().start(kPortProbeTimer, kPortProbeMs);
    enables_.portList = true;
}

void GeneralPage::closeCom() {
    closeComLink();
    notifyChanged();
}

void GeneralPage::showTcpLink(bool open) {
    tcpButtonText_ = open ? kDisconnectText : kConnectText;
    tcpIcon_ = open ? LinkIcon::Open : LinkIcon::Closed;
    state().linkUp = open;
}

void GeneralPage::dropTcpLink() {
    // A connect still awaited is over too.
    tcpConfirm_.cancel();
    reconnectCheck_.cancel();
    if (chain_.phase() == StatusChain::Phase::Reconnecting) chain_.setPhase(StatusChain::Phase::Running);
    if (state().tcp()) {
        endConnectRead(OutcomeKind::LinkLost, "link closed");
        switches_.endWaits(OutcomeKind::LinkLost, "link closed");
    }
    link().disconnectTcp();
    showTcpLink(false);
}

void GeneralPage::selectMatrixIp(int index) {
    const std::vector<std::string>& matrixIps = found_.addresses();
    if (index < 0 || static_cast<std::size_t>(index) >= matrixIps.size()) return;
    matrixIpSelection_ = index;
    matrixIpText_ = matrixIps[static_cast<std::size_t>(index)];
    refusedAddress_.reset();
    state().matrixAddress = matrixIpText_;
    settings().setValue(stored::kMatrixAddress, matrixIpText_);
    found_.search().select(index);
    dropTcpLink();
    notifyChanged();
}

void GeneralPage::enterMatrixAddress(const std::string& typed) {
    // A found entry's text carries its MAC after the address.
    const std::string address = typed.substr(0, typed.find(kMacSeparator));
    const auto first = address.find_first_not_of(' ');
    const std::string text = first == std::string::npos
                                 ? std::string()
                                 : address.substr(first, address.find_last_not_of(' ') - first + 1);
    if (text == matrixIpText_) {
        refusedAddress_.reset();
        notifyChanged();
        return;
    }
    if (!isDottedIpv4(text)) {
        // Left in the field for correction; the address in use stays as it was.
        refusedAddress_ = typed;
        showNotice(kInvalidAddress);
        notifyChanged();
        return;
    }
    refusedAddress_.reset();
    const std::vector<std::string>& matrixIps = found_.addresses();
    const auto entry = std::find(matrixIps.begin(), matrixIps.end(), text);
    if (entry != matrixIps.end()) {
        selectMatrixIp(static_cast<int>(std::distance(matrixIps.begin(), entry)));
        return;
    }
    // A typed matrix has no MAC known to the search.
    matrixIpSelection_ = -1;
    matrixIpText_ = text;
    state().matrixAddress = text;
    settings().setValue(stored::kMatrixAddress, text);
    found_.search().clearSelection();
    dropTcpLink();
    notifyChanged();
}

void GeneralPage::tcpConnectClicked() {
    if (state().socketConnected) {
        dropTcpLink();
        linkEvent("link closed by the operator: " + state().matrixAddress);
    } else {
        state().matrixAddress = matrixIpText_;
        // A matrix the search chose by itself is remembered once the operator connects to it.
        if (isDottedIpv4(matrixIpText_)) settings().setValue(stored::kMatrixAddress, matrixIpText_);
        link().connectTcp(this);
        ignoreStatusReplies_ = true;
        tcpConfirm_.start([this](bool connected) { onTcpConfirm(connected); });
    }
    notifyChanged();
}

void GeneralPage::onTcpConfirm(bool connected) {
    if (connected && state().socketConnected) {
        publish(
            {.operation = Operation::Connect, .kind = OutcomeKind::Done, .detail = state().matrixAddress});
        linkEvent("link opened: " + state().matrixAddress);
        showTcpLink(true);
        startConnectRead();
    } else {
        // Closed as well: a connection that completes later must not stay open under a closed look.
        dropTcpLink();
        showNotice(kConnectFailed, 1000);
        publish(
            {.operation = Operation::Connect, .kind = OutcomeKind::NotSent, .detail = state().matrixAddress});
    }
}

void GeneralPage::onPageLabelClicked(PageId target) {
    if (target != PageId::General) {
        // The link goes to the other page: nothing sent from here can be answered here any more.
        if (active()) {
            endConnectRead(OutcomeKind::LinkLost, "page left");
            abandonStatus("page left");
            switches_.endWaits(OutcomeKind::LinkLost, "page left");
        }
        return;
    }
    justSwitched_ = true;
    ignoreStatusReplies_ = true;
}

void GeneralPage::takeOver() {
    // Without the COM link the port list goes back to its polling.
    if (!state().tcp() && !state().comOpen) timers().start(kPortProbeTimer, kPortProbeMs);
    linkTakenOver();
    notifyChanged();
}

void GeneralPage::linkLost(LinkLoss loss) {
    PageBase::linkLost(loss);
    if (loss == LinkLoss::Tcp && (state().linkUp || tcpIcon_ == LinkIcon::Open)) dropTcpLink();
    notifyChanged();
}

bool GeneralPage::exchangeInFlight() const {
    if (queryMark_ || timers().isRunning(kSerialQueryTimer) || timers().isRunning(kReconnectQueryTimer))
        return true;
    return chain_.stepWaiting();
}

void GeneralPage::onLinkLost(LinkLoss) {
    queryMark_ = false;
    endConnectRead(OutcomeKind::LinkLost);
    if (chain_.operationRunning()) endStatus(OutcomeKind::LinkLost);
    switches_.endWaits(OutcomeKind::LinkLost, "link lost");
    // The matrix may change its settings meanwhile (front panel, another program): read anew.
    switches_.forget();
    chain_.markStale();
    // The exchange timers stopped with the chain; the port list keeps polling while COM is closed.
    if (!state().comOpen && !timers().isRunning(kPortProbeTimer))
        timers().start(kPortProbeTimer, kPortProbeMs);
}

// ---- Beep and IR --------------------------------------------------------------------------

void GeneralPage::switchClicked(SwitchSettings::Box box) {
    if (linkReadyOrNotice())
        switches_.clicked(box);
    else
        switches_.notSent(box);
    notifyChanged();
}

void GeneralPage::beepClicked() {
    switchClicked(SwitchSettings::Box::Beep);
}

void GeneralPage::irClicked() {
    switchClicked(SwitchSettings::Box::Ir);
}

// ---- Replies and timers -------------------------------------------------------------------

void GeneralPage::handleFrame(const CommandFrame& frame, LinkMode via) {
    if (frame.isStandbyNotice()) {
        enterStandby();
        endConnectRead(OutcomeKind::Standby);
        endStatus(OutcomeKind::Standby);
        switches_.endWaits(OutcomeKind::Standby, {});
        return;
    }
    if (switches_.handleReply(frame, via == LinkMode::Tcp)) return;
    const int index = StatusChain::stepOf(frame);
    if (index == 0) {
        unexpected(frame);
        return;
    }
    // A corrupted reply is no answer: the step's timers run on.
    if (via == LinkMode::Serial && !CommandFrame::passesChecksum(frame.view())) return;
    if (via == LinkMode::Tcp && ignoreStatusReplies_) {
        unexpected(frame);
        return;
    }
    if (chain_.steps().take(index)) {
        onStepReply(index, frame);
        return;
    }
    // On serial the matrix may report its type by itself: that starts a chain, unless one runs.
    if (via == LinkMode::Serial && index == 1 && chain_.phase() == StatusChain::Phase::Idle) {
        chain_.setPhase(StatusChain::Phase::Running);
        onStepReply(index, frame);
        return;
    }
    unexpected(frame);
}

void GeneralPage::onSerialByte(std::uint8_t byte, int portNumber) {
    // Nothing shown changes before a frame is whole: a flood of junk redraws nothing.
    if (auto gathered = link().gatherSerialByte(byte, portNumber)) {
        handleFrame(gathered->frame, LinkMode::Serial);
        notifyChanged();
    }
}

void GeneralPage::onSocketEvent(SocketEvent event, int error) {
    const bool read = link().handleSocketEvent(event, error);
    if (event == SocketEvent::Connect && !tcpConfirm_.onConnect(error)) reconnectCheck_.onConnect(error);
    bool handled = false;
    if (read) {
        // Read even while another page is active, so the socket drains; only the active page acts.
        for (const CommandFrame& frame : link().readTcpFrames()) {
            if (!active()) continue;
            handleFrame(frame, LinkMode::Tcp);
            link().trace().receivedLine(frame.view());
            handled = true;
        }
    }
    // A read that made no frame changes nothing shown.
    if (!read || handled) notifyChanged();
}

void GeneralPage::onTimer(int id) {
    if (!chain_.steps().onTimer(id) && !tcpConfirm_.onTimer(id) && !reconnectCheck_.onTimer(id)) {
        switch (id) {
            case kNoticeTimer:
                closeNotice();
                break;
            case kPortProbeTimer: {
                timers().stop(kPortProbeTimer);
                const bool changed = ports_.probe();
                timers().start(kPortProbeTimer, kPortProbeMs);
                // Twice a second while the link is closed: a pass that finds nothing new redraws nothing.
                if (!changed) return;
                break;
            }
            case kReconnectQueryTimer:
                onReconnectQuery();
                break;
            case kSerialQueryTimer:
                timers().stop(kSerialQueryTimer);
                sendStep(1);
                break;
            case kSearchWaitTimer:
                timers().stop(kSearchWaitTimer);
                endSearch();
                break;
            case kDotTimer:
                animation_.onTimer(id);
                break;
            default:
                break;
        }
    }
    notifyChanged();
}

// ---- Search -------------------------------------------------------------------------------

void GeneralPage::searchClicked() {
    search();
    if (!found_.waiting()) return;
    found_.wantNotice();
    timers().start(kSearchWaitTimer, kSearchWaitMs);
}

void GeneralPage::search() {
    // Whoever searches anew, an earlier wait is over.
    endSearch();
    timers().stop(kSearchWaitTimer);
    refusedAddress_.reset();
    matrixIpSelection_ = -1;
    matrixIpText_.clear();
    dropTcpLink();
    if (found_.start([this] { onDiscoveryReadable(); })) {
        timers().start(kSearchWaitTimer, kFollowUpSearchMs);
    } else {
        showNotice(kSearchFailed);
        publish({.operation = Operation::Search, .kind = OutcomeKind::NotSent, .detail = kSearchFailed});
    }
    notifyChanged();
}

void GeneralPage::endSearch() {
    const auto ending = found_.end();
    if (!ending) return;
    if (ending->notice) showNotice(kNoMatrixFound);
    publish({.operation = Operation::Search, .kind = ending->kind, .detail = ending->detail});
}

void GeneralPage::onDiscoveryReadable() {
    if (found_.read(link().trace())) {
        // The first matrix found becomes the chosen one unless the operator has chosen or typed
        // one since the search; later answers only add to the list, so a confirmed link and the
        // MAC a configuration targets never move to a matrix the operator did not choose.
        if (matrixIpSelection_ < 0 && matrixIpText_.empty()) {
            matrixIpSelection_ = 0;
            matrixIpText_ = found_.addresses().front();
            state().matrixAddress = matrixIpText_;
            found_.search().select(0);
        }
        notifyMainWindow(Notification::MatrixAnswered, kMatrixFound);
        // Only a matrix new to the list changes what is shown.
        notifyChanged();
    }
}

}  // namespace tessaroute
