#include "sim/FirmwareModel.h"

#include <algorithm>
#include <utility>

#include "firmware/FirmwareImage.h"
#include "link/Protocol.h"

namespace tessaroute::sim {

namespace {

using namespace protocol;

using firmware::kBlockSize;

Bytes frameBytes(std::initializer_list<std::uint8_t> payload) {
    const auto frame = CommandFrame::build(payload);
    return Bytes(frame.view().begin(), frame.view().end());
}

}  // namespace

bool FirmwareModel::awake(std::int64_t nowMs) const {
    return !gone_ && nowMs >= rebootUntil_;
}

void FirmwareModel::startPart(int part) {
    part_ = part;
    preparation_ = 0;
    expected_.reset();
    quietDue_.reset();
    received_[partIndex(part)].clear();
}

std::optional<FirmwareModel::Output> FirmwareModel::handle(const CommandFrame& request,
                                                           const FirmwareFaults& faults) {
    if (request.group() != kFirmwareGroup) return std::nullopt;
    expected_.reset();
    Output out;
    const std::uint8_t part = request.command();
    const std::uint8_t step = request[4];
    auto answer = [&out, part](std::uint8_t byte4) {
        out.replies.push_back(frameBytes({kFirmwareGroup, part, byte4}));
    };
    if (step == kOrdinaryBlock || step == kFinalBlock) {
        const bool prepared = part != kPart1 || preparation_ == 2;
        if (part == part_ && prepared) {
            expected_ = Expected{part, request[kBlockNumberByte], step == kFinalBlock};
            out.rawFollows = kDataFrameSize;
            quietDue_.reset();
            if (request[kBlockNumberByte] == faults.standbyAfterHeader && !standbySent_) {
                standbySent_ = true;
                dataAfterStandby_ = true;
                out.replies.push_back(frameBytes({kStandby, kStandby}));
            }
        }
        return out;
    }
    auto start = [&](int which, bool refuse) {
        part_ = refuse ? 0 : which;
        if (!refuse) startPart(which);
        answer(refuse ? kPartRefused : kPartAccepted);
    };
    if (part == kPart1 && step == kStartPart) {
        start(1, faults.refusePart1);
    } else if (part == kPart1 && step == kFirstPreparation && part_ == 1) {
        preparation_ = std::max(preparation_, 1);
        answer(kStepAnswered);
    } else if (part == kPart1 && step == kSecondPreparation && part_ == 1 && preparation_ >= 1) {
        preparation_ = 2;
        answer(kStepAnswered);
        out.delayMs = timing_.preparationMs;
    } else if (part == kPart2 && step == kStartPart) {
        start(2, faults.refusePart2);
    } else if (part == kPart2 && step == kStartPart3) {
        startPart(3);
        answer(kPart3Accepted);
    }
    return out;  // part 4 and anything else: no answer
}

FirmwareModel::Output FirmwareModel::receiveData(ByteView frame, std::int64_t nowMs,
                                                 const FirmwareFaults& faults) {
    Output out;
    if (!expected_) return out;
    const Expected e = *expected_;
    expected_.reset();
    if (std::exchange(dataAfterStandby_, false)) {
        part_ = 0;
        return out;
    }
    if (frame.size() != kDataFrameSize || !BlockDataFrame::checks(frame))
        return out;  // no acknowledgement: resent later

    Bytes& image = received_[partIndex(e.part)];
    const std::size_t offset = static_cast<std::size_t>(e.block) * kBlockSize;
    if (image.size() < offset + kBlockSize) image.resize(offset + kBlockSize);
    std::copy(frame.begin() + 1, frame.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));

    if (e.block == faults.vanishAt) {
        gone_ = true;
        out.closeConnection = true;
        return out;
    }
    if (e.block == faults.standbyAt && !standbySent_) {
        standbySent_ = true;
        part_ = 0;
        out.replies.push_back(frameBytes({kStandby, kStandby}));
        return out;
    }
    const auto p = static_cast<std::uint8_t>(e.part);
    const auto k = static_cast<std::uint8_t>(e.block);
    out.delayMs = timing_.blockMs;
    out.held = e.block == faults.holdAck;
    const bool lose =
        e.block == faults.silentAck || (e.block == faults.loseAck && !std::exchange(ackLost_, true));
    if (!lose) {
        Bytes ack = frameBytes({kFirmwareGroup, p, kStepAnswered, 0x00, 0x00, 0x01, 0x01, 0x00, k});
        if (e.block == faults.corruptAck && !std::exchange(ackCorrupted_, true))
            ack = corruptChecksum(std::move(ack));
        out.replies.push_back(std::move(ack));
    }
    if (e.final && !faults.neverWritten) {
        Output written = partWritten(e.part, nowMs + timing_.blockMs, faults);
        out.replies.insert(out.replies.end(), written.replies.begin(), written.replies.end());
    } else if (e.block == 0 && !lose) {
        quietDue_ = nowMs + timing_.blockMs + timing_.lastBlockQuietMs;
        out.wakeAtMs = quietDue_;
    }
    return out;
}

FirmwareModel::Output FirmwareModel::partWritten(int part, std::int64_t atMs, const FirmwareFaults& faults) {
    Output out;
    out.replies.push_back(frameBytes({kFirmwareGroup, static_cast<std::uint8_t>(part), kStepAnswered, 0x00,
                                      kPartWrittenMark, 0x00, 0x01}));
    written_.push_back(part);
    part_ = 0;
    preparation_ = 0;
    rebootUntil_ = atMs + timing_.rebootMs;
    if (faults.neverReturn) gone_ = true;
    if (faults.closeAtReboot) linkClosePending_ = true;
    return out;
}

std::vector<Bytes> FirmwareModel::poll(std::int64_t nowMs, const FirmwareFaults& faults) {
    if (!quietDue_ || nowMs < *quietDue_ || part_ == 0 || faults.neverWritten) return {};
    quietDue_.reset();
    return partWritten(part_, nowMs, faults).replies;
}

}  // namespace tessaroute::sim
