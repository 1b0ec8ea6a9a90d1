/*
 * Runs a firmware upgrade as a state machine over phase_, one part of the image after another.
 * begin() starts at offset 0; startPart() checks and announces a part, handleReply() advances on
 * the matrix's answers and onTimer() on the gaps between frames. Steps that wait for an answer run
 * through exchange_, which calls sendStep() to send or resend and timedOut() when the last wait is
 * over. After a part is written the matrix is queried until it is back, and onBackAfterReboot()
 * starts the next part or finishes. Frames, messages and the outcome leave through host_.
 */
#include "firmware/FirmwareUpgrader.h"

#include <algorithm>

#include "link/Protocol.h"
#include "page/NoticeTexts.h"

namespace tessaroute {

using namespace firmware;

namespace {

// The Step value cast to int is the guard's id, and the same cast is used wherever exchange_ is
// called. The failure wording is left out here; failureLine() looks it up itself.
std::vector<GuardedExchange::Guard> upgradeGuards() {
    std::vector<GuardedExchange::Guard> guards;
    for (const StepGuard& g : kStepGuards)
        guards.push_back({static_cast<int>(g.step), g.firstTimer, g.firstMs, g.resendMs, g.waits});
    return guards;
}

// Clamps to the largest int for the progress values: 5,000,000,000 becomes 2,147,483,647 and does
// not wrap to another number.
int asInt(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, 0x7FFFFFFF));
}

// A type without a known name has a null name and is shown as its hex value alone.
std::string typeText(std::uint8_t type) {
    const char* name = protocol::deviceTypeName(type);
    return toHex(Bytes{type}) + (name ? std::string(" (") + name + ")" : std::string());
}

std::string offsetText(const FirmwareImage& image, std::uint64_t at) {
    return toHex(Bytes{image.at(at), image.at(at + 1)}) + " at offset " + std::to_string(at);
}

}  // namespace

FirmwareUpgrader::FirmwareUpgrader(Timers& timers, UpgradeHost& host)
    : timers_(timers), host_(host), exchange_(timers, upgradeGuards()) {
    exchange_.setHandlers(
        {.send = [this](int step, int attempt) { sendStep(static_cast<Step>(step), attempt); },
         .timedOut = [this](int step) { timedOut(static_cast<Step>(step)); }});
}

// messageName may be empty but not null, as its first character is read; an empty one falls back
// to the listing name.
std::string FirmwareUpgrader::partName(int part) {
    const PartMarker& m = markerOfPart(part);
    return *m.messageName ? m.messageName : m.listingName;
}

// The wording comes from the step's guard; a step without one gets the "Upgrading" form. The line
// ends in a line break, which timedOut() cuts off again for the outcome's detail.
std::string FirmwareUpgrader::failureLine(Step step, int part) {
    const auto guard = guardOf(step);
    if (guard && guard->failure == FailureWording::NotWritten)
        return "Time out: " + partName(part) + " was not reported written\r\n";
    const bool writeTo = guard && guard->failure == FailureWording::WriteTo;
    return (writeTo ? "Write to " : "Upgrading ") + partName(part) + " failed\r\n";
}

// ---- Sending ----

void FirmwareUpgrader::sendStep(Step step, int attempt) {
    // Attempt 0 is the first send, anything higher a resend. Both announce steps send the same
    // frame and differ only in their guards, and so in the failure wording.
    switch (step) {
        case Step::AnnouncePart1:
        case Step::Announce:
            host_.sendFrame(startFrame(currentPart_));
            break;
        case Step::FirstPreparation:
            host_.sendFrame(upgradeFrame(UpgradeCommand::FirstPreparation));
            break;
        case Step::SecondPreparation:
            host_.sendFrame(upgradeFrame(UpgradeCommand::SecondPreparation));
            break;
        case Step::FirstBlock:
        case Step::Block:
            // The header went before the gap; a resend sends both back to back.
            if (attempt > 0) sendBlockHeader(static_cast<std::size_t>(blockNumber_));
            // pending_ stays filled until the next block is prepared, so a resend carries the same
            // bytes.
            host_.sendRaw(pending_.view());
            break;
        case Step::Reboot:
            host_.sendFrame(upgradeFrame(UpgradeCommand::DeviceQuery));
            break;
        case Step::Written:
            break;  // a wait only: the matrix writes the part by itself
    }
}

