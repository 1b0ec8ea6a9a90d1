// How the "General" page drives its status chain: the operator's "Status", the device read after
// "Connect", the serial device-type report, and how each ends. The chain's state is StatusChain's;
// the popups, notices and the link are the page's.
#include "general/GeneralPage.h"

#include "link/Protocol.h"

namespace tessaroute {

using namespace protocol;
using namespace notice;

// ---- Device status ------------------------------------------------------------------------

void GeneralPage::sendStep(int index) {
    chain_.steps().start(index);
}

void GeneralPage::startBusy() {
    // A chain the matrix started (a device-type report) gives way to the one asked for now.
    chain_.steps().stopAll();
    timers().stop(kSerialQueryTimer);
    timers().stop(kReconnectQueryTimer);
    chain_.setPhase(StatusChain::Phase::Running);
    // Opened a step later, with the query mark.
    animation_.start(kGettingStatusWord, kGettingStatus, false);
}

void GeneralPage::startConnectRead() {
    // A "Status" still running on the link closed before ends here: its steps are not the read's.
    abandonStatus("link closed");
    chain_.setPhase(StatusChain::Phase::DeviceRead);
    // Over TCP too: each reply is taken only while its step waits.
    ignoreStatusReplies_ = false;
    sendStep(1);
}

void GeneralPage::endConnectRead(OutcomeKind kind, std::string detail) {
    if (!chain_.reading()) return;
    const bool statusAsked = chain_.phase() == StatusChain::Phase::DeviceReadThenStatus;
    chain_.setPhase(StatusChain::Phase::Idle);
    chain_.steps().stopAll();
    publish({.operation = Operation::DeviceRead, .kind = kind, .detail = detail});
    const bool linkStays = kind == OutcomeKind::Done || kind == OutcomeKind::TimedOut;
    // The switch reads that "Connect" always made follow, on a link that is still there.
    if (linkStays) switches_.readBoth();
    if (!statusAsked) return;
    if (linkStays)
        statusClicked();
    else
        publish({.operation = Operation::Status, .kind = kind, .detail = std::move(detail)});
}

void GeneralPage::endStatus(OutcomeKind kind, std::string detail) {
    if (!chain_.operationRunning()) return;
    chain_.setPhase(StatusChain::Phase::Idle);
    publish({.operation = Operation::Status, .kind = kind, .detail = std::move(detail)});
}

void GeneralPage::abandonStatus(const std::string& why) {
    if (!chain_.operationRunning()) return;
    chain_.steps().stopAll();
    timers().stop(kSerialQueryTimer);
    timers().stop(kReconnectQueryTimer);
    reconnectCheck_.cancel();
    animation_.stop();
    if (queryMark_) {
        queryMark_ = false;
        tellPageBusy(false);
    }
    endStatus(OutcomeKind::LinkLost, why);
}

void GeneralPage::statusClicked() {
    chain_.clearTexts();
    // Its steps would take the answers the read waits for.
    if (chain_.reading()) {
        chain_.setPhase(StatusChain::Phase::DeviceReadThenStatus);
        notifyChanged();
        return;
    }
    if (state().tcp()) {
        ignoreStatusReplies_ = false;
        if (!state().socketConnected) {
            ignoreStatusReplies_ = true;
            chain_.setPhase(StatusChain::Phase::Reconnecting);
            state().matrixAddress = matrixIpText_;
            link().connectTcp(this);
            reconnectCheck_.start([this](bool connected) { onReconnectCheck(connected); });
            notifyChanged();
            return;
        }
        if (chain_.phase() == StatusChain::Phase::Reconnecting) {
            publish({.operation = Operation::Status, .kind = OutcomeKind::NotSent, .detail = "busy"});
            notifyChanged();
            return;
        }
        startBusy();
        sendStep(1);
    } else {
        if (!state().comOpen || justSwitched_) {
            if (justSwitched_) comConnectedMark_ = false;
            // Open the port the list shows, as the COM "Connect" button does.
            state().comPortNumber = ports_.choose();
            if (openCom()) switches_.readBoth();
            justSwitched_ = false;
            if (!state().comOpen) {
                publish(
                    {.operation = Operation::Status, .kind = OutcomeKind::NotSent, .detail = kLinkNotOpen});
                notifyChanged();
                return;
            }
        }
        startBusy();
        timers().start(kSerialQueryTimer, kSerialQueryMs);
    }
    queryMark_ = true;
    popups().busy.open();
    notifyChanged();
}

void GeneralPage::clearClicked() {
    chain_.clearLines();
    notifyChanged();
}

void GeneralPage::onReconnectCheck(bool connected) {
    chain_.setPhase(StatusChain::Phase::Running);
    if (!connected || !state().socketConnected) {
        dropTcpLink();
        showNotice(kConnectFailed, 1000);
        endStatus(OutcomeKind::NotSent, kLinkNotOpen);
        return;
    }
    linkEvent("link opened: " + state().matrixAddress);
    showTcpLink(true);
    startBusy();
    switches_.readBoth();
    timers().start(kReconnectQueryTimer, kReconnectQueryMs);
    ignoreStatusReplies_ = false;
    queryMark_ = true;
    popups().busy.open();
}

void GeneralPage::onReconnectQuery() {
    timers().stop(kReconnectQueryTimer);
    if (!state().socketConnected) {
        // The connection went away before the first query: nothing would ever close the popup.
        animation_.stop();
        queryMark_ = false;
        showNotice(linkLostText(state()), 1000);
        endStatus(OutcomeKind::LinkLost);
        return;
    }
    sendStep(1);
}

void GeneralPage::onStepReply(int index, const CommandFrame& frame) {
    chain_.show(index, frame);
    if (chain_.reading() && index == StatusChain::kVersionStep) {
        endConnectRead(OutcomeKind::Done, chain_.summary());
        return;
    }
    if (index == StatusChain::kQueryMarkStep) queryMark_ = false;
    if (index < kLastStep)
        sendStep(index + 1);
    else
        endQuery();
}

void GeneralPage::endQuery() {
    tellPageBusy(queryMark_);
    if (popups().notice.showingPleaseWait()) popups().notice.close();
    // Closed in both cases: a busy popup left open here would block the window for good.
    animation_.stop();
    endStatus(OutcomeKind::Done, chain_.summary());
}

void GeneralPage::onStepTimeOut(int index) {
    // No notice: the operator asked for the link, not for this read.
    if (chain_.reading()) {
        endConnectRead(OutcomeKind::TimedOut, StatusChain::stepName(index));
        return;
    }
    animation_.stop();
    timers().start(kNoticeTimer, 1000);
    endStatus(OutcomeKind::TimedOut, StatusChain::stepName(index));
    const bool portStep = index >= kFirstPortStep;
    if (portStep && popups().notice.showingPleaseWait()) {
        queryMark_ = false;
        tellPageBusy(false);
        popups().notice.close();
        return;
    }
    showNotice(kTimeOut, 1000);
    if (portStep) {
        queryMark_ = false;
        tellPageBusy(false);
    }
}

}  // namespace tessaroute
