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

bool allInputs(int target) {
    return target == kAllInputs;
}

std::uint8_t inputNumber(int target) {
    return static_cast<std::uint8_t>(target + 1);
}

const char* progressWord(Kind kind) {
    switch (kind) {
        case Kind::Set:
            return EdidPage::kSetting;
        case Kind::Copy:
            return EdidPage::kCopying;
        case Kind::Download:
            return EdidPage::kDownloading;
        case Kind::StatusRefresh:
            return EdidPage::kGettingStatus;
        case Kind::None:
        case Kind::StatusChain:
            break;
    }
    return nullptr;
}

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

EdidPage::EdidPage(PageServices services, SerialPort& serial, Timers& timers, Files& files)
    // The status refresh guards its queries on timers 70 to 85: a standby report stops them too.
    : PageBase(services, serial, timers, kNoticeTimer,
               {kPageTimers, {kPageTimers.last + 1, kLastStatusTimer}}),
      files_(files),
      guards_(timers),
      steps_(timers, stepGuards()) {
    steps_.setHandlers({.send = [this](int step, int) { sendStep(static_cast<Step>(step)); },
                        .timedOut = [this](int step) { onStepTimedOut(static_cast<Step>(step)); }});
    // The page is built when its tab is first chosen, which suppresses TCP frames until page entry.
    receiveSuppressed_ = true;
    windowCreated();
    if (!state().tcp() && state().comOpen && state().comPortNumber != 0) link().bindSerial();
}

void EdidPage::changed() {
    if (changeHandler_) changeHandler_();
}

void EdidPage::windowCreated() {
    labels_.fill(kDefaultEdidLabel);
}

// ---- Page ----------------------------------------------------------------------------------

void EdidPage::onPageLabelClicked(PageId target) {
    if (target == PageId::Edid) receiveSuppressed_ = true;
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
        for (const CommandFrame& frame : link().tcpBuffer().append(link().tcp().read(TcpLink::kReadSize))) {
            link().trace().receivedLine(frame.view());
            dispatch(frame);
        }
    }
    settle();
    changed();
}

void EdidPage::onSerialByte(std::uint8_t byte, int portNumber) {
    if (state().tcp() || portNumber < 1 || portNumber > PageLink::kMaxPortNumber) return;
    const auto result = link().collector().feed(byte);
    // Every received byte counts towards the trace's line break on this page.
    link().trace().receivedCountedByte(byte);
    if (result.frame) dispatch(result.frame->frame);
    settle();
    changed();
}

