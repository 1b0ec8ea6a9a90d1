// The "EDID" page: selections, operations, their outcomes and time-outs, and EDID files; the
// matrix's replies are in EdidPageReplies.cpp.

#include "edid/EdidPage.h"

#include "edid/EdidDecoder.h"
#include "link/Protocol.h"

namespace tessaroute {

using namespace edid;

namespace {

using namespace notice;
using Kind = EdidPage::OperationKind;

std::vector<GuardedExchange::Guard> stepGuards() {
    std::vector<GuardedExchange::Guard> guards;
    guards.reserve(std::size(kStepGuards));
    for (const StepGuard& g : kStepGuards)
        guards.push_back({static_cast<int>(g.step), g.firstTimer, kWaitMs, kWaitMs, g.waits});
    return guards;
}

// Why an operation was not sent.
constexpr const char* kNotSentBusy = "another operation is under way";
constexpr const char* kNotSentNoLink = kLinkNotOpen;
constexpr const char* kNotSentNoFile = "no EDID file chosen";
constexpr const char* kNotSentReplaced = "the status read took the page over";

// The outcome's target: input 1..8, 0 for all inputs.
int targetNumber(int target) {
    return allInputs(target) ? 0 : target + 1;
}

// The mode list's DVI items end in a blank that names need not carry.
std::string trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::uint8_t EdidPage::inputNumber(int target) {
    return static_cast<std::uint8_t>(target + 1);
}

EdidPage::EdidPage(PageServices services, SerialPort& serial, Timers& timers, Files& files)
    // The status refresh guards its queries on timers 70 to 85: a standby report stops them too.
    : PageBase(PageId::Edid, services, serial, timers, kNoticeTimer,
               {kPageTimers, {kPageTimers.last + 1, kLastStatusTimer}}),
      files_(files),
      pageTimers_(timers),
      steps_(timers, stepGuards()),
      progress_(services.popups.busy, timers, kProgressTimer) {
    steps_.setHandlers({.send = [this](int step, int) { sendStep(static_cast<Step>(step)); },
                        .timedOut = [this](int step) { onStepTimedOut(static_cast<Step>(step)); }});
    // The page is built when its tab is first chosen, which suppresses TCP frames until page entry.
    receiveSuppressed_ = true;
    windowCreated();
    openPortIfComOpen();
}

void EdidPage::changed() {
    if (changeHandler_) changeHandler_();
}

void EdidPage::windowCreated() {
    labels_.fill(kDefaultEdidLabel);
}

// ---- Page ----------------------------------------------------------------------------------

void EdidPage::onPageLabelClicked(PageId target) {
    if (target == PageId::Edid) {
        receiveSuppressed_ = true;
        return;
    }
    // A page left behind reads nothing more: what it still waits for unguarded no longer counts.
    steps_.dropUnguarded();
    dropChain();
}

void EdidPage::takeOver() {
    // Over TCP the first query goes out even on a link not yet up: it is lost, as the notice says.
    // The read of an operation started before entry waits for its end (sendChainQuery()).
    if (linkTakenOver() || state().tcp()) {
        readAllInputs();
        if (state().tcp()) receiveSuppressed_ = false;
    }
    changed();
}

void EdidPage::onSocketEvent(SocketEvent event, int error) {
    if (link().handleSocketEvent(event, error)) {
        // Read even when not active, so the socket is drained; only the active page acts on it.
        for (const CommandFrame& frame : link().readTcpFrames()) {
            link().trace().receivedLine(frame.view());
            if (active()) dispatch(frame);
        }
    }
    afterStepEnded();
    changed();
}

void EdidPage::onSerialByte(std::uint8_t byte, int portNumber) {
    if (state().tcp() || portNumber < 1 || portNumber > PageLink::kMaxPortNumber) return;
    // Every received byte counts towards the trace's line break on this page.
    if (auto gathered = link().gatherSerialByte(byte, portNumber, PageLink::ReceivedTrace::ByCount))
        dispatch(gathered->frame);
    afterStepEnded();
    changed();
}

void EdidPage::onTimer(int id) {
    if (!steps_.onTimer(id) && !progress_.onTimer(id)) {
        switch (id) {
            case kNoticeTimer:
                closeNotice();
                break;
            case kDataBlockDelayTimer:
                timers().stop(kDataBlockDelayTimer);
                sendDataBlock();
                break;
            default:
                break;
        }
    }
    afterStepEnded();
    changed();
}

// ---- Selections ----------------------------------------------------------------------------

namespace {
void store(std::uint8_t& field, int index, int count) {
    if (index >= 0 && index < count) field = static_cast<std::uint8_t>(index);
}
}  // namespace

void EdidPage::selectMode(int index) {
    store(modeIndex_, index, kEdidModeCount);
    changed();
}
void EdidPage::selectSetTarget(int index) {
    store(setTarget_, index, kTargetCount);
    changed();
}
void EdidPage::selectCopySource(int index) {
    store(copySource_, index, kOutputCount);
    changed();
}
void EdidPage::selectCopyTarget(int index) {
    store(copyTarget_, index, kTargetCount);
    changed();
}
void EdidPage::selectDownloadTarget(int index) {
    store(downloadTarget_, index, kTargetCount);
    changed();
}

// ---- Operations ----------------------------------------------------------------------------

bool EdidPage::startOperation(OperationKind kind, const Pending& what, bool refuseWhileBusy) {
    receiveSuppressed_ = false;
    std::optional<Pending> refused = what;
    if (refuseWhileBusy && busy_) {
        showNotice(kPleaseWait);
        end(refused, OutcomeKind::NotSent, kNotSentBusy);
        return false;
    }
    kind_ = kind;
    if (!linkReadyOrNotice()) {
        end(refused, OutcomeKind::NotSent, kNotSentNoLink);
        return false;
    }
    // What was read unguarded before no longer counts; the chain asks its input again afterwards.
    steps_.dropUnguarded();
    if (chainAwaited_ != 0) {
        chainHeld_ = chainAwaited_;
        chainAwaited_ = 0;
    }
    return true;
}

void EdidPage::clickSet() {
    const bool toDefault = modeIndex_ == kDefaultEdidMode;
    const Pending what{toDefault ? Operation::EdidDefault : Operation::EdidSet, targetNumber(setTarget_),
                       trimmed(edidModeItem(modeIndex_))};
    if (startOperation(Kind::Set, what, true)) {
        operation_ = what;
        progress_.start(kSetting, false);
        steps_.start(static_cast<int>(Step::Prepare));
        busy_ = true;
        popups().busy.open();
    }
    changed();
}

void EdidPage::clickCopy() {
    const Pending what{Operation::EdidCopy, targetNumber(copyTarget_), edidCopySourceItem(copySource_)};
    if (startOperation(Kind::Copy, what, true)) {
        operation_ = what;
        // Busy only once the source is known to have a display.
        steps_.start(static_cast<int>(Step::Connection));
        progress_.start(kCopying);
    }
    changed();
}

void EdidPage::clickDownload() {
    const Pending what{Operation::EdidDownload, targetNumber(downloadTarget_), fileName(acceptedPath_)};
    if (startOperation(Kind::Download, what, true)) {
        if (acceptedPath_.empty()) {
            showNotice(kSelectFile);
            std::optional<Pending> refused = what;
            end(refused, OutcomeKind::NotSent, kNotSentNoFile);
        } else {
            operation_ = what;
            progress_.start(kDownloading, false);
            steps_.start(static_cast<int>(Step::Prepare));
            busy_ = true;
            popups().busy.open();
        }
    }
    changed();
}

void EdidPage::clickStatus() {
    const Pending what{Operation::EdidStatus, 0, {}};
    if (startOperation(Kind::StatusRefresh, what, false)) {
        // The refresh reads every input itself.
        dropChain();
        refresh_ = what;
        progress_.start(kGettingStatus, false);
        steps_.start(static_cast<int>(statusStep(1)));
        busy_ = true;
        popups().busy.open();
    }
    changed();
}

void EdidPage::sendStep(Step step) {
    const std::uint8_t code = edidSetCode(modeIndex_).value_or(0);
    const std::uint8_t output = inputNumber(copySource_);
    switch (step) {
        case Step::Prepare:
            link().send(edidFrame(EdidCommand::Prepare));
            break;
        case Step::DefaultAll:
            link().send(edidFrame(EdidCommand::DefaultAll));
            break;
        case Step::SetAll:
            link().send(edidFrame(EdidCommand::SetAll, {.code = code}));
            break;
        case Step::DefaultOne:
            link().send(edidFrame(EdidCommand::DefaultOne, {.input = inputNumber(setTarget_)}));
            break;
        case Step::SetOne:
            link().send(edidFrame(EdidCommand::SetOne, {.code = code, .input = inputNumber(setTarget_)}));
            break;
        case Step::CopyAll:
            link().send(edidFrame(EdidCommand::CopyAll, {.output = output}));
            break;
        case Step::CopyOne:
            link().send(
                edidFrame(EdidCommand::CopyOne, {.input = inputNumber(copyTarget_), .output = output}));
            break;
        case Step::DownloadOne:
            link().send(edidFrame(EdidCommand::DownloadOne, {.input = inputNumber(downloadTarget_)}));
            break;
        case Step::DownloadAll:
            link().send(edidFrame(EdidCommand::DownloadAll));
            break;
        case Step::DataBlock:
            link().sendRaw(dataBlock_);
            break;
        case Step::Connection:
            link().send(edidFrame(EdidCommand::OutputConnectionQuery, {.output = output}));
            break;
        default:
            sendStatusQuery(inputOf(step));
            break;
    }
}

void EdidPage::sendStatusQuery(int input) {
    if (input >= 1 && input <= kInputs)
        link().send(edidFrame(EdidCommand::StatusQuery, {.input = static_cast<std::uint8_t>(input)}));
}

void EdidPage::readInput(int input) {
    if (input < 1 || input > kInputs) return;
    sendStatusQuery(input);
    steps_.await(static_cast<int>(statusStep(input)));
}

// ---- Outcomes ------------------------------------------------------------------------------

void EdidPage::end(std::optional<Pending>& slot, OutcomeKind kind, std::string detail) {
    if (!slot) return;
    Outcome outcome{.operation = slot->operation,
                    .kind = kind,
                    .target = slot->target,
                    .detail = detail.empty() ? slot->detail : std::move(detail)};
    slot.reset();
    publish(std::move(outcome));
}

void EdidPage::endAll(OutcomeKind kind) {
    end(operation_, kind);
    end(refresh_, kind);
    if (chainAwaited_ != 0 || chainHeld_ != 0) {
        std::optional<Pending> chain = Pending{Operation::EdidStatus, 0, {}};
        end(chain, kind);
    }
}

std::string EdidPage::statusDetail() const {
    std::string text;
    for (int n = 1; n <= kInputs; ++n) {
        if (n > 1) text += "; ";
        text += edidTargetItem(n - 1) + ": " + inputLabel(n);
    }
    return text;
}

// ---- Time-outs and endings -----------------------------------------------------------------

void EdidPage::onStepTimedOut(Step step) {
    const auto guard = guardOf(step);
    if (guard && guard->timeOut == TimeOut::Short)
        shortTimeOut(step);
    else
        fullTimeOut(kTimeOut, OutcomeKind::TimedOut);
}

void EdidPage::fullTimeOut(const std::string& text, OutcomeKind kind) {
    progress_.stop();
    busy_ = false;
    end(operation_, kind);
    if (popups().notice.showingPleaseWait()) {
        tellPageBusy(false);
        popups().notice.close();
        return;
    }
    showNotice(text);
    tellPageBusy(false);
}

void EdidPage::shortTimeOut(Step step) {
    progress_.stop();
    // Left set, it would refuse every operation until a later status pass reached input 8.
    busy_ = false;
    end(inputOf(step) != 0 ? refresh_ : operation_, OutcomeKind::TimedOut);
    showNotice(kTimeOut);
    tellPageBusy(false);
}

void EdidPage::closePleaseWait() {
    if (popups().notice.showingPleaseWait()) popups().notice.close();
}

std::optional<Step> EdidPage::runningStep() const {
    for (const StepGuard& g : kStepGuards)
        if (steps_.stage(static_cast<int>(g.step)) != GuardedExchange::Stage::Idle) return g.step;
    return std::nullopt;
}

bool EdidPage::operationTimersRunning() const {
    return runningStep().has_value() || pageTimers_.isRunning(kDataBlockDelayTimer);
}

bool EdidPage::mainStepRunning() const {
    for (const StepGuard& g : kStepGuards)
        if (inputOf(g.step) == 0 && steps_.stage(static_cast<int>(g.step)) != GuardedExchange::Stage::Idle)
            return true;
    return pageTimers_.isRunning(kDataBlockDelayTimer);
}

// An operation whose steps all ended without an answer that ends it (a kind changed under it by a
// refresh) would keep the progress popup open and the page busy for good. A chain query held back
// for the operation goes once it has ended, however it ended.
void EdidPage::afterStepEnded() {
    // Its next command was never sent: the refresh took the page over.
    if (operation_ && !mainStepRunning()) end(operation_, OutcomeKind::NotSent, kNotSentReplaced);
    if ((busy_ || progress_.running()) && !operationTimersRunning()) {
        progress_.stop();
        if (busy_) tellPageBusy(false);
        busy_ = false;
    }
    if (chainHeld_ != 0 && !exchangeInFlight() && active()) sendChainQuery(chainHeld_);
}

// ---- Files ---------------------------------------------------------------------------------

void EdidPage::clickOpenFile() {
    files_.chooseFileToOpen(kFileFilter, [this](std::optional<std::string> path) {
        if (path) acceptFile(*path);
        changed();
    });
}

void EdidPage::acceptFile(const std::string& path) {
    const FileRead read = files_.read(path, kEdidImageSize);
    fileUnreadable_ = read.unreadable();
    fileRefusal_.clear();
    if (!read.ok()) {
        showNotice(read.unreadable() ? kUnreadableFile : kWrongFile);
        refuseFile(path, read.problem == FileRead::Problem::TooLarge ? sizeRefusal(read.size)
                                                                     : read.reason(kEdidImageSize));
        return;
    }
    acceptEdid(path, read.bytes);
}

bool EdidPage::acceptEdid(const std::string& path, ByteView bytes) {
    fileRefusal_.clear();
    const EdidFileVerdict verdict = image_.load(bytes);
    if (!verdict.accepted) {
        if (verdict.notice) showNotice(kWrongFile);
        refuseFile(path, verdict.reason);
        return false;
    }
    acceptedPath_ = path;
    acceptedLength_ = verdict.length;
    link().trace().sent(ByteView(image_.bytes()).first(verdict.length));
    const EdidInfo info = decodeEdid(ByteView(image_.bytes()).first(verdict.length));
    fileView_ = FileView{info.summary(), info.longForm(), false};
    changed();
    return true;
}

Bytes EdidPage::acceptedEdid() const {
    const auto bytes = ByteView(image_.bytes()).first(acceptedLength_);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace tessaroute

namespace tessaroute {

// The accepted file stays; only the line beside it tells why the new one was not taken, and the
// details of the accepted file no longer stand beside a refusal.
void EdidPage::refuseFile(const std::string& path, const std::string& why) {
    fileRefusal_ = why;
    fileView_ = FileView{fileName(path) + " refused: " + why, {}, true};
}

}  // namespace tessaroute