// The header holds the block number in one byte, so only the low eight bits of k are sent. The
// index of the last block decides whether the final form of the header is used.
void FirmwareUpgrader::sendBlockHeader(std::size_t k) {
    const std::size_t n = lastBlock(plan().dataLength);
    host_.sendFrame(blockHeader(markerOfPart(currentPart_).blockPart, static_cast<std::uint8_t>(k & 0xFF),
                                usesFinalHeader(k, n)));
}

// Must run once for each new block, because it also counts the block's bytes. A full block is
// counted even if the last one holds less data, hence the limit: a count of 1024 with a maximum of
// 1000 gives min(1023, 1000) = 1000.
void FirmwareUpgrader::prepareBlock(std::size_t k) {
    pending_ = image_.dataFrame(plan().dataStart, k);
    // The position follows every byte copied; the bar ends at the part's last data byte.
    progressCount_ += kBlockSize;
    progressPosition_ =
        asInt(std::min<std::uint64_t>(progressCount_ - 1, static_cast<std::uint64_t>(progressMaximum_)));
}

// Only the header leaves now. The data follows when kFirstDataTimer fires and onTimer() starts the
// FirstBlock step, so the wait for an answer is measured from the data.
void FirmwareUpgrader::sendFirstBlock() {
    blockNumber_ = 0;
    sendBlockHeader(0);
    prepareBlock(0);
    phase_ = Phase::FirstBlockGap;
    timers_.start(kFirstDataTimer, kFirstDataDelayMs);
}

// ---- Parts ----

void FirmwareUpgrader::begin() {
    if (running_) return;
    // A new number makes a notice callback left from an earlier run do nothing.
    ++generation_;
    ends_ = {};
    plans_ = {};
    started_ = {};
    currentPart_ = 0;
    blockNumber_ = 0;
    progressCount_ = 0;
    running_ = true;
    // False tells startPart() that nothing has been sent yet, so an unknown marker ends the run
    // without a line in the messages.
    startPart(0, false);
    changed();
}

// Checks the marker, a repeated part and the data length before anything of the part is recorded
// or sent. Each failed check ends the run by itself; the caller only has to call changed()
// afterwards.
void FirmwareUpgrader::startPart(std::uint64_t markerAt, bool afterReboot) {
    const PartMarker* marker = markerOf(image_.at(markerAt), image_.at(markerAt + 1));
    if (!marker) {
        host_.showNotice(kUpgradeFailed, notice::kNoticeMs);
        if (!afterReboot) {
            // Nothing was sent; the button keeps its state.
            running_ = false;
            phase_ = Phase::Idle;
            host_.upgradeEnded(OutcomeKind::NotSent, "no firmware part at the start of the image");
            return;
        }
        const std::string why = "No firmware part starts with " + offsetText(image_, markerAt);
        endWith(why + ": upgrade stopped\r\n", OutcomeKind::NotSent, why);
        return;
    }
    const int part = marker->part;
    // Each part may start once in a run, which also bounds the number of rounds through the
    // reboot.
    if (started_[static_cast<std::size_t>(part)]) {
        host_.showNotice(kUpgradeFailed, notice::kNoticeMs);
        const std::string why = offsetText(image_, markerAt) + " repeats " + partName(part);
        endWith(why + ": upgrade stopped\r\n", OutcomeKind::NotSent, why);
        return;
    }
    const PartPlan next = planPart(image_, part, markerAt, ends_);
    // A length equal to the limit is refused too; part 4 is exempt.
    if (part != 4 && next.dataLength >= kPartDataLimit) {
        host_.showNotice(kRefusedNotice, notice::kNoticeMs);
        const std::string why = partName(part) + " has " + std::to_string(next.dataLength) + " data bytes, " +
                                std::to_string(kPartDataLimit) + " or more";
        endWith(why + ": nothing sent\r\n", OutcomeKind::NotSent, why);
        return;
    }
    started_[static_cast<std::size_t>(part)] = true;
    plans_[static_cast<std::size_t>(part)] = next;
    // Used twice later: by planPart() for the parts that follow, and as the offset at which the
    // next marker is read.
    ends_[static_cast<std::size_t>(part)] = next.end;
    currentPart_ = part;
    upgradeEnabled_ = false;
    phase_ = Phase::Announced;
    // The phase is set first, since handleReply() accepts an answer to the announcement only while
    // it is Announced.
    exchange_.start(static_cast<int>(part == 1 ? Step::AnnouncePart1 : Step::Announce));
    // Part 4 gets no "Upgrading" line and leaves the progress bar as it was.
    if (part != 4) {
        host_.appendMessage("Upgrading " + partName(part) + "...\r\n");
        progressMaximum_ = asInt(next.dataLength);
        progressPosition_ = 0;
    }
}