void EdidPage::onTimer(int id) {
    if (!steps_.onTimer(id)) {
        switch (id) {
            case kNoticeTimer:
                closeNotice();
                break;
            case kProgressTimer:
                animateProgress();
                break;
            case kDataBlockDelayTimer:
                timers().stop(kDataBlockDelayTimer);
                sendDataBlock();
                break;
            default:
                break;
        }
    }
    settle();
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

bool EdidPage::startOperation(OperationKind kind, bool refuseWhileBusy) {
    receiveSuppressed_ = false;
    if (refuseWhileBusy && busy_) {
        showNotice(kPleaseWait);
        return false;
    }
    kind_ = kind;
    if (state().tcp() && !state().socketConnected) {
        showNotice(kConnectFailed);
        return false;
    }
    if (!state().tcp() && !link().serial().isOpen()) {
        showNotice(kOpenComFailed);
        return false;
    }
    return true;
}

void EdidPage::runProgress(const char* word) {
    popups().busy.setProgressText(progressText(word, 3));
    timers().start(kProgressTimer, kProgressMs);
}

void EdidPage::clickSet() {
    if (startOperation(Kind::Set, true)) {
        runProgress(kSetting);
        steps_.start(static_cast<int>(Step::Prepare));
        busy_ = true;
        popups().busy.open();
    }
    changed();
}

void EdidPage::clickCopy() {
    if (startOperation(Kind::Copy, true)) {
        // Busy only once the source is known to have a display.
        steps_.start(static_cast<int>(Step::Connection));
        runProgress(kCopying);
        popups().busy.open();
    }
    changed();
}

void EdidPage::clickDownload() {
    if (startOperation(Kind::Download, true)) {
        if (acceptedPath_.empty()) {
            showNotice(kSelectFile);
        } else {
            runProgress(kDownloading);
            steps_.start(static_cast<int>(Step::Prepare));
            busy_ = true;
            popups().busy.open();
        }
    }
    changed();
}

void EdidPage::clickStatus() {
    if (startOperation(Kind::StatusRefresh, false)) {
        // The refresh reads every input itself.
        dropChain();
        runProgress(kGettingStatus);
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

// ---- Replies -------------------------------------------------------------------------------

EdidReplyContext EdidPage::replyContext() const {
    return EdidReplyContext{copySource_, setTarget_, copyTarget_};
}

void EdidPage::dispatch(const CommandFrame& frame) {
    if (receiveSuppressed_ && state().tcp()) return;
    switch (classifyEdidReply(frame.view(), replyContext())) {
        case EdidReply::None:
            break;
        case EdidReply::PrepareDone:
            onPrepareDone();
            break;
        case EdidReply::OutputConnection:
            onConnection(frame);
            break;
        case EdidReply::SetOneDone:
            onSetOneDone(Step::SetOne);
            break;
        case EdidReply::DefaultOneDone:
            onSetOneDone(Step::DefaultOne);
            break;
        case EdidReply::SetAllDone:
            onAllInputsDone(Step::SetAll);
            break;
        case EdidReply::DefaultAllDone:
            onAllInputsDone(Step::DefaultAll);
            break;
        case EdidReply::CopyAllDone:
            onAllInputsDone(Step::CopyAll);
            break;
        case EdidReply::CopyOneDone:
            onCopyOneDone(frame);
            break;
        case EdidReply::DownloadOneReady:
            onDownloadReady(false);
            break;
        case EdidReply::DownloadOneResult:
            onDownloadResult(frame, false);
            break;
        case EdidReply::DownloadAllReady:
            onDownloadReady(true);
            break;
        case EdidReply::DownloadAllResult:
            onDownloadResult(frame, true);
            break;
        case EdidReply::Standby:
            onStandby();
            break;
        case EdidReply::InputStatus:
            onInputStatus(frame);
            break;
    }
}

void EdidPage::onPrepareDone() {
    steps_.answered(static_cast<int>(Step::Prepare));
    busy_ = false;
    std::optional<Step> next;
    switch (kind_) {
        case Kind::Set:
            if (modeIndex_ == kDefaultEdidMode)
                next = allInputs(setTarget_) ? Step::DefaultAll : Step::DefaultOne;
            else
                next = allInputs(setTarget_) ? Step::SetAll : Step::SetOne;
            break;
        case Kind::Copy:
            next = allInputs(copyTarget_) ? Step::CopyAll : Step::CopyOne;
            break;
        case Kind::Download:
            next = allInputs(downloadTarget_) ? Step::DownloadAll : Step::DownloadOne;
            break;
        default:
            break;
    }
    if (next) {
        steps_.start(static_cast<int>(*next));
        busy_ = true;
    }
}

void EdidPage::onConnection(const CommandFrame& frame) {
    steps_.answered(static_cast<int>(Step::Connection));
    if (frame[protocol::kValueByte] == kNoDisplay) {
        stopProgress();
        showNotice(edidCopySourceItem(copySource_) + " is not connected" + "!");
        return;
    }
    steps_.start(static_cast<int>(Step::Prepare));
    busy_ = true;
}

void EdidPage::onSetOneDone(Step step) {
    steps_.answered(static_cast<int>(step));
    timers().stop(kProgressTimer);
    busy_ = false;
    postIdle();
    popups().busy.close();
    // Only the target's label is read again: the kind stays Set.
    if (!allInputs(setTarget_)) sendStatusQuery(inputNumber(setTarget_));
    closePleaseWait();
}

void EdidPage::onAllInputsDone(Step step) {
    steps_.answered(static_cast<int>(step));
    timers().stop(kProgressTimer);
    busy_ = false;
    postIdle();
    popups().busy.close();
    readAllInputs();
    closePleaseWait();
}

void EdidPage::onCopyOneDone(const CommandFrame& frame) {
    steps_.answered(static_cast<int>(Step::CopyOne));
    timers().stop(kProgressTimer);
    busy_ = false;
    popups().busy.close();
    closePleaseWait();
    const bool copied = frame[kEdidResultByte] == kEdidSuccess;
    // The label reads the input back even when another notice keeps the result's notice away.
    if (copied) sendStatusQuery(inputNumber(copyTarget_));
    if (popups().notice.shown()) return;
    showNotice(copied ? kCopySucceeded : kCopyFailed);
}

void EdidPage::onDownloadReady(bool all) {
    const int step = static_cast<int>(all ? Step::DownloadAll : Step::DownloadOne);
    // A second "ready" (to the command and to its resend) must not send the data phase again: the
    // two blocks would interleave on the wire.
    if (steps_.stage(step) == GuardedExchange::Stage::Idle) return;
    steps_.answered(step);
    link().send(edidDataAnnounce(all));
    // The block holds the image as it is now, whatever is chosen during the wait.
    dataBlock_ = buildEdidDataBlock(image_);
    timers().start(kDataBlockDelayTimer, kDataBlockDelayMs);
    busy_ = true;
}

void EdidPage::sendDataBlock() {
    if (state().tcp() && !state().socketConnected) {
        // Nothing would end the download otherwise.
        fullTimeOut(kConnectFailed);
        return;
    }
    steps_.start(static_cast<int>(Step::DataBlock));
}

void EdidPage::onDownloadResult(const CommandFrame& frame, bool all) {
    steps_.answered(static_cast<int>(Step::DataBlock));
    timers().stop(kProgressTimer);
    busy_ = false;
    const std::uint8_t result = frame[kEdidResultByte];
    if (result == kEdidFailure) {
        popups().busy.close();
        showNotice(kDownloadFailed);
    } else if (result == kEdidSuccess) {
        popups().busy.close();
        if (all) {
            readAllInputs();
        } else if (!allInputs(downloadTarget_)) {
            sendStatusQuery(inputNumber(downloadTarget_));
        }
        showNotice(kDownloadSucceeded);
    }
    popups().busy.close();
    postIdle();
    closePleaseWait();
}

void EdidPage::onLinkLost(LinkLoss) {
    // No answer can come on a lost link: the operation ends now, not at its time-out.
    steps_.stopAll();
    timers().stop(kDataBlockDelayTimer);
    busy_ = false;
    dropChain();
    changed();
}

void EdidPage::onStandby() {
    enterStandby();
    busy_ = false;
    // A matrix in standby gives no status.
    dropChain();
}

void EdidPage::onInputStatus(const CommandFrame& frame) {
    const int n = frame[kEdidStatusInputByte];
    const int step = static_cast<int>(statusStep(n));
    // Only the answer its running query waits for moves a refresh on or ends it: a late answer of
    // the chain would start a second run of queries beside it, and an answer about input 8 would
    // end another operation's busy state.
    const bool refreshAnswered =
        kind_ == Kind::StatusRefresh && steps_.stage(step) != GuardedExchange::Stage::Idle;
    steps_.answered(step);
    labels_[static_cast<std::size_t>(n - 1)] = edidStatusName(frame[kEdidStatusCodeByte]);
    if (n == chainAwaited_) {
        chainAwaited_ = 0;
        if (n < kInputs) sendChainQuery(n + 1);
    }
    if (!refreshAnswered) return;
    if (n < kInputs) {
        steps_.start(static_cast<int>(statusStep(n + 1)));
    } else {
        stopProgress();
        busy_ = false;
        dropChain();
    }
}

void EdidPage::readAllInputs() {
    dropChain();
    sendChainQuery(1);
}

// The chain's queries are unguarded and go one at a time, so one sent while an operation runs
// would land between its frames: between a download's announce and its data block it becomes
// part of the block. The next query therefore waits until the operation has ended (settle()).
void EdidPage::sendChainQuery(int input) {
    if (exchangeInFlight()) {
        chainHeld_ = input;
        return;
    }
    chainHeld_ = 0;
    chainAwaited_ = input;
    kind_ = Kind::StatusChain;
    sendStatusQuery(input);
}

void EdidPage::dropChain() {
    chainAwaited_ = 0;
    chainHeld_ = 0;
}

// ---- Time-outs and endings -----------------------------------------------------------------

void EdidPage::onStepTimedOut(Step step) {
    const auto guard = guardOf(step);
    if (guard && guard->timeOut == TimeOut::Short)
        shortTimeOut();
    else
        fullTimeOut(kTimeOut);
}

void EdidPage::fullTimeOut(const char* text) {
    stopProgress();
    busy_ = false;
    if (popups().notice.showingPleaseWait()) {
        postIdle();
        popups().notice.close();
        return;
    }
    showNotice(text);
    postIdle();
}

void EdidPage::shortTimeOut() {
    stopProgress();
    // Left set, it would refuse every operation until a later status pass reached input 8.
    busy_ = false;
    showNotice(kTimeOut);
    postIdle();
}

void EdidPage::stopProgress() {
    timers().stop(kProgressTimer);
    popups().busy.close();
}

void EdidPage::closePleaseWait() {
    if (popups().notice.showingPleaseWait()) popups().notice.close();
}

void EdidPage::postIdle() {
    notifyMainWindow(Notification::PageBusy, 0);
}

void EdidPage::animateProgress() {
    const char* word = progressWord(kind_);
    if (!word) return;
    popups().busy.setProgressText(progressText(word, popups().busy.nextDot()));
    popups().busy.refresh();
}

std::optional<Step> EdidPage::runningStep() const {
    for (const StepGuard& g : kStepGuards)
        if (steps_.stage(static_cast<int>(g.step)) != GuardedExchange::Stage::Idle) return g.step;
    return std::nullopt;
}

bool EdidPage::operationTimersRunning() const {
    return runningStep().has_value() || guards_.isRunning(kDataBlockDelayTimer);
}

// An operation whose steps all ended without an answer that ends it (a kind changed under it by a
// refresh) would keep the progress popup open and the page busy for good. A chain query held back
// for the operation goes once it has ended, however it ended.
void EdidPage::settle() {
    if ((busy_ || timers().isRunning(kProgressTimer)) && !operationTimersRunning()) {
        stopProgress();
        if (busy_) postIdle();
        busy_ = false;
    }
    if (chainHeld_ != 0 && !exchangeInFlight()) sendChainQuery(chainHeld_);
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
    const EdidFileVerdict verdict = image_.load(read.bytes);
    if (!verdict.accepted) {
        if (verdict.notice) showNotice(kWrongFile);
        refuseFile(path, verdict.reason);
        return;
    }
    acceptedPath_ = path;
    link().trace().sent(ByteView(image_.bytes()).first(verdict.length));
    const EdidInfo info = decodeEdid(ByteView(image_.bytes()).first(verdict.length));
    fileView_ = FileView{info.summary(), info.longForm(), false};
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
