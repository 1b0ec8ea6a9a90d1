#include "matrix/MatrixPage.h"

#include "link/Protocol.h"
#include "link/TcpReceiveBuffer.h"

namespace tessaroute {

using namespace matrix;

namespace {

using namespace protocol;
using namespace notice;

constexpr const char* kResendText = "Please wait . . .";
constexpr const char* kProgressTexts[] = {"Please wait .    ", "Please wait . .  ", "Please wait . . ."};

bool isPort(int n) {
    return n >= 1 && n <= kOutputs;
}

bool isRouteSetReply(const CommandFrame& f) {
    return f[2] == kRouteGroup && f[3] == kRouteSet && f[4] == 0x00;
}
bool isRouteQueryReply(const CommandFrame& f) {
    return f[2] == kRouteGroup && f[3] == kRouteQuery && isPort(f[4]);
}

}  // namespace

MatrixPage::MatrixPage(PageServices services, SerialPort& serial, Timers& timers)
    : PageBase(PageId::Matrix, services, serial, timers, kNoticeTimer), guards_(timers) {
    currentInput_.fill(1);
    sequenceIdle_.set();
    presetList_.fillRow(selectedRow_, presets_);
    restorePresets();
    presetList_.loadRow(selectedRow_, presets_);
    selectedRowName_ = presetList_.cell(selectedRow_, 0);
    // Opened quietly here, and only on a COM link the operator has open; the take-over step
    // reports a port that does not open.
    openPortIfComOpen();
}

CommandFrame MatrixPage::routeSet(int input, int output) {
    return CommandFrame::buildRoute(kRouteGroup, kRouteSet, static_cast<std::uint8_t>(input),
                                    static_cast<std::uint8_t>(output));
}

CommandFrame MatrixPage::routeQuery(int output) {
    return CommandFrame::buildRoute(kRouteGroup, kRouteQuery, static_cast<std::uint8_t>(output), 0x00);
}

const char* MatrixPage::selectOutputEntry(int index) {
    static constexpr const char* kEntries[kSelectOutputItems] = {
        "Output1", "Output2", "Output3", "Output4",    "Output5",
        "Output6", "Output7", "Output8", "All Output", "Port to Port"};
    return kEntries[index];
}

MatrixPage::Stage MatrixPage::routeStage(int k) const {
    if (guards_.isRunning(kRouteFinalTimeout(k))) return Stage::Resent;
    if (guards_.isRunning(kRouteFirstTimeout(k))) return Stage::Sent;
    return Stage::Idle;
}

MatrixPage::Stage MatrixPage::refreshStage(int k) const {
    if (guards_.isRunning(kRefreshFinalTimeout(k))) return Stage::Resent;
    if (guards_.isRunning(kRefreshFirstTimeout(k))) return Stage::Sent;
    return Stage::Idle;
}

// ---- Page ----

void MatrixPage::onPageLabelClicked(PageId) {
    ownsTcpLink_ = false;
}

void MatrixPage::takeOver() {
    startRefresh();
    changed();
}

void MatrixPage::onSocketEvent(SocketEvent event, int error) {
    // The socket the page switch opened for this page is the page's once it connects: a click
    // before the take-over step has its confirmation read.
    if (event == SocketEvent::Connect && error == 0) ownsTcpLink_ = true;
    if (link().handleSocketEvent(event, error)) readTcp();
    settle();
    changed();
}

void MatrixPage::onSerialByte(std::uint8_t byte, int portNumber) {
    if (auto gathered = link().gatherSerialByte(byte, portNumber)) decode(gathered->frame, Via::Serial);
    settle();
    changed();
}

void MatrixPage::onTimer(int id) {
    const auto role = timerRole(id);
    if (!role) return;
    const int k = role->output;
    const bool first = role->guard == Guard::FirstTimeout;
    switch (role->exchange) {
        case Exchange::Route:
            first ? routeFirstTimeout(k) : routeFinalTimeout(k);
            break;
        case Exchange::Refresh:
            first ? refreshFirstTimeout(k) : refreshFinalTimeout(k);
            break;
        case Exchange::Notice:
            closeNotice();
            break;
        case Exchange::Progress:
            animateProgress();
            break;
    }
    settle();
    changed();
}

// ---- Receiving ----

void MatrixPage::readTcp() {
    const Bytes bytes = link().tcp().read(TcpLink::kReadSize);
    if (!ownsTcpLink_) return;
    TcpReceiveBuffer& buffer = link().tcpBuffer();
    TracePane& trace = link().trace();
    for (std::uint8_t b : bytes) {
        trace.receivedByte(b);
        if (auto frame = buffer.feed(b)) {
            trace.receivedLineBreak();
            decode(*frame, Via::Tcp);
        }
    }
}

void MatrixPage::decode(const CommandFrame& frame, Via via) {
    if (frame.isStandbyNotice()) {
        onStandby();
    } else if (isRouteSetReply(frame)) {
        if (isPort(frame[6]))
            onRouteSetReply(frame[6], via == Via::Serial && !CommandFrame::passesChecksum(frame.view()), via);
    } else if (isRouteQueryReply(frame)) {
        onRouteQueryReply(frame[4], frame[6], via);
    }
}

void MatrixPage::onStandby() {
    enterStandby();
    routeBusy_ = false;
    entryReadHeld_ = false;
    for (OutputView& view : outputs_) view.pendingInput = 0;
    resendDone_ = false;
    // A sequence or an output button's switch ends here too; no re-read: the matrix is in standby.
    sequenceIdle_.set();
    // The refresh may have disabled the page buttons; nothing else would enable them again.
    if (pageButtonsDisabled_) setPageButtonsBusy(false);
}

// ---- Routing ----

bool MatrixPage::linkReady() {
    if (state().tcp()) {
        if (!state().linkUp) {
            showNotice(kConnectFailed);
            return false;
        }
    } else if (!link().serial().isOpen()) {
        showNotice(kOpenComFailed);
        return false;
    }
    return true;
}

void MatrixPage::startRoute(int input, int output, int firstTimeoutMs) {
    pendingInput_ = static_cast<std::uint8_t>(input);
    resendDone_ = false;
    link().send(routeSet(input, output));
    timers().start(kRouteFirstTimeout(output), firstTimeoutMs);
}

void MatrixPage::requestRoute(int output, int input) {
    if (!routeBusy_ && linkReady()) {
        routeBusy_ = true;
        singleMode_ = true;
        outputs_[output - 1].pendingInput = input;
        startRoute(input, output, kClickFirstTimeoutMs);
    }
    changed();
}

void MatrixPage::clickRefresh() {
    if (!routeBusy_) {
        if (!state().tcp()) {
            if (linkReady()) beginRefresh();
        } else if (state().socketConnected && link().tcp().client() == this) {
            ownsTcpLink_ = true;
            beginRefresh();
        } else {
            showNotice(kConnectFailed);
        }
    }
    changed();
}

void MatrixPage::clickInput(int output, int input) {
    requestRoute(output, input);
}

// The steps count from the last confirmed input, wrapping round at 1 and 8.
void MatrixPage::stepDown(int output) {
    const int v = currentInput_.at(output - 1);
    requestRoute(output, v <= 1 ? kInputs : v - 1);
}

void MatrixPage::stepUp(int output) {
    const int v = currentInput_.at(output - 1);
    requestRoute(output, v >= kInputs ? 1 : v + 1);
}

CommandFrame MatrixPage::currentRouteCommand(int k) const {
    return singleMode_ ? routeSet(pendingInput_, k) : routeSet(presets_.plannedInput(k), k);
}

void MatrixPage::routeFirstTimeout(int k) {
    resendUnderBusyPopup(kRouteFirstTimeout(k), currentRouteCommand(k), kRouteFinalTimeout(k));
}

void MatrixPage::routeFinalTimeout(int k) {
    const bool sequence = sequenceRunning();
    closeBusyPopup();
    timers().stop(kRouteFinalTimeout(k));
    showNotice(kTimeOut);
    forgetRoute(k);
    routeBusy_ = false;
    resendDone_ = false;
    setAllSequenceFlagsExceptStart();
    setPageButtonsBusy(false);
    if (sequence) endSequence();
}

void MatrixPage::onRouteSetReply(int k, bool corrupted, Via via) {
    // A corrupted confirmation only asks for a resend of an exchange that output k has outstanding,
    // and a sequence, one output at a time, takes only the confirmation of the output it switches.
    if (routeStage(k) == Stage::Idle && (corrupted || sequenceRunning())) return;
    closeBusyPopup();
    timers().stop(kRouteFirstTimeout(k));
    timers().stop(kRouteFinalTimeout(k));
    if (corrupted) {
        if (!resendDone_) {
            // One resend, still guarded, so the exchange ends in a confirmation or "Time out!".
            link().send(currentRouteCommand(k));
            resendDone_ = true;
            timers().start(kRouteFinalTimeout(k), kFinalTimeoutMs);
        } else {
            routeFinalTimeout(k);
        }
        return;
    }
    if (!sequenceRunning())
        confirmSingle(k, via);
    else
        sequenceStep(k);
}

void MatrixPage::confirmSingle(int k, Via via) {
    outputs_[k - 1].display = std::to_string(pendingInput_);
    outputs_[k - 1].stale = false;
    currentInput_[k - 1] = pendingInput_;
    showRoute(k, pendingInput_);
    for (OutputView& view : outputs_) view.pendingInput = 0;
    routeBusy_ = false;
    if (via == Via::Serial) {
        setAllSequenceFlagsExceptStart();
        resendDone_ = false;
    }
    setPageButtonsBusy(false);
}

void MatrixPage::showRoute(int k, int input) {
    if (isPort(k) && isPort(input)) outputs_[k - 1].checkedInput = input;
}

void MatrixPage::forgetRoute(int k) {
    OutputView& view = outputs_[k - 1];
    view.display = kUnknownRoute;
    view.checkedInput = 0;
    view.stale = false;
    for (OutputView& other : outputs_) other.pendingInput = 0;
}

bool MatrixPage::exchangeInFlight() const {
    if (routeBusy_) return true;
    for (int k = 1; k <= kOutputs; ++k)
        if (routeStage(k) != Stage::Idle || refreshStage(k) != Stage::Idle) return true;
    return false;
}

void MatrixPage::onLinkLost(LinkLoss) {
    routeBusy_ = false;
    entryReadHeld_ = false;
    resendDone_ = false;
    sequenceIdle_.set();
    pageButtonsDisabled_ = false;
    // What was read stays in view, marked as possibly out of date, until it is read again.
    for (OutputView& view : outputs_) {
        view.pendingInput = 0;
        if (view.display != kUnknownRoute) view.stale = true;
    }
    changed();
}

// ---- Presets and output configuration ----

void MatrixPage::sequenceStep(int k) {
    outputs_[k - 1].display = std::to_string(presets_.plannedInput(k));
    outputs_[k - 1].stale = false;
    resendDone_ = false;
    if (k < kOutputs) {
        link().send(routeSet(presets_.plannedInput(k + 1), k + 1));
        timers().start(kRouteFirstTimeout(k + 1), kSequenceFirstTimeoutMs);
    } else {
        endSequence();
    }
}

void MatrixPage::startSequence(int firstInput) {
    routeBusy_ = true;
    singleMode_ = false;
    resendDone_ = false;
    link().send(routeSet(firstInput, 1));
    timers().start(kRouteFirstTimeout(1), kSequenceFirstTimeoutMs);
}

void MatrixPage::endSequence() {
    routeBusy_ = false;
    sequenceIdle_.set();
    // The grid and currentInput were left alone while the sequence ran; read what the matrix has.
    rereadRoutes();
}

void MatrixPage::setAllSequenceFlagsExceptStart() {
    for (int n = 1; n <= kOutputs; ++n) sequenceIdle_.set(n);
}

bool MatrixPage::presetControlsFree() const {
    return !routeBusy_ && allSequencesIdle();
}

bool MatrixPage::sequenceLinkOpen() const {
    if (state().tcp()) return state().socketConnected && ownsTcpLink_;
    return link().serial().isOpen();
}

bool MatrixPage::rowComplete(int row) const {
    for (int c = 1; c < PresetList::kColumns; ++c)
        if (presetList_.cell(row, c).empty()) return false;
    return true;
}

void MatrixPage::clickPresetList(int selected) {
    if (presetControlsFree() && selected >= 0 && selected < PresetList::kRows) {
        selectedRow_ = selected;
        selectedRowName_ = presetList_.cell(selected, 0);
        presetList_.loadRow(selected, presets_);
    }
    changed();
}

void MatrixPage::clickEdit() {
    if (rowComplete(selectedRow_)) {
        editor_.open(selectedRowName_, presets_);
    } else {
        // A row not yet filled starts from the routes the matrix has now, where they are known.
        PresetTable now = presets_;
        for (int k = 1; k <= kOutputs; ++k)
            if (const int input = outputs_[k - 1].checkedInput)
                now.set(k, static_cast<std::uint8_t>(input - 1));
        editor_.open(selectedRowName_, now);
    }
    changed();
}

void MatrixPage::editorChooseAll(int item) {
    editor_.chooseAll(item);
    changed();
}

void MatrixPage::editorChoose(int output, int item) {
    editor_.choose(output, item);
    changed();
}

void MatrixPage::editorName(const std::string& typed) {
    editor_.setName(typed);
    changed();
}

void MatrixPage::editorOk() {
    if (editor_.isOpen()) {
        editor_.store(presets_);
        presetList_.fillRow(selectedRow_, presets_);
        const std::string& name = editor_.name();
        if (!name.empty() && name.size() <= PresetList::kLongestName) {
            presetList_.setCell(selectedRow_, 0, name);
            selectedRowName_ = name;
        }
        storePreset(selectedRow_);
    }
    editor_.close();
    changed();
}

// Rows kept by an earlier run; a row whose texts do not fit keeps its first-run texts.
void MatrixPage::restorePresets() {
    for (int row = 0; row < PresetList::kRows; ++row) {
        const auto name = settings().value(stored::presetKey(row + 1, stored::kPresetName));
        const auto inputs = settings().value(stored::presetKey(row + 1, stored::kPresetInputs));
        if (name && inputs) presetList_.restoreRow(row, *name, *inputs);
    }
}

void MatrixPage::storePreset(int row) {
    settings().setValue(stored::presetKey(row + 1, stored::kPresetName), presetList_.cell(row, 0));
    settings().setValue(stored::presetKey(row + 1, stored::kPresetInputs), presetList_.inputsText(row));
}

void MatrixPage::editorCancel() {
    editor_.close();
    changed();
}

void MatrixPage::clickSet() {
    if (!sequenceLinkOpen()) {
        requestMessageBox();
    } else if (presetControlsFree()) {
        if (!rowComplete(selectedRow_)) {
            const std::string name =
                selectedRowName_.empty() ? "Row " + std::to_string(selectedRow_ + 1) : selectedRowName_;
            showNotice(name + " has an empty cell!");
        } else {
            presetList_.loadRow(selectedRow_, presets_);
            sequenceIdle_.reset(0);
            startSequence(presets_.plannedInput(1));
        }
    }
    changed();
}

void MatrixPage::selectOutput(int index) {
    if (index < 0 || index >= kSelectOutputItems) return;
    selectedOutput_ = index;
    if (index == kPortToPort && presetControlsFree() && !sequenceLinkOpen()) {
        requestMessageBox();
    } else if (index == kPortToPort && presetControlsFree()) {
        sequenceIdle_.reset(0);
        presets_.portToPort();
        startSequence(presets_.plannedInput(1));
    }
    changed();
}

void MatrixPage::clickOutputButton(int input) {
    if (routeBusy_) return;
    if (!sequenceLinkOpen()) {
        requestMessageBox();
    } else if (selectedOutput_ != kPortToPort && allSequencesIdle()) {
        sequenceIdle_.reset(input);
        singleMode_ = true;
        pendingInput_ = static_cast<std::uint8_t>(input);
        if (selectedOutput_ < kAllOutput) {
            // A single switch like a click: busy until confirmed, so no click can take its place.
            routeBusy_ = true;
            outputs_[selectedOutput_].pendingInput = input;
            startRoute(input, selectedOutput_ + 1, kSequenceFirstTimeoutMs);
        } else {
            presets_.fill(static_cast<std::uint8_t>(input - 1));
            startSequence(input);
        }
    }
    changed();
}

void MatrixPage::requestMessageBox() {
    popups().messageBox.show(kOpenPortMessage);
}

void MatrixPage::messageBoxClosed() {
    popups().messageBox.close();
    changed();
}

// ---- Status refresh ----

void MatrixPage::startRefresh() {
    if (!linkTakenOver()) return;
    if (state().tcp()) ownsTcpLink_ = true;
    // What the operator started since the switch goes first. A refresh reads the routes itself. A
    // switch or a sequence would take the refresh's replies into its own state (the input it
    // resends) and end the page's busy state under the refresh, so the read waits for its end.
    if (refreshRunning()) return;
    if (exchangeInFlight()) {
        entryReadHeld_ = true;
        return;
    }
    beginRefresh();
}

bool MatrixPage::refreshRunning() const {
    for (int k = 1; k <= kOutputs; ++k)
        if (refreshStage(k) != Stage::Idle) return true;
    return false;
}

// The entry read held back for an exchange goes once the exchange has ended, however it ended (a
// sequence's own re-read stands for it); standby and a lost link drop it.
void MatrixPage::settle() {
    if (!entryReadHeld_ || exchangeInFlight()) return;
    entryReadHeld_ = false;
    rereadRoutes();
}

void MatrixPage::beginRefresh() {
    entryReadHeld_ = false;
    singleMode_ = true;
    sendQuery(1, kRefreshFirstQueryMs);
    routeBusy_ = true;
}

bool MatrixPage::rereadRoutes() {
    // Quietly skipped when the link has gone to another page; the next visit refreshes.
    if (state().tcp() ? !(state().socketConnected && ownsTcpLink_) : !link().serial().isOpen()) return false;
    beginRefresh();
    return true;
}

void MatrixPage::sendQuery(int k, int firstTimeoutMs) {
    link().send(routeQuery(k));
    timers().start(kRefreshFirstTimeout(k), firstTimeoutMs);
}

void MatrixPage::onRouteQueryReply(int k, std::uint8_t reported, Via via) {
    // A second answer that comes after the refresh has ended, while a switch or a sequence is under
    // way, is shown but must not change the input that exchange resends, nor end it.
    const bool late = refreshStage(k) == Stage::Idle && routeBusy_ && !refreshRunning();
    if (!late && (via == Via::Tcp || k == kOutputs)) closeBusyPopup();
    timers().stop(kRefreshFirstTimeout(k));
    timers().stop(kRefreshFinalTimeout(k));
    outputs_[k - 1].display =
        via == Via::Tcp ? std::to_string(reported) : std::to_string(static_cast<std::int8_t>(reported));
    outputs_[k - 1].stale = false;
    const bool valid = isPort(reported);
    if (valid) {
        if (!late) pendingInput_ = reported;
        showRoute(k, reported);
        currentInput_[k - 1] = reported;
    }
    if (late) return;
    if (k < kOutputs) {
        if (valid && via == Via::Tcp && k <= 3) setPageButtonsBusy(routeBusy_);
        sendQuery(k + 1, kRefreshLaterQueryMs);
    } else {
        // Ends whatever output 8 reported, so an invalid input cannot leave the page busy.
        endRefresh();
    }
}

void MatrixPage::refreshFirstTimeout(int k) {
    resendUnderBusyPopup(kRefreshFirstTimeout(k), routeQuery(k), kRefreshFinalTimeout(k));
}

void MatrixPage::refreshFinalTimeout(int k) {
    closeBusyPopup();
    timers().stop(kRefreshFinalTimeout(k));
    showNotice(kTimeOut);
    endRefresh();
}

void MatrixPage::endRefresh() {
    routeBusy_ = false;
    setPageButtonsBusy(false);
}

// ---- Shared ----

// A first time-out: the one resend, under the "Please wait" popup, guarded by the final time-out.
void MatrixPage::resendUnderBusyPopup(int firstTimeout, const CommandFrame& frame, int finalTimeout) {
    popups().busy.setProgressText(kResendText);
    timers().start(kProgressTimer, kProgressMs);
    timers().stop(firstTimeout);
    link().send(frame);
    timers().start(finalTimeout, kFinalTimeoutMs);
    popups().busy.open();
}

void MatrixPage::closeBusyPopup() {
    timers().stop(kProgressTimer);
    popups().busy.close();
}

void MatrixPage::animateProgress() {
    const int dot = popups().busy.nextDot();
    popups().busy.setProgressText(kProgressTexts[dot - 1]);
    popups().busy.refresh();
}

void MatrixPage::setPageButtonsBusy(bool busy) {
    pageButtonsDisabled_ = busy;
    notifyMainWindow(Notification::PageBusy, busy ? 1 : 0);
}

void MatrixPage::changed() {
    if (changeHandler_) changeHandler_();
}

}  // namespace tessaroute
