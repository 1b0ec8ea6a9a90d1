/*
 * Simulates the matrix as seen over the link, with faults that can be switched on. handle() sorts
 * incoming bytes by size into EDID blocks, firmware data frames and commands. A command gets its
 * faults from faultsFor(), is met by a standby notice, a refusal or model(), and has its replies
 * dropped or spoiled in applyToReplies(). Firmware data takes upgradeData() with faults of its
 * own. The firmware model knows no faults, so this code rewrites its input or replaces its output.
 * Time comes from the caller and is kept in now_, which never runs backwards.
 */
#include "sim/MatrixDevice.h"

#include <algorithm>
#include <utility>

#include "link/Protocol.h"

namespace tessaroute::sim {

namespace {

using namespace protocol;

// On travels as zero, so the settings are mapped by hand and not sent as a bool.
constexpr std::uint8_t kOn = 0x00;
constexpr std::size_t kAnswerMarker = 18;

// Ports count from 1. Callers index with n - 1, so 0 has to be refused here.
bool isPort(std::uint8_t n) {
    return n >= 1 && n <= MatrixDevice::kPorts;
}

// Reply layout of the status, setting and route answers: value 1 at byte 4, value 2 at byte 6.
CommandFrame reply(std::uint8_t group, std::uint8_t command, std::uint8_t byte4, std::uint8_t byte6) {
    return CommandFrame::build({group, command, byte4, 0x00, byte6});
}

}  // namespace

// The records of used-up first faults go too, so a fault set again for the same key fires again.
void MatrixDevice::clearFaults() {
    faults_ = {};
    firstDropped_.clear();
    firstCorrupted_.clear();
}

Bytes MatrixDevice::standbyNotice() {
    const auto frame = CommandFrame::build({kStandby, kStandby});
    return Bytes(frame.view().begin(), frame.view().end());
}

// Answers only a datagram of exactly the one request byte. The MAC address goes first, the IP
// address from byte 6, the marker at bytes 18 and 19; bytes not written stay zero.
std::optional<Bytes> MatrixDevice::discoveryAnswer(ByteView datagram) const {
    if (datagram.size() != 1 || datagram[0] != kDiscoveryRequest) return std::nullopt;
    Bytes answer(kDiscoveryAnswerSize, 0x00);
    std::copy(state_.mac.begin(), state_.mac.end(), answer.begin());
    std::copy(state_.ip.begin(), state_.ip.end(), answer.begin() + 6);
    answer[kAnswerMarker] = 0x77;
    answer[kAnswerMarker + 1] = 0x88;
    return answer;
}

// Combines the faults of all matching keys: flags add up and the higher chance wins, while the
// delay and the first-only faults come from the most specific key. A key with a group but no param
// scores 1, so its delay of 200 beats 500 under a key with neither, which scores 0. On a tie the
// key met first wins.
CommandFaults MatrixDevice::faultsFor(const CommandFrame& frame, FirstKeys& first) const {
    CommandFaults merged;
    int delaySpecificity = -1;
    int dropSpecificity = -1;
    int corruptSpecificity = -1;
    for (const auto& [key, f] : faults_.commands) {
        if (!key.matches(frame)) continue;
        const int specificity = (key.group >= 0) + (key.param >= 0);
        merged.silent |= f.silent;
        merged.badChecksum |= f.badChecksum;
        merged.unsignedSumOnly |= f.unsignedSumOnly;
        merged.standby |= f.standby;
        merged.close |= f.close;
        merged.hold |= f.hold;
        merged.lossChance = std::max(merged.lossChance, f.lossChance);
        merged.badChecksumChance = std::max(merged.badChecksumChance, f.badChecksumChance);
        if (f.delayMs > 0 && specificity > delaySpecificity) {
            merged.delayMs = f.delayMs;
            delaySpecificity = specificity;
        }
        if (f.dropFirst && specificity > dropSpecificity) {
            merged.dropFirst = true;
            first.drop = &key;
            dropSpecificity = specificity;
        }
        if (f.badChecksumFirst && specificity > corruptSpecificity) {
            merged.badChecksumFirst = true;
            first.badChecksum = &key;
            corruptSpecificity = specificity;
        }
    }
    return merged;
}

std::optional<CommandFrame> MatrixDevice::answer(const CommandFrame& request) {
    if (EdidModel::handles(request)) return edid_.answer(request, state_.outputConnected);
    const std::uint8_t p1 = request[4];
    switch (request.group()) {
        case kStatusGroup:
            switch (request.command()) {
                case kDeviceTypeQuery:
                    return reply(kStatusGroup, kDeviceTypeQuery, state_.typeCode, 0x00);
                case kSizeQuery:
                    return reply(kStatusGroup, kSizeQuery, state_.sizeInputs, state_.sizeOutputs);
                case kVersionQuery:
                    return reply(kStatusGroup, kVersionQuery, state_.versionMajor, state_.versionMinor);
                case kInputConnectionQuery:
                    if (!isPort(p1)) return std::nullopt;
                    return reply(kStatusGroup, kInputConnectionQuery, p1,
                                 state_.inputConnected[p1 - 1] ? kOn : kOff);
                case kOutputConnectionQuery:
                    if (!isPort(p1)) return std::nullopt;
                    return reply(kStatusGroup, kOutputConnectionQuery, p1,
                                 state_.outputConnected[p1 - 1] ? kOn : kOff);
                case kIrSettingQuery:
                    return reply(kStatusGroup, kIrSettingQuery, 0x00, state_.irOn ? kOn : kOff);
                case kBeepSettingQuery:
                    return reply(kStatusGroup, kBeepSettingQuery, 0x00, state_.beepOn ? kOn : kOff);
                default:
                    return std::nullopt;
            }
        case kRouteGroup:
            if (request.command() == kRouteSet) {
                const std::uint8_t input = p1;
                const std::uint8_t output = request[6];
                if (!isPort(input) || !isPort(output)) return std::nullopt;
                // Indexed by output, so an output has one input but an input may feed several:
                // input 3 to output 5 sets routes[4] = 3.
                state_.routes[output - 1] = input;
                return reply(kRouteGroup, kRouteSet, 0x00, output);
            }
            if (request.command() == kRouteQuery) {
                if (!isPort(p1)) return std::nullopt;
                return reply(kRouteGroup, kRouteQuery, p1, state_.routes[p1 - 1]);
            }
            return std::nullopt;
        case kIrGroup:
        case kBeepGroup: {
            if (request.command() != kSwitchSet || (p1 != kEnable && p1 != kDisable)) return std::nullopt;
            bool& setting = request.group() == kIrGroup ? state_.irOn : state_.beepOn;
            setting = p1 == kEnable;
            return reply(request.group(), kSwitchSet, p1, kDone);
        }
        default:
            return std::nullopt;
    }
}

Response MatrixDevice::handle(ByteView bytes) {
    return handle(bytes, now_);
}

Response MatrixDevice::handle(ByteView bytes, std::int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    Response response;
    if (gone_ || !firmware_.awake(now_)) return response;
    if (bytes.size() == protocol::kEdidDataBlockSize) return handleBlock(bytes);
    if (bytes.size() == FirmwareModel::kDataFrameSize && firmware_.expectsData()) return upgradeData(bytes);
    if (bytes.size() != CommandFrame::kSize || !CommandFrame::hasHeader(bytes)) return response;
    if (CommandFrame::checksum(bytes.first(12)) != bytes[12]) return response;
    // Reached only by a well-formed command, so noise of the wrong size or checksum leaves an
    // awaited block in place.
    firmware_.dropExpectedData();
    dataAfterStandby_ = false;
    CommandFrame::Array array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    const CommandFrame request(array);

    // Faults that keep the command from the matrix.
    FirstKeys first;
    const CommandFaults f = faultsFor(request, first);
    if (f.close) {
        // Returned before the model runs, so the command itself is not carried out.
        response.closeConnection = true;
        return response;
    }
    if (f.standby) {
        // The data block follows an announce whatever the matrix makes of it.
        response.rawFollows = EdidModel::blockAfter(bytes);
        response.replies.push_back(standbyNotice());
    } else if (auto refusal = refusedStart(request)) {
        firmware_.stopUpgrade();
        response.replies.push_back(std::move(*refusal));
    } else {
        response = model(upgradeInput(request), bytes);
        afterUpgradeCommand(request, response);
    }
    applyToReplies(f, first, response);
    return response;
}

Response MatrixDevice::model(const CommandFrame& request, ByteView bytes) {
    Response response;
    response.rawFollows = EdidModel::blockAfter(bytes);
    if (state_.standby) {
        response.replies.push_back(standbyNotice());
    } else if (auto upgrade = firmware_.handle(request)) {
        // An upgrade command the model ignores still lands here with no replies; answer() gets its
        // turn only for other groups, where handle() returns nullopt.
        response.replies = std::move(upgrade->replies);
        response.delayMs = upgrade->delayMs;
        response.rawFollows = upgrade->rawFollows;
    } else if (auto frame = answer(request)) {
        response.replies.emplace_back(frame->view().begin(), frame->view().end());
    }
    // Commands the matrix does not know go unanswered.
    return response;
}

// Changes how replies go out and nothing else: a lost reply leaves rawFollows and any state change
// standing. Without a reply, a first-only fault is not used up.
void MatrixDevice::applyToReplies(const CommandFaults& f, const FirstKeys& first, Response& response) {
    if (response.replies.empty()) return;
    // In this order, so that a silent key keeps its first drop and no loss is drawn for a dropped reply.
    const bool lost = f.silent ||
                      (f.dropFirst && first.drop && !std::exchange(firstDropped_[*first.drop], true)) ||
                      chance(f.lossChance);
    // exchange() gives back the earlier mark, false for a key not used yet: the first reply is
    // lost, and the second finds true and gets past this fault.
    if (lost) {
        response.replies.clear();
        return;
    }
    bool bad = f.badChecksum || chance(f.badChecksumChance);
    if (f.badChecksumFirst && first.badChecksum && !std::exchange(firstCorrupted_[*first.badChecksum], true))
        bad = true;
    for (Bytes& reply : response.replies) {
        if (bad) reply = corruptChecksum(std::move(reply));
        if (f.unsignedSumOnly) reply = corruptSignedSum(std::move(reply));
    }
    response.delayMs = std::max(response.delayMs, f.delayMs);
    response.held = f.hold;
}

bool MatrixDevice::chance(double p) {
    // No draw without a chance fault, so setting one up never shifts another run's sequence.
    return p > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p;
}

Response MatrixDevice::handleBlock(ByteView block) {
    Response response;
    const EdidBlockFaults& f = faults_.edidBlock;
    if (state_.standby || f.standby) {
        edid_.cancelDownload();
        response.replies.push_back(standbyNotice());
        return response;
    }
    // Refused and silent blocks are both refused in the EDID model; silent differs only in
    // withholding the reply.
    const auto frame = f.refused || f.silent ? edid_.refuseBlock() : edid_.takeBlock(block);
    if (frame && !f.silent) response.replies.emplace_back(frame->view().begin(), frame->view().end());
    return response;
}

// The start of part 3 carries kStartPart3 under part 2's command, so refusing part 2 does not
// catch it.
std::optional<Bytes> MatrixDevice::refusedStart(const CommandFrame& request) const {
    const FirmwareFaults& f = faults_.firmware;
    if (state_.standby || request.group() != kFirmwareGroup || request[4] != kStartPart) return std::nullopt;
    const std::uint8_t part = request.command();
    if (!(part == kPart1 && f.refusePart1) && !(part == kPart2 && f.refusePart2)) return std::nullopt;
    const auto frame = CommandFrame::build({kFirmwareGroup, part, kPartRefused});
    return Bytes(frame.view().begin(), frame.view().end());
}

// Turns a final header into an ordinary one for blocks whose part must not end: receiveData()
// would otherwise record the part as written and begin the reboot before upgradeData() can apply
// its fault. Once the standby notice has gone out, a resent standbyAt block passes unchanged and
// can end the part.
CommandFrame MatrixDevice::upgradeInput(const CommandFrame& request) const {
    const FirmwareFaults& f = faults_.firmware;
    if (request.group() != kFirmwareGroup || request[4] != kFinalBlock) return request;
    const int block = request[kBlockNumberByte];
    // The model never hears that this block ends its part, so it reports nothing written for it.
    if (!f.neverWritten && block != f.vanishAt && (block != f.standbyAt || standbySent_)) return request;
    CommandFrame::Array bytes = request.bytes();
    bytes[4] = kOrdinaryBlock;
    // Byte 4 lies under the checksum, so the sum is worked out again over bytes 0 to 11.
    bytes[12] = CommandFrame::checksum(ByteView(bytes.data(), 12));
    return CommandFrame(bytes);
}

// An awaited block at this point means its header was just accepted, as handle() cleared any older
// one. The notice is sent once, and dataAfterStandby_ makes upgradeData() throw away the frame
// that follows.
void MatrixDevice::afterUpgradeCommand(const CommandFrame& request, Response& response) {
    const auto& expected = firmware_.expected();
    if (request.group() != kFirmwareGroup || !expected || standbySent_ ||
        expected->block != faults_.firmware.standbyAfterHeader)
        return;
    standbySent_ = true;
    dataAfterStandby_ = true;
    response.replies.push_back(standbyNotice());
}

Response MatrixDevice::upgradeData(ByteView frame) {
    Response response;
    if (std::exchange(dataAfterStandby_, false)) {
        firmware_.stopUpgrade();
        return response;
    }
    const FirmwareFaults& f = faults_.firmware;
    // handle() comes here only while a block is expected, so the dereference holds. The number has
    // to be read before receiveData() clears it.
    const int block = firmware_.expected()->block;
    const std::size_t writtenBefore = firmware_.written().size();
    auto data = firmware_.receiveData(frame, now_);
    if (!data.taken) return response;
    if (block == f.vanishAt) {
        gone_ = true;
        // poll() does not look at gone_, so a pending quiet time has to be cancelled here.
        firmware_.stopUpgrade();
        response.closeConnection = true;
        return response;
    }
    if (block == f.standbyAt && !standbySent_) {
        standbySent_ = true;
        firmware_.stopUpgrade();
        response.replies.push_back(standbyNotice());
        return response;
    }
    response.replies = std::move(data.replies);  // the acknowledgement, then any part written
    response.delayMs = data.delayMs;
    response.wakeAtMs = data.wakeAtMs;
    response.held = block == f.holdAck;
    const bool lose = block == f.silentAck || (block == f.loseAck && !std::exchange(ackLost_, true));
    if (lose) {
        // Only the acknowledgement goes; a part written reply behind it is still sent. The wake-up
        // is cancelled along with the quiet time, or block 0 could be reported written without its
        // acknowledgement.
        response.replies.erase(response.replies.begin());
        response.wakeAtMs.reset();
        firmware_.blockNotAcknowledged();
    } else if (block == f.corruptAck && !std::exchange(ackCorrupted_, true)) {
        response.replies.front() = corruptChecksum(std::move(response.replies.front()));
    }
    afterPartWritten(writtenBefore);
    return response;
}

// A grown count is the sign that a part ended, whether by a data frame or by poll(). Closing is
// noted in a flag, as poll() returns bytes and has no Response to carry it.
void MatrixDevice::afterPartWritten(std::size_t writtenBefore) {
    if (firmware_.written().size() == writtenBefore) return;
    if (faults_.firmware.neverReturn) gone_ = true;
    if (faults_.firmware.closeAtReboot) linkClosePending_ = true;
}

std::vector<Bytes> MatrixDevice::poll(std::int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    // Returns before the firmware model is asked; otherwise a lone block 0 would still be reported
    // written after the quiet time.
    if (faults_.firmware.neverWritten) return {};
    const std::size_t writtenBefore = firmware_.written().size();
    auto replies = firmware_.poll(now_);
    afterPartWritten(writtenBefore);
    return replies;
}

}  // namespace tessaroute::sim
