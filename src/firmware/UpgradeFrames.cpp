/*
 * Looks up upgrade commands and replies in two constant tables: one gives the bytes to send, the
 * other the byte patterns to recognise. Nothing here keeps state, so a reply is known by its bytes
 * alone and the caller decides whether it is due.
 */
#include "firmware/UpgradeFrames.h"

#include <algorithm>
#include <array>

#include "link/Protocol.h"

namespace tessaroute::firmware {

namespace {

using namespace protocol;

struct CommandBytes {
    UpgradeCommand command;
    std::uint8_t group;
    std::uint8_t byte3;
    std::uint8_t byte4;
};

// Part 3 is announced under part 2's byte; byte 4 alone sets the two starts apart, and likewise
// their acceptances in kReplies.
constexpr CommandBytes kCommands[] = {
    {UpgradeCommand::StartPart1, kFirmwareGroup, kPart1, kStartPart},
    {UpgradeCommand::StartPart2, kFirmwareGroup, kPart2, kStartPart},
    {UpgradeCommand::StartPart3, kFirmwareGroup, kPart2, kStartPart3},
    {UpgradeCommand::StartPart4, kFirmwareGroup, kPart4, kStartPart},
    {UpgradeCommand::FirstPreparation, kFirmwareGroup, kPart1, kFirstPreparation},
    {UpgradeCommand::SecondPreparation, kFirmwareGroup, kPart1, kSecondPreparation},
    {UpgradeCommand::DeviceQuery, kStatusGroup, kDeviceTypeQuery, 0x00},
};

// Reply patterns over bytes 2 to 11: a value, X (not examined), P (the part byte, 01 to 03), K
// (the block number) or T (the device type).
constexpr int X = -1;
constexpr int P = -2;
constexpr int K = -3;
constexpr int T = -4;

// The elements are int so that the negative markers can never equal a received byte, 0 to 255.
struct ReplyPattern {
    UpgradeReply kind;
    std::array<int, 10> bytes;
};

// The first matching row wins. The three kStepAnswered rows exclude each other by bytes 7 and 8:
// 00 00 answers a preparation, 01 01 a block, 00 01 a written part.
constexpr ReplyPattern kReplies[] = {
    {UpgradeReply::Part1Accepted, {kFirmwareGroup, kPart1, kPartAccepted, X, 0, 0, 0, X, 0, X}},
    {UpgradeReply::Part1Refused, {kFirmwareGroup, kPart1, kPartRefused, X, 0, 0, 0, X, 0, X}},
    {UpgradeReply::PreparationAnswered, {kFirmwareGroup, kPart1, kStepAnswered, X, 0, 0, 0, X, 0, X}},
    {UpgradeReply::BlockReceived, {kFirmwareGroup, P, kStepAnswered, X, X, 0x01, 0x01, X, K, X}},
    {UpgradeReply::PartWritten, {kFirmwareGroup, P, kStepAnswered, X, kPartWrittenMark, 0x00, 0x01, X, X, X}},
    {UpgradeReply::Part2Accepted, {kFirmwareGroup, kPart2, kPartAccepted, X, X, 0, X, X, X, X}},
    {UpgradeReply::Part2Refused, {kFirmwareGroup, kPart2, kPartRefused, X, 0, 0, 0, X, 0, X}},
    {UpgradeReply::Part3Accepted, {kFirmwareGroup, kPart2, kPart3Accepted, X, X, 0, X, X, X, X}},
    {UpgradeReply::DeviceBack, {kStatusGroup, kDeviceTypeQuery, T, X, X, X, X, X, X, X}},
};

// Pattern element i is held against frame byte i + 2, and a mismatch drops whatever was captured.
// A block answer with 02 in byte 3 and 05 in byte 10 gives part 2, block 5.
std::optional<UpgradeReplyMatch> matchPattern(const ReplyPattern& pattern, const CommandFrame& frame) {
    UpgradeReplyMatch match{pattern.kind};
    for (std::size_t i = 0; i < pattern.bytes.size(); ++i) {
        const int want = pattern.bytes[i];
        const std::uint8_t got = frame[i + 2];
        if (want == P) {
            if (got < kPart1 || got > kPart3) return std::nullopt;
            match.part = got;
        } else if (want == K) {
            match.block = got;
        } else if (want == T) {
            match.deviceType = got;
        } else if (want != X && got != want) {
            return std::nullopt;
        }
    }
    return match;
}

}  // namespace

CommandFrame upgradeFrame(UpgradeCommand command) {
    // Each UpgradeCommand has a row, so the search result is used directly; a new command needs
    // its row too.
    const auto* row = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [command](const CommandBytes& c) { return c.command == command; });
    return CommandFrame::build({row->group, row->byte3, row->byte4});
}

UpgradeCommand startCommand(int part) {
    constexpr UpgradeCommand kStarts[] = {UpgradeCommand::StartPart1, UpgradeCommand::StartPart2,
                                          UpgradeCommand::StartPart3, UpgradeCommand::StartPart4};
    // A part out of range takes the nearest start: 0 gives part 1, 5 gives part 4.
    return kStarts[std::clamp(part, 1, 4) - 1];
}

CommandFrame startFrame(int part) {
    return upgradeFrame(startCommand(part));
}

CommandFrame blockHeader(std::uint8_t partByte, std::uint8_t block, bool final) {
    // Bytes 7 and 8 carry the same pair as the matching reply: 00 01 here and in PartWritten, 01
    // 01 below and in BlockReceived.
    if (final)
        return CommandFrame::build(
            {kFirmwareGroup, partByte, kFinalBlock, 0x00, kFinalBlockMark, 0x00, 0x01, 0x00, block, 0x00});
    return CommandFrame::build(
        {kFirmwareGroup, partByte, kOrdinaryBlock, 0x00, 0x00, 0x01, 0x01, 0x00, block, 0x00});
}

std::optional<UpgradeReplyMatch> matchUpgradeReply(const CommandFrame& frame) {
    if (!CommandFrame::hasHeader(frame.view())) return std::nullopt;
    for (const auto& pattern : kReplies)
        if (auto match = matchPattern(pattern, frame)) return match;
    return std::nullopt;
}

}  // namespace tessaroute::firmware