// ---- Replies ----

bool FirmwareUpgrader::sendingBlocks() const {
    // Covers a part from its first header until it is reported written, including the gaps.
    // Callers that must not act in a gap test for that themselves.
    switch (phase_) {
        case Phase::FirstBlockGap:
        case Phase::FirstBlockSent:
        case Phase::BlockGap:
        case Phase::BlockSent:
        case Phase::AwaitWritten:
            return true;
        default:
            return false;
    }
}

// Returns true only if the frame moved the upgrade on. In the conditions take() stands last, so a
// reply that does not fit the phase or the part leaves the running exchange untouched.
bool FirmwareUpgrader::handleReply(const CommandFrame& frame) {
    // While the time-out notice is open the failure is settled, and a late answer must not revive
    // the run.
    if (!running_ || phase_ == Phase::Failing) return false;
    const auto reply = matchUpgradeReply(frame);
    if (!reply) return false;
    const bool announced = phase_ == Phase::Announced;
    switch (reply->kind) {
        case UpgradeReply::Part1Accepted:
            if (!announced || currentPart_ != 1 || !exchange_.take(static_cast<int>(Step::AnnouncePart1)))
                return false;
            phase_ = Phase::PreparationDelay;
            timers_.start(kPreparationDelayTimer, kPreparationDelayMs);
            break;
        case UpgradeReply::Part1Refused:
            // No take() is needed for a refusal, because endWith() stops the exchanges.
            if (currentPart_ != 1 || !answerAwaited()) return false;
            host_.showNotice(kPart1Refused, notice::kNoticeMs);
            endWith(failureLine(Step::AnnouncePart1, 1), OutcomeKind::Refused, partName(1));
            break;
        case UpgradeReply::PreparationAnswered:
            // Both preparation commands get the same kind of answer, so the phase tells which one
            // it belongs to: the first leads to the second command, the second to block 0.
            if (phase_ == Phase::FirstPreparation &&
                exchange_.take(static_cast<int>(Step::FirstPreparation))) {
                phase_ = Phase::SecondPreparation;
                exchange_.start(static_cast<int>(Step::SecondPreparation));
            } else if (phase_ == Phase::SecondPreparation &&
                       exchange_.take(static_cast<int>(Step::SecondPreparation))) {
                sendFirstBlock();
            } else {
                return false;
            }
            break;
        case UpgradeReply::Part2Accepted:
        case UpgradeReply::Part3Accepted: {
            const int part = reply->kind == UpgradeReply::Part2Accepted ? 2 : 3;
            if (!announced || currentPart_ != part || !exchange_.take(static_cast<int>(Step::Announce)))
                return false;
            // Parts 2 and 3 go straight from the announcement to their blocks, without the
            // preparation commands of part 1.
            sendFirstBlock();
            break;
        }
        case UpgradeReply::Part2Refused:
            if (currentPart_ != 2 || !answerAwaited()) return false;
            host_.showMessageBox(kPart2Refused);
            endWith(std::string(kPart2Refused) + "\r\n", OutcomeKind::Refused, partName(2));
            break;
        case UpgradeReply::BlockReceived:
            if (!sendingBlocks() || reply->part != markerOfPart(currentPart_).blockPart) return false;
            // The matrix takes the bytes after a header as that block's data, so nothing may come
            // between them: an acknowledgement in the gap (a repeated one) is let go.
            if (phase_ == Phase::FirstBlockGap || phase_ == Phase::BlockGap) return false;
            // Only the block in flight is acknowledged; after the last one nothing more is.
            if (!exchange_.take(
                    static_cast<int>(phase_ == Phase::FirstBlockSent ? Step::FirstBlock : Step::Block)))
                return false;
            onBlockReceived(currentPart_, reply->block);
            break;
        case UpgradeReply::PartWritten:
            if (!sendingBlocks() || reply->part != markerOfPart(currentPart_).blockPart) return false;
            // In a gap the header is out and its data still has to follow, so the report is
            // ignored. It does count while a block still awaits its acknowledgement.
            if (phase_ == Phase::FirstBlockGap || phase_ == Phase::BlockGap) return false;
            onPartWritten(currentPart_);
            break;
        case UpgradeReply::DeviceBack:
            if (!rebooting() || !exchange_.take(static_cast<int>(Step::Reboot))) return false;
            onBackAfterReboot(reply->deviceType);
            break;
    }
    changed();
    return true;
}

