/*
 * Plays the receiving end of a firmware upgrade as a state machine over the current part and one
 * awaited block. handle() takes a start, for part 1 two preparation steps, then block headers; an
 * accepted header arms expected_, which the next receiveData() consumes. A part ends in
 * partWritten(), reached from a final block or, for a lone ordinary block 0, from poll() after a
 * quiet time.
 */
#include "sim/FirmwareModel.h"

#include <algorithm>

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

// A new start discards the blocks kept from an earlier attempt at the same part; the other images
// stay.
void FirmwareModel::startPart(int part) {
    part_ = part;
    preparation_ = 0;
    expected_.reset();
    quietDue_.reset();
    received_[partIndex(part)].clear();
}

void FirmwareModel::stopUpgrade() {
    part_ = 0;
    expected_.reset();
    quietDue_.reset();
}

std::optional<FirmwareModel::Output> FirmwareModel::handle(const CommandFrame& request) {
    if (request.group() != kFirmwareGroup) return std::nullopt;
    expected_.reset();
    Output out;
    const std::uint8_t part = request.command();
    const std::uint8_t step = request[4];
    auto answer = [&out, part](std::uint8_t byte4) {
        out.replies.push_back(frameBytes({kFirmwareGroup, part, byte4}));
    };
    if (step == kOrdinaryBlock || step == kFinalBlock) {
        // Part 1 blocks need both preparation steps, parts 2 and 3 none. A header that fails this
        // announces no raw data.
        const bool prepared = part != kPart1 || preparation_ == 2;
        if (part == part_ && prepared) {
            expected_ = Expected{part, request[kBlockNumberByte], step == kFinalBlock};
            out.rawFollows = kDataFrameSize;
            // Another header shows the part is still being sent, so the quiet rule no longer
            // applies.
            quietDue_.reset();
        }
        return out;
    }
    if (part == kPart1 && step == kStartPart) {
        startPart(1);
        answer(kPartAccepted);
    } else if (part == kPart1 && step == kFirstPreparation && part_ == 1) {
        // max() keeps a repeated first step from undoing the second: 2 stays 2.
        preparation_ = std::max(preparation_, 1);
        answer(kStepAnswered);
    } else if (part == kPart1 && step == kSecondPreparation && part_ == 1 && preparation_ >= 1) {
        preparation_ = 2;
        answer(kStepAnswered);
        out.delayMs = timing_.preparationMs;
    } else if (part == kPart2 && step == kStartPart) {
        startPart(2);
        answer(kPartAccepted);
    } else if (part == kPart2 && step == kStartPart3) {
        startPart(3);
        answer(kPart3Accepted);
    }
    return out;  // part 4 and anything else: no answer
}

FirmwareModel::Output FirmwareModel::receiveData(ByteView frame, std::int64_t nowMs) {
    Output out;
    if (!expected_) return out;
    const Expected e = *expected_;
    // Used up before the checks, so after a bad frame the header has to be repeated too.
    expected_.reset();
    if (frame.size() != kDataFrameSize || !BlockDataFrame::checks(frame))
        return out;  // no acknowledgement: resent later

    Bytes& image = received_[partIndex(e.part)];
    // Placed by number, so a resent block overwrites itself: block 3 starts at 3 * 256 = 768 and
    // needs an image of 1024 bytes. Gaps are zero-filled.
    const std::size_t offset = static_cast<std::size_t>(e.block) * kBlockSize;
    if (image.size() < offset + kBlockSize) image.resize(offset + kBlockSize);
    std::copy(frame.begin() + 1, frame.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));

    const auto p = static_cast<std::uint8_t>(e.part);
    const auto k = static_cast<std::uint8_t>(e.block);
    out.taken = true;
    out.delayMs = timing_.blockMs;
    out.replies.push_back(frameBytes({kFirmwareGroup, p, kStepAnswered, 0x00, 0x00, 0x01, 0x01, 0x00, k}));
    if (e.final) {
        // The reboot counts from the delayed acknowledgement: with the defaults and nowMs 1000 it
        // lasts until 1000 + 5 + 2000 = 3005.
        out.replies.push_back(partWritten(e.part, nowMs + timing_.blockMs));
    } else if (e.block == 0) {
        quietDue_ = nowMs + timing_.blockMs + timing_.lastBlockQuietMs;
        out.wakeAtMs = quietDue_;
    }
    return out;
}

Bytes FirmwareModel::partWritten(int part, std::int64_t atMs) {
    written_.push_back(part);
    part_ = 0;
    preparation_ = 0;
    rebootUntil_ = atMs + timing_.rebootMs;
    return frameBytes(
        {kFirmwareGroup, static_cast<std::uint8_t>(part), kStepAnswered, 0x00, kPartWrittenMark, 0x00, 0x01});
}

std::vector<Bytes> FirmwareModel::poll(std::int64_t nowMs) {
    if (!quietDue_ || nowMs < *quietDue_ || part_ == 0) return {};
    quietDue_.reset();
    return {partWritten(part_, nowMs)};
}

}  // namespace tessaroute::sim
