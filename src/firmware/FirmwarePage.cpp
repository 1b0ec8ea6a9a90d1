#include "firmware/FirmwarePage.h"

#include "link/Protocol.h"

namespace tessaroute {

using namespace protocol;

namespace {

constexpr const char* kStandbyLine = "Matrix is in standby mode: upgrade stopped\r\n";
constexpr const char* kTcpLostLine = "The matrix closed the TCP link: upgrade stopped\r\n";
constexpr const char* kComLostLine = "The COM link was lost: upgrade stopped\r\n";
constexpr const char* kVersionGap = "          ";  // ten blanks

bool isFirmwareName(const std::string& path) {
    return path.ends_with(".fw") || path.ends_with(".BIN");
}

}  // namespace

FirmwarePage::FirmwarePage(PageServices services, SerialPort& serial, Timers& timers, Files& files)
    : PageBase(PageId::Firmware, services, serial, timers, kNoticeTimer),
      deviceQueries_(timers, {}),
      files_(files),
      upgrader_(timers, *this),
      keyText_(toHex(Bytes{firmware::kScrambleKey})) {
    // An installer whose files use another key keeps it from run to run.
    if (const auto key = firmware::parseScrambleKey(settings().value(stored::kFirmwareKey).value_or(""))) {
        key_ = *key;
        keyText_ = toHex(Bytes{key_});
        merger_.setScrambleKey(key_);
    }
    // Opened quietly here, and only on a COM link the operator has open; the take-over step reports
    // a port that does not open.
    openPortIfComOpen();
}

CommandFrame FirmwarePage::statusQuery(std::uint8_t command) {
    return CommandFrame::build({kStatusGroup, command});
}

// ---- Page ----

void FirmwarePage::onPageLabelClicked(PageId target) {
    upgradeRepliesAllowed_ = false;
    // Left, or entered afresh: the device line's answers of before no longer count.
    deviceQueries_.stopAll();
    if (target == PageId::Firmware) {
        upgradeAsked_ = false;
        querySent_ = false;
    }
}

void FirmwarePage::takeOver() {
    if (linkTakenOver()) {
        querySent_ = true;
        // An upgrade started since the switch takes the device answers for itself, and the query's
        // write would purge an answer of the upgrade's that the serial port has not yet read.
        if (!upgrader_.running()) {
            link().sendRaw(statusQuery(kDeviceTypeQuery).view(), PageLink::Trace::None);
            deviceQueries_.await(kTypeAsked);
        }
    }
    changed();
}

void FirmwarePage::releaseSerial() {
    // Only a failed port reaches here mid-upgrade: the page labels are dead meanwhile.
    if (upgrader_.running() && !state().tcp()) {
        upgrader_.stop(kComLostLine);
        PageBase::showNotice(linkLostText(state()));
    }
    link().releaseSerial();
    changed();
}

void FirmwarePage::onSocketEvent(SocketEvent event, int error) {
    const bool read = link().handleSocketEvent(event, error);
    if (event == SocketEvent::Connect && reconnecting_) {
        reconnecting_ = false;
        if (error == 0) {
            link().tcpBuffer().clear();
            // The query missed while the link was down, not a new query of the wait.
            upgrader_.resendDeviceQuery();
            reconnectedSinceQuery_ = true;
        }
    } else if (event == SocketEvent::Close) {
        onTcpClosed();
    }
    if (read) readTcp();
    changed();
}

void FirmwarePage::onSerialByte(std::uint8_t byte, int portNumber) {
    // Nothing is traced on this page, and no checksum is tested.
    if (auto gathered = link().gatherSerialByte(byte, portNumber, PageLink::ReceivedTrace::None))
        dispatchFrame(gathered->frame, LinkMode::Serial);
    changed();
}

void FirmwarePage::onTimer(int id) {
    if (id == noticeTimerId())
        closeNotice();
    else
        upgrader_.onTimer(id);
    changed();
}

// ---- Receiving ----

void FirmwarePage::readTcp() {
    // Read all the same, so the socket drains; only the active page acts on what it brings.
    const std::vector<CommandFrame> frames = link().readTcpFrames();
    if (!state().tcp() || !active()) return;
    for (const CommandFrame& frame : frames) dispatchFrame(frame, LinkMode::Tcp);
}

void FirmwarePage::dispatchFrame(const CommandFrame& frame, LinkMode via) {
    if (!CommandFrame::hasHeader(frame.view())) return;
    if (frame.isStandbyNotice()) {
        if (via == LinkMode::Serial || querySent_) onStandby();
        return;
    }
    if (!upgradeAsked_ && frame.group() == kStatusGroup) {
        switch (frame.command()) {
            case kDeviceTypeQuery:
                onDeviceType(frame, via);
                return;
            case kSizeQuery:
                onDeviceSize(frame, via);
                return;
            case kVersionQuery:
                onVersion(frame, via);
                return;
            default:
                break;
        }
    }
    if ((via == LinkMode::Tcp && !upgradeRepliesAllowed_) || !upgrader_.handleReply(frame)) unexpected(frame);
}

void FirmwarePage::onDeviceType(const CommandFrame& frame, LinkMode via) {
    if (!deviceQueries_.take(kTypeAsked)) {
        unexpected(frame);
        return;
    }
    upgrader_.setDeviceType(frame[kPortByte]);
    if (const char* name = deviceTypeName(frame[kPortByte])) deviceText(via) = name;
    link().sendRaw(statusQuery(kSizeQuery).view(), PageLink::Trace::None);
    deviceQueries_.await(kSizeAsked);
}

void FirmwarePage::onDeviceSize(const CommandFrame& frame, LinkMode via) {
    if (!deviceQueries_.take(kSizeAsked)) {
        unexpected(frame);
        return;
    }
    std::string& text = deviceText(via);
    text =
        "Device: " + text + " " + std::to_string(frame[kPortByte]) + "x" + std::to_string(frame[kValueByte]);
    link().sendRaw(statusQuery(kVersionQuery).view(), PageLink::Trace::None);
    deviceQueries_.await(kVersionAsked);
}

void FirmwarePage::onVersion(const CommandFrame& frame, LinkMode via) {
    if (!deviceQueries_.take(kVersionAsked)) {
        unexpected(frame);
        return;
    }
    deviceLine_ = deviceText(via) + kVersionGap + "Version: " + std::to_string(frame[kPortByte]) + "." +
                  std::to_string(frame[kValueByte]);
    deviceLineStale_ = false;
}

void FirmwarePage::onLinkLost(LinkLoss) {
    deviceLineStale_ = !deviceLine_.empty();
    changed();
}

void FirmwarePage::onStandby() {
    // Before the popups close: a time-out waiting on the notice must not end it a second time.
    upgrader_.stop(kStandbyLine, OutcomeKind::Standby, true);
    deviceQueries_.stopAll();
    reconnecting_ = false;
    enterStandby();
}

void FirmwarePage::onTcpClosed() {
    // A failure already under way ends with its own line.
    if (!upgrader_.running() || upgrader_.phase() == FirmwareUpgrader::Phase::Failing) return;
    if (upgrader_.rebooting()) {
        // Otherwise the next query of the wait connects again.
        if (!reconnectedSinceQuery_) reconnectForReboot();
        return;
    }
    upgrader_.stop(kTcpLostLine);
    PageBase::showNotice(linkLostText(state()));
}

// The matrix may drop the link while it reboots: connect again, as a page switch does; the device
// query goes out once the new connection is up.
void FirmwarePage::reconnectForReboot() {
    if (reconnecting_) return;
    reconnecting_ = true;
    reconnectedSinceQuery_ = true;
    link().connectTcp(this);
}

// ---- UpgradeHost ----

void FirmwarePage::sendFrame(const CommandFrame& frame) {
    if (upgrader_.rebooting()) reconnectedSinceQuery_ = false;
    if (state().tcp() && !state().socketConnected && upgrader_.rebooting()) {
        reconnectForReboot();
        return;
    }
    link().sendRaw(frame.view(), PageLink::Trace::None);
}

void FirmwarePage::sendRaw(ByteView bytes) {
    link().sendRaw(bytes, PageLink::Trace::None);
}

void FirmwarePage::upgradeEnded(OutcomeKind kind, const std::string& detail) {
    publish({.operation = Operation::FirmwareUpgrade, .kind = kind, .detail = detail});
    if (kind != OutcomeKind::Done) return;
    // The device line shows the version the new firmware reports; the device is the one the
    // reboot wait saw come back.
    upgradeAsked_ = false;
    upgradeRepliesAllowed_ = false;
    if (state().tcp() ? !state().socketConnected : !state().comOpen) return;
    link().sendRaw(statusQuery(kVersionQuery).view(), PageLink::Trace::None);
    deviceQueries_.await(kVersionAsked);
}

void FirmwarePage::notifyIdle() {
    reconnecting_ = false;
    tellPageBusy(false);
}

// ---- Controls ----

void FirmwarePage::upgradeClicked() {
    if (upgrader_.running()) {
        publish({.operation = Operation::FirmwareUpgrade, .kind = OutcomeKind::NotSent, .detail = "busy"});
        return;
    }
    upgradeAsked_ = true;
    upgradeRepliesAllowed_ = true;
    // The upgrade takes the device answers for itself from now on.
    deviceQueries_.stopAll();
    if (!linkReadyOrNotice()) {
        publish(
            {.operation = Operation::FirmwareUpgrade, .kind = OutcomeKind::NotSent, .detail = kLinkNotOpen});
        changed();
        return;
    }
    if (upgrader_.image().empty()) {
        // Nothing is sent: the line says why, the notice is the failed start's.
        insertMessage("Nothing to upgrade: " +
                      (fileRefusal_.empty() ? std::string("no firmware file is loaded") : pathBox()) +
                      "\r\n");
        PageBase::showNotice(FirmwareUpgrader::kUpgradeFailed);
        publish({.operation = Operation::FirmwareUpgrade,
                 .kind = OutcomeKind::NotSent,
                 .detail = fileRefusal_.empty() ? std::string("no firmware file is loaded") : pathBox()});
        changed();
        return;
    }
    upgrader_.begin();
    changed();
}

void FirmwarePage::clearClicked() {
    messages_.clear();
    if (messagesView_.clear) messagesView_.clear();
    changed();
}

void FirmwarePage::openFileClicked() {
    if (!openEnabled()) return;
    files_.chooseFileToOpen(kFirmwareFilter,
                            [this](const std::optional<std::string>& path) { onFirmwareChosen(path); });
}

void FirmwarePage::onFirmwareChosen(const std::optional<std::string>& path) {
    // Any other ending is ignored without a message.
    if (!path || !isFirmwareName(*path) || !openEnabled()) return;
    filePath_ = *path;
    loadFile();
    changed();
}

// Whatever ends a load, the image of an earlier file is gone: a failed load leaves nothing that
// "Upgrade" could send.
void FirmwarePage::loadFile() {
    upgrader_.setImage(FirmwareImage());
    upgrader_.clearProgress();
    fileRefusal_.clear();
    keyRefusal_.clear();
    fileUnreadable_ = false;
    const FileRead read = files_.read(filePath_, firmware::kFileCapacity);
    if (read.problem == FileRead::Problem::TooLarge) {
        insertMessage(firmware::tooLargeLine(read.size));
        refuseFile(read.reason(firmware::kFileCapacity));
        PageBase::showNotice(firmware::kRefusedNotice);
        return;
    }
    if (!read.ok()) {
        fileUnreadable_ = true;
        refuseFile(read.reason(firmware::kFileCapacity));
        showFileError(filePath_);
        return;
    }
    if (!keyValid_) {
        refuseFile(kInvalidKey);
        keyRefusal_ = kInvalidKey;
        return;
    }
    firmware::FirmwareLoad load = firmware::loadFirmware(read.bytes, key_);
    for (const std::string& line : load.check.lines) insertMessage(line);
    if (load.image) {
        upgrader_.setImage(std::move(*load.image));
        return;
    }
    std::string why = load.check.lines.empty() ? std::string("refused") : load.check.lines.back();
    while (why.ends_with('\n') || why.ends_with('\r')) why.pop_back();
    refuseFile(why);
    PageBase::showNotice(firmware::kRefusedNotice);
}

void FirmwarePage::refuseFile(const std::string& why) {
    fileRefusal_ = why;
}

std::string FirmwarePage::pathBox() const {
    if (fileRefusal_.empty()) return filePath_;
    const auto separator = filePath_.find_last_of("/\\");
    return filePath_.substr(separator == std::string::npos ? 0 : separator + 1) + " refused: " + fileRefusal_;
}

void FirmwarePage::setKeyText(const std::string& text) {
    keyText_ = text;
    keyRefusal_.clear();
    const auto key = firmware::parseScrambleKey(text);
    keyValid_ = key.has_value();
    // A file refused for want of a key is read again once one is typed.
    const bool waitingForKey = fileRefusal_ == kInvalidKey;
    if (key && (*key != key_ || waitingForKey)) {
        key_ = *key;
        merger_.setScrambleKey(key_);
        settings().setValue(stored::kFirmwareKey, toHex(Bytes{key_}));
        // The file on show is read again with the new key.
        if (!filePath_.empty() && openEnabled()) loadFile();
    }
    changed();
}

void FirmwarePage::openImageClicked(std::size_t slot) {
    if (slot >= FirmwareMerger::kSlots) return;
    files_.chooseFileToOpen(
        slot == FirmwareMerger::kMain ? kMainImageFilter : kImageFilter,
        [this, slot](const std::optional<std::string>& path) { onImageChosen(slot, path); });
}

void FirmwarePage::onImageChosen(std::size_t slot, const std::optional<std::string>& path) {
    if (!path) return;
    const auto result = merger_.chooseImage(slot, *path, files_.read(*path, FirmwareMerger::kSlotCapacity));
    if (result.choice == FirmwareMerger::Choice::Unreadable) showFileError(*path);
    if (result.choice == FirmwareMerger::Choice::Refused) insertMessage(result.line);
    changed();
}

void FirmwarePage::mergeClicked() {
    if (!keyValid_) {
        keyRefusal_ = kInvalidKey;
        changed();
        return;
    }
    keyRefusal_.clear();
    FirmwareMerger::MergeResult result = merger_.merge();
    for (const std::string& line : result.lines) insertMessage(line);
    for (std::size_t slot = 0; slot < FirmwareMerger::kSlots; ++slot)
        if (result.present[slot]) versionBoxes_[slot].fill("0");
    if (result.writes()) {
        if (files_.write(result.outputPath, result.file))
            insertMessage(result.completionLine);
        else
            showFileError(result.outputPath);
    }
    changed();
}

// ---- Shared ----

void FirmwarePage::insertMessage(const std::string& text) {
    messages_ += text;
    if (messagesView_.insert) messagesView_.insert(text);
}

void FirmwarePage::showFileError(const std::string& path) {
    popups().messageBox.show(path + "\nThe file cannot be opened or written.");
}

void FirmwarePage::changed() {
    if (changeHandler_) changeHandler_();
}

}  // namespace tessaroute