// The next block follows from the acknowledged number, not from the own counter. With block 5 in
// flight, an answer for 5 leads to block 6; an answer for 4 gives 5 again, so the header is
// repeated and the data in pending_ is reused.
void FirmwareUpgrader::onBlockReceived(int part, std::uint8_t k) {
    (void)part;
    exchange_.answered(static_cast<int>(Step::FirstBlock));
    exchange_.answered(static_cast<int>(Step::Block));
    timers_.stop(kFirstDataTimer);
    timers_.stop(kDataTimer);
    const std::size_t next = std::size_t{k} + 1;
    const bool again = static_cast<int>(next) == blockNumber_;
    blockNumber_ = static_cast<int>(next);
    // If the last block is 9, its acknowledgement gives 10: there is no further header, only the
    // wait for the written report.
    if (next > lastBlock(plan().dataLength)) {
        phase_ = Phase::AwaitWritten;
        exchange_.start(static_cast<int>(Step::Written));
        return;
    }
    sendBlockHeader(next);
    // A block sent once more is ready already, and its bytes were counted.
    if (!again) prepareBlock(next);
    phase_ = Phase::BlockGap;
    timers_.start(kDataTimer, kDataDelayMs);
}

// May be reached from a sent block as well as from the final wait, so the exchanges of all three
// steps are closed.
void FirmwareUpgrader::onPartWritten(int part) {
    exchange_.answered(static_cast<int>(Step::FirstBlock));
    exchange_.answered(static_cast<int>(Step::Block));
    exchange_.answered(static_cast<int>(Step::Written));
    // A part of no data bytes has nothing to count: its bar still ends full.
    if (progressMaximum_ == 0) progressMaximum_ = 1;
    progressPosition_ = progressMaximum_;
    timers_.stop(kFirstDataTimer);
    timers_.stop(kDataTimer);
    phase_ = Phase::Rebooting;
    // Part 1 is called complete only in onBackAfterReboot(), the other parts already here.
    if (part == 1) {
        host_.appendMessage(kRebooting);
        exchange_.start(static_cast<int>(Step::Reboot));
        return;
    }
    host_.appendMessage(partName(part) + " upgrading complete\r\n");
    exchange_.start(static_cast<int>(Step::Reboot));
    host_.appendMessage(kRebooting);
}

void FirmwareUpgrader::onBackAfterReboot(std::uint8_t deviceType) {
    // startPart() does not reset this count, so without this line the next part's bar would start
    // from the old total.
    progressCount_ = 0;
    host_.appendMessage(kRebootOk);
    // A different type is reported but does not stop the upgrade. The new type is then kept, so a
    // reboot after the next part is compared with it.
    if (deviceType_ && *deviceType_ != deviceType)
        host_.appendMessage("The matrix reports device type " + typeText(deviceType) + " after the reboot, " +
                            typeText(*deviceType_) + " before\r\n");
    deviceType_ = deviceType;
    exchange_.answered(static_cast<int>(Step::Reboot));
    exchange_.answered(static_cast<int>(Step::Block));
    if (currentPart_ == 1) host_.appendMessage(partName(1) + " upgrading complete\r\n");
    const std::uint64_t end = ends_[static_cast<std::size_t>(currentPart_)];
    // The next part starts where this one ended: an end of 70,000 in an image of 120,000 bytes
    // continues at 70,000, while an end equal to the length finishes. After part 4 the run
    // finishes whatever the length.
    if (currentPart_ <= 3 && end < image_.length()) {
        startPart(end, true);
        return;
    }
    phase_ = Phase::Idle;
    ++generation_;
    host_.appendMessage(kSuccess);
    upgradeEnabled_ = true;
    // Cleared before the host is told, so the host no longer finds a run in progress.
    running_ = false;
    host_.notifyIdle();
    host_.upgradeEnded(OutcomeKind::Done, partsStarted());
}

