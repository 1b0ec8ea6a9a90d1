// The "Matrix" page's link handling, click routing, status refresh and outcomes; the presets and
// the sequences are in MatrixPageSequences.cpp.
#include "matrix/MatrixPage.h"

#include "link/Protocol.h"
#include "link/TcpReceiveBuffer.h"

namespace tessaroute {

using namespace matrix;

namespace {

using namespace protocol;
using namespace notice;

constexpr const char* kProgressWord = "Please wait";

static_assert(kProgressTimer == ProgressAnimation::kTimer);

bool isPort(int n) {
    return n >= 1 && n <= kOutputs;
}

bool isRouteSetReply(const CommandFrame& f) {
    return f[2] == kRouteGroup && f[3] == kRouteSet && f[4] == 0x00;
}
bool isRouteQueryReply(const CommandFrame& f) {
    return f[2] == kRouteGroup && f[3] == kRouteQuery && isPort(f[4]);
}

bool isRouteExchange(int exchange) {
    return exchange <= kOutputs;
}
int outputOf(int exchange) {
    return isRouteExchange(exchange) ? exchange : exchange - kOutputs;
}

std::string outputName(int k) {
    return std::string("output ") + static_cast<char>('A' + k - 1);
}

std::vector<GuardedExchange::Guard> matrixGuards() {
    std::vector<GuardedExchange::Guard> guards;
    for (int k = 1; k <= kOutputs; ++k) {
        guards.push_back({kRouteExchange(k), kRouteFirstTimeout(k), kClickFirstTimeoutMs, kFinalTimeoutMs});
        guards.push_back(
            {kRefreshExchange(k), kRefreshFirstTimeout(k), kRefreshLaterQueryMs, kFinalTimeoutMs});
    }
    return guards;
}

}  // namespace

MatrixPage::MatrixPage(PageServices services, SerialPort& serial, Timers& timers)
    : PageBase(PageId::Matrix, services, serial, timers, kNoticeTimer),
      exchange_(timers, matrixGuards()),
      progress_(popups().busy, timers) {
    exchange_.setHandlers(
        {.send = [this](int ex, int) { sendFor(ex); }, .timedOut = [this](int ex) { timedOut(ex); }});
    currentInput_.fill(1);
    endAllSequences();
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
    sendHeldEntryRead();
    changed();
}

void MatrixPage::onSerialByte(std::uint8_t byte, int portNumber) {
    if (auto gathered = link().gatherSerialByte(byte, portNumber)) decode(gathered->frame, LinkMode::Serial);
    sendHeldEntryRead();
    changed();
}

void MatrixPage::onTimer(int id) {
    const auto role = timerRole(id);
    if (!role) return;
    switch (role->exchange) {
        case Exchange::Notice:
            closeNotice();
            break;
        case Exchange::Progress:
            progress_.onTimer(id);
            break;
        case Exchange::Route:
        case Exchange::Refresh: {
            const int ex = role->exchange == Exchange::Route ? kRouteExchange(role->output)
                                                             : kRefreshExchange(role->output);
            exchange_.onTimer(id);
            // The first wait ran out and the request went again: the operator sees that it waits.
            if (role->guard == Guard::FirstTimeout && exchange_.waiting(ex)) progress_.start(kProgressWord);
            break;
        }
    }
    sendHeldEntryRead();
    changed();
}

void MatrixPage::sendFor(int exchange) {
    const int k = outputOf(exchange);
    link().send(isRouteExchange(exchange) ? currentRouteCommand(k) : routeQuery(k));
}

void MatrixPage::timedOut(int exchange) {
    const int k = outputOf(exchange);
    isRouteExchange(exchange) ? routeFinalTimeout(k) : refreshFinalTimeout(k);
}

// ---- Receiving ----

void MatrixPage::readTcp() {
    const Bytes bytes = link().tcp().read(TcpLink::kReadSize);
    // Drained all the same: what a page that is not active reads is dropped.
    if (!ownsTcpLink_ || !active()) return;
    TcpReceiveBuffer& buffer = link().tcpBuffer();
    TracePane& trace = link().trace();
    for (std::uint8_t b : bytes) {
        trace.receivedByte(b);
        if (auto frame = buffer.feed(b)) {
            trace.receivedLineBreak();
            decode(*frame, LinkMode::Tcp);
        }
    }
}

void MatrixPage::decode(const CommandFrame& frame, LinkMode via) {
    if (frame.isStandbyNotice()) {
        onStandby();
    } else if (isRouteSetReply(frame)) {
        if (isPort(frame[protocol::kConfirmedOutputByte]))
            onRouteSetReply(frame, frame[protocol::kConfirmedOutputByte],
                            via == LinkMode::Serial && !CommandFrame::passesChecksum(frame.view()));
    } else if (isRouteQueryReply(frame)) {
        onRouteQueryReply(frame, frame[protocol::kReadOutputByte], frame[protocol::kReadInputByte], via);
    }
}

void MatrixPage::onStandby() {
    enterStandby();
    exchange_.stopAll();
    routeBusy_ = false;
    entryReadHeld_ = false;
    for (OutputView& view : outputs_) view.pendingInput = 0;
    // A sequence or an output button's switch ends here too; no re-read: the matrix is in standby.
    endAllSequences();
    // The refresh may have disabled the page buttons; nothing else would enable them again.
    if (pageButtonsDisabled_) setPageButtonsBusy(false);
    if (running_) finish(OutcomeKind::Standby);
}

// ---- Routing ----

void MatrixPage::startRoute(int input, int output, int firstTimeoutMs) {
    pendingInput_ = static_cast<std::uint8_t>(input);
    exchange_.start(kRouteExchange(output), firstTimeoutMs);
}

void MatrixPage::requestRoute(int output, int input) {
    if (routeBusy_) {
        refuse(Operation::Route, output, kBusyReason);
    } else if (!linkReadyOrNotice()) {
        refuse(Operation::Route, output, kNoLinkReason);
    } else {
        routeBusy_ = true;
        singleMode_ = true;
        outputs_[output - 1].pendingInput = input;
        begin(Operation::Route, output, routeWhat(input, output));
        startRoute(input, output, kClickFirstTimeoutMs);
    }
    changed();
}

void MatrixPage::clickRefresh() {
    if (routeBusy_) {
        refuse(Operation::Refresh, 0, kBusyReason);
    } else if (!state().tcp()) {
        if (linkReadyOrNotice())
            beginRefresh();
        else
            refuse(Operation::Refresh, 0, kNoLinkReason);
    } else if (state().socketConnected && link().tcp().client() == this) {
        ownsTcpLink_ = true;
        beginRefresh();
    } else {
        showNoLinkNotice();
        refuse(Operation::Refresh, 0, kNoLinkReason);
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

void MatrixPage::routeFinalTimeout(int k) {
    const bool sequence = sequenceRunning();
    progress_.stop();
    showNotice(kTimeOut);
    forgetRoute(k);
    routeBusy_ = false;
    endOutputButtons();
    setPageButtonsBusy(false);
    finish(OutcomeKind::TimedOut, outputName(k) + " not confirmed");
    if (sequence) endSequence();
}

void MatrixPage::onRouteSetReply(const CommandFrame& frame, int k, bool corrupted) {
    // Only the output whose switch waits takes a confirmation, and only once.
    const int ex = kRouteExchange(k);
    if (!exchange_.waiting(ex)) {
        unexpected(frame);
        return;
    }
    progress_.stop();
    if (corrupted) {
        // One resend, still guarded, so the exchange ends in a confirmation or "Time out!".
        if (exchange_.resendNow(ex)) return;
        exchange_.answered(ex);
        routeFinalTimeout(k);
        return;
    }
    exchange_.take(ex);
    if (!sequenceRunning())
        confirmSingle(k);
    else
        sequenceStep(k);
}

void MatrixPage::confirmSingle(int k) {
    outputs_[k - 1].display = std::to_string(pendingInput_);
    outputs_[k - 1].stale = false;
    currentInput_[k - 1] = pendingInput_;
    showRoute(k, pendingInput_);
    for (OutputView& view : outputs_) view.pendingInput = 0;
    routeBusy_ = false;
    // On either link: an output button's switch ends here, and the presets window with it.
    endOutputButtons();
    setPageButtonsBusy(false);
    finish(OutcomeKind::Done, routeWhat(pendingInput_, k));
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
    return routeBusy_ || exchange_.anyWaiting();
}

void MatrixPage::onLinkLost(LinkLoss) {
    exchange_.stopAll();
    routeBusy_ = false;
    entryReadHeld_ = false;
    endAllSequences();
    pageButtonsDisabled_ = false;
    // What was read stays in view, marked as possibly out of date, until it is read again.
    for (OutputView& view : outputs_) {
        view.pendingInput = 0;
        if (view.display != kUnknownRoute) view.stale = true;
    }
    if (running_) finish(OutcomeKind::LinkLost);
    changed();
}

// ---- Status refresh ----

void MatrixPage::startRefresh() {
    if (!linkTakenOver()) {
        // A connect of the page switch still under way runs the take-over again when it completes.
        const bool connectAwaited = state().tcp() && link().tcp().client() == this && link().connectPending();
        if (!connectAwaited) refuse(Operation::Refresh, 0, kNoLinkReason);
        return;
    }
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
        if (exchange_.waiting(kRefreshExchange(k))) return true;
    return false;
}

// The entry read held back for an exchange goes once the exchange has ended, however it ended (a
// sequence's own re-read stands for it); standby and a lost link drop it.
void MatrixPage::sendHeldEntryRead() {
    if (!entryReadHeld_ || exchangeInFlight()) return;
    entryReadHeld_ = false;
    rereadRoutes();
}

void MatrixPage::beginRefresh() {
    entryReadHeld_ = false;
    singleMode_ = true;
    begin(Operation::Refresh);
    exchange_.start(kRefreshExchange(1), kRefreshFirstQueryMs);
    routeBusy_ = true;
}

bool MatrixPage::rereadRoutes() {
    // Quietly skipped when the link has gone to another page; the next visit refreshes.
    if (state().tcp() ? !(state().socketConnected && ownsTcpLink_) : !link().serial().isOpen()) return false;
    beginRefresh();
    return true;
}

void MatrixPage::onRouteQueryReply(const CommandFrame& frame, int k, std::uint8_t reported, LinkMode via) {
    // A read acts only while its query waits: a late or second answer runs nothing twice.
    if (!exchange_.take(kRefreshExchange(k))) {
        unexpected(frame);
        return;
    }
    if (via == LinkMode::Tcp || k == kOutputs) progress_.stop();
    outputs_[k - 1].display =
        via == LinkMode::Tcp ? std::to_string(reported) : std::to_string(static_cast<std::int8_t>(reported));
    outputs_[k - 1].stale = false;
    const bool valid = isPort(reported);
    if (valid) {
        pendingInput_ = reported;
        showRoute(k, reported);
        currentInput_[k - 1] = reported;
    }
    if (k < kOutputs) {
        if (valid && via == LinkMode::Tcp && k <= 3) setPageButtonsBusy(routeBusy_);
        exchange_.start(kRefreshExchange(k + 1));
    } else {
        // Ends whatever output 8 reported, so an invalid input cannot leave the page busy.
        endRefresh();
        finish(OutcomeKind::Done, routesRead());
    }
}

void MatrixPage::refreshFinalTimeout(int k) {
    progress_.stop();
    showNotice(kTimeOut);
    endRefresh();
    finish(OutcomeKind::TimedOut, outputName(k) + " not read");
}

void MatrixPage::endRefresh() {
    routeBusy_ = false;
    setPageButtonsBusy(false);
}

// ---- Outcomes ----

std::string MatrixPage::routeWhat(int input, int output) {
    return "input " + std::to_string(input) + " to " + outputName(output);
}

void MatrixPage::begin(Operation operation, int target, std::string what) {
    running_ = operation;
    runningTarget_ = target;
    runningWhat_ = std::move(what);
}

void MatrixPage::finish(OutcomeKind kind, std::string detail) {
    if (!running_) return;
    const Operation operation = *running_;
    running_.reset();
    if (detail.empty()) detail = std::move(runningWhat_);
    publish(
        Outcome{.operation = operation, .kind = kind, .target = runningTarget_, .detail = std::move(detail)});
}

void MatrixPage::refuse(Operation operation, int target, std::string reason) {
    publish(Outcome{
        .operation = operation, .kind = OutcomeKind::NotSent, .target = target, .detail = std::move(reason)});
}

// "A 1, B 2, ...": what each output's display shows after the read.
std::string MatrixPage::routesRead() const {
    std::string text;
    for (int k = 1; k <= kOutputs; ++k) {
        if (k > 1) text += ", ";
        text += std::string(1, static_cast<char>('A' + k - 1)) + " " + outputs_[k - 1].display;
    }
    return text;
}

// ---- Shared ----

void MatrixPage::setPageButtonsBusy(bool busy) {
    pageButtonsDisabled_ = busy;
    tellPageBusy(busy);
}

void MatrixPage::changed() {
    if (changeHandler_) changeHandler_();
}

}  // namespace tessaroute
