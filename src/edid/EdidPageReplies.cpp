// The "EDID" page's side of the matrix's replies: which step an answer ends, the operations' next
// steps, and the status chain that reads what each input presents.

#include "edid/EdidPage.h"

#include "link/Protocol.h"

namespace tessaroute {

using namespace edid;

namespace {

using namespace notice;
using Kind = EdidPage::OperationKind;

std::string hexByte(std::uint8_t value) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

// The step an answer belongs to; none for the standby report and frames of no kind.
std::optional<Step> answeredStep(EdidReply reply, const CommandFrame& frame) {
    switch (reply) {
        case EdidReply::PrepareDone:
            return Step::Prepare;
        case EdidReply::OutputConnection:
            return Step::Connection;
        case EdidReply::SetOneDone:
            return Step::SetOne;
        case EdidReply::DefaultOneDone:
            return Step::DefaultOne;
        case EdidReply::SetAllDone:
            return Step::SetAll;
        case EdidReply::DefaultAllDone:
            return Step::DefaultAll;
        case EdidReply::CopyAllDone:
            return Step::CopyAll;
        case EdidReply::CopyOneDone:
            return Step::CopyOne;
        case EdidReply::DownloadOneReady:
            return Step::DownloadOne;
        case EdidReply::DownloadAllReady:
            return Step::DownloadAll;
        case EdidReply::DownloadOneResult:
        case EdidReply::DownloadAllResult:
            return Step::DataBlock;
        case EdidReply::InputStatus:
            return statusStep(frame[kEdidStatusInputByte]);
        case EdidReply::None:
        case EdidReply::Standby:
            break;
    }
    return std::nullopt;
}

}  // namespace

// ---- Replies -------------------------------------------------------------------------------

EdidReplyContext EdidPage::replyContext() const {
    return EdidReplyContext{copySource_, setTarget_, copyTarget_};
}

void EdidPage::dispatch(const CommandFrame& frame) {
    if (receiveSuppressed_ && state().tcp()) {
        unexpected(frame);
        return;
    }
    const EdidReply reply = classifyEdidReply(frame.view(), replyContext());
    // The standby report counts whenever it comes.
    if (reply == EdidReply::Standby) {
        onStandby();
        return;
    }
    const std::optional<Step> step = answeredStep(reply, frame);
    // Whether the refresh's own guarded query is answered, not an unguarded read of the same input.
    const bool refreshStep = step && steps_.stage(static_cast<int>(*step)) != GuardedExchange::Stage::Idle;
    if (!step || !steps_.take(static_cast<int>(*step))) {
        unexpected(frame);
        return;
    }
    switch (reply) {
        case EdidReply::PrepareDone:
            onPrepareDone();
            break;
        case EdidReply::OutputConnection:
            onConnection(frame);
            break;
        case EdidReply::SetOneDone:
        case EdidReply::DefaultOneDone:
            onSetOneDone();
            break;
        case EdidReply::SetAllDone:
        case EdidReply::DefaultAllDone:
        case EdidReply::CopyAllDone:
            onAllInputsDone();
            break;
        case EdidReply::CopyOneDone:
            onCopyOneDone(frame);
            break;
        case EdidReply::DownloadOneReady:
            onDownloadReady(false);
            break;
        case EdidReply::DownloadAllReady:
            onDownloadReady(true);
            break;
        case EdidReply::DownloadOneResult:
            onDownloadResult(frame, false);
            break;
        case EdidReply::DownloadAllResult:
            onDownloadResult(frame, true);
            break;
        case EdidReply::InputStatus:
            onInputStatus(frame, refreshStep);
            break;
        case EdidReply::None:
        case EdidReply::Standby:
            break;
    }
}

void EdidPage::onPrepareDone() {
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
    if (frame[protocol::kValueByte] == kNoDisplay) {
        progress_.stop();
        showNotice(edidCopySourceItem(copySource_) + " is not connected" + "!");
        end(operation_, OutcomeKind::Refused, "no display on " + edidCopySourceItem(copySource_));
        return;
    }
    steps_.start(static_cast<int>(Step::Prepare));
    busy_ = true;
}

void EdidPage::onSetOneDone() {
    progress_.stop();
    busy_ = false;
    tellPageBusy(false);
    end(operation_, OutcomeKind::Done);
    // Only the target's label is read again: the kind stays Set.
    if (!allInputs(setTarget_)) readInput(inputNumber(setTarget_));
    closePleaseWait();
}

void EdidPage::onAllInputsDone() {
    progress_.stop();
    busy_ = false;
    tellPageBusy(false);
    // The result byte of these answers is not examined: the labels read next tell what took.
    end(operation_, OutcomeKind::Done);
    readAllInputs();
    closePleaseWait();
}

void EdidPage::onCopyOneDone(const CommandFrame& frame) {
    progress_.stop();
    busy_ = false;
    closePleaseWait();
    const bool copied = frame[kEdidResultByte] == kEdidSuccess;
    end(operation_, copied ? OutcomeKind::Done : OutcomeKind::Refused);
    // The label reads the input back even when another notice keeps the result's notice away.
    if (copied) readInput(inputNumber(copyTarget_));
    if (popups().notice.shown()) return;
    showNotice(copied ? kCopySucceeded : kCopyFailed);
}

void EdidPage::onDownloadReady(bool all) {
    link().send(edidDataAnnounce(all));
    // The block holds the image as it is now, whatever is chosen during the wait.
    dataBlock_ = buildEdidDataBlock(image_);
    timers().start(kDataBlockDelayTimer, kDataBlockDelayMs);
    busy_ = true;
}

void EdidPage::sendDataBlock() {
    if (state().tcp() && !state().socketConnected) {
        // Nothing would end the download otherwise.
        fullTimeOut(linkLostText(state()), OutcomeKind::LinkLost);
        return;
    }
    steps_.start(static_cast<int>(Step::DataBlock));
}

void EdidPage::onDownloadResult(const CommandFrame& frame, bool all) {
    progress_.stop();
    busy_ = false;
    const std::uint8_t result = frame[kEdidResultByte];
    if (result == kEdidFailure) {
        end(operation_, OutcomeKind::Refused);
        showNotice(kDownloadFailed);
    } else if (result == kEdidSuccess) {
        end(operation_, OutcomeKind::Done);
        if (all) {
            readAllInputs();
        } else if (!allInputs(downloadTarget_)) {
            readInput(inputNumber(downloadTarget_));
        }
        showNotice(kDownloadSucceeded);
    } else {
        end(operation_, OutcomeKind::Refused, "result " + hexByte(result));
    }
    tellPageBusy(false);
    closePleaseWait();
}

void EdidPage::onLinkLost(LinkLoss) {
    // No answer can come on a lost link: the operation ends now, not at its time-out.
    steps_.stopAll();
    timers().stop(kDataBlockDelayTimer);
    busy_ = false;
    endAll(OutcomeKind::LinkLost);
    dropChain();
    labelStale_ = labelRead_;
    changed();
}

void EdidPage::onStandby() {
    enterStandby();
    busy_ = false;
    // Unguarded reads end too: a matrix in standby gives no status.
    steps_.stopAll();
    endAll(OutcomeKind::Standby);
    dropChain();
}

void EdidPage::onInputStatus(const CommandFrame& frame, bool refreshStep) {
    const int n = frame[kEdidStatusInputByte];
    labels_[static_cast<std::size_t>(n - 1)] = edidStatusName(frame[kEdidStatusCodeByte]);
    labelRead_[static_cast<std::size_t>(n - 1)] = true;
    labelStale_[static_cast<std::size_t>(n - 1)] = false;
    // One input read back after a change of its EDID: what it uses now.
    if (n != chainAwaited_ && !refreshStep)
        publish({.operation = Operation::EdidStatus,
                 .kind = OutcomeKind::Done,
                 .target = n,
                 .detail = labels_[static_cast<std::size_t>(n - 1)]});
    if (n == chainAwaited_) {
        chainAwaited_ = 0;
        if (n < kInputs) {
            sendChainQuery(n + 1);
        } else {
            std::optional<Pending> chain = Pending{Operation::EdidStatus, 0, {}};
            end(chain, OutcomeKind::Done, statusDetail());
        }
    }
    // Only the refresh's own query moves it on or ends it: an answer about input 8 read for
    // another reason must not end another operation's busy state.
    if (!refreshStep || kind_ != Kind::StatusRefresh) return;
    if (n < kInputs) {
        steps_.start(static_cast<int>(statusStep(n + 1)));
    } else {
        progress_.stop();
        busy_ = false;
        dropChain();
        end(refresh_, OutcomeKind::Done, statusDetail());
    }
}

void EdidPage::readAllInputs() {
    dropChain();
    sendChainQuery(1);
}

// The chain's queries are unguarded and go one at a time, so one sent while an operation runs
// would land between its frames: between a download's announce and its data block it becomes
// part of the block. The next query therefore waits until the operation has ended (afterStepEnded()).
void EdidPage::sendChainQuery(int input) {
    if (exchangeInFlight()) {
        chainHeld_ = input;
        return;
    }
    chainHeld_ = 0;
    chainAwaited_ = input;
    kind_ = Kind::StatusChain;
    readInput(input);
}

void EdidPage::dropChain() {
    if (chainAwaited_ != 0) steps_.answered(static_cast<int>(statusStep(chainAwaited_)));
    chainAwaited_ = 0;
    chainHeld_ = 0;
}

}  // namespace tessaroute