// Part numbers start at 1, so entry 0 is skipped. The names come in order of part number, not in
// the order the parts were started.
std::string FirmwareUpgrader::partsStarted() const {
    std::string names;
    for (int part = 1; part < static_cast<int>(started_.size()); ++part) {
        if (!started_[static_cast<std::size_t>(part)]) continue;
        if (!names.empty()) names += ", ";
        names += partName(part);
    }
    return names;
}

// An extra query outside exchange_: it neither restarts the current wait nor uses up one of the
// eight.
void FirmwareUpgrader::resendDeviceQuery() {
    if (rebooting()) host_.sendFrame(upgradeFrame(UpgradeCommand::DeviceQuery));
}

// ---- Timers and endings ----

bool FirmwareUpgrader::onTimer(int id) {
    // The guarded steps get the id first; what remains are the three plain gaps.
    if (exchange_.onTimer(id)) {
        changed();
        return true;
    }
    if (id != kPreparationDelayTimer && id != kFirstDataTimer && id != kDataTimer) return false;
    // Each gap runs once. If its phase has passed meanwhile, the timer is still taken as handled
    // but nothing is sent.
    timers_.stop(id);
    if (id == kPreparationDelayTimer && phase_ == Phase::PreparationDelay) {
        phase_ = Phase::FirstPreparation;
        exchange_.start(static_cast<int>(Step::FirstPreparation));
    } else if (id == kFirstDataTimer && phase_ == Phase::FirstBlockGap) {
        phase_ = Phase::FirstBlockSent;
        exchange_.start(static_cast<int>(Step::FirstBlock));
    } else if (id == kDataTimer && phase_ == Phase::BlockGap) {
        phase_ = Phase::BlockSent;
        // Sends the prepared data and starts the wait. By its guard a later block fails after 7000
        // + 8000 ms, 15 seconds, with one resend in between.
        exchange_.start(static_cast<int>(Step::Block));
    }
    changed();
    return true;
}

void FirmwareUpgrader::stopTimers() {
    exchange_.stopAll();
    for (int id : {kPreparationDelayTimer, kFirstDataTimer, kDataTimer}) timers_.stop(id);
}

// The common end of a run that did not succeed. Timers stop first so that no step can resend, and
// the new generation drops a waiting notice callback. It does not call changed(); that is left to
// the callers.
void FirmwareUpgrader::endWith(const std::string& line, OutcomeKind kind, const std::string& detail) {
    stopTimers();
    ++generation_;
    phase_ = Phase::Idle;
    upgradeEnabled_ = true;
    host_.appendMessage(line);
    running_ = false;
    host_.notifyIdle();
    host_.upgradeEnded(kind, detail);
}

void FirmwareUpgrader::stop(const std::string& line, OutcomeKind kind, bool flushData) {
    if (!running_) return;
    // In a gap the matrix has the header and takes the next bytes as the block's data. Sending the
    // prepared data completes the block before other frames follow.
    if (flushData && (phase_ == Phase::FirstBlockGap || phase_ == Phase::BlockGap))
        host_.sendRaw(pending_.view());
    // The detail is the line up to its line break; a line without one is used whole.
    endWith(line, kind, line.substr(0, line.find("\r\n")));
    changed();
}

// Only the first half of a failure: the timers stop and the phase becomes Failing, but running_
// stays true until the notice closes. The callback then writes the line and ends the run.
void FirmwareUpgrader::timedOut(Step step) {
    stopTimers();
    phase_ = Phase::Failing;
    const std::string line = failureLine(step, currentPart_);
    // A notice already on screen is not replaced; the failure then waits for that one to close.
    if (!host_.noticeShowing()) host_.showNotice(notice::kTimeOut, notice::kNoticeMs);
    host_.whenNoticeClosed([this, line, generation = generation_, alive = std::weak_ptr<int>(alive_)] {
        // The callback may come late. alive is tested first, because the members may be read only
        // while the object exists; the other two tests drop a run that has ended or been replaced.
        if (alive.expired() || generation != generation_ || phase_ != Phase::Failing) return;
        endWith(line, OutcomeKind::TimedOut, line.substr(0, line.find("\r\n")));
        changed();
    });
}

}  // namespace tessaroute
