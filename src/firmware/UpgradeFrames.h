#pragma once

#include <cstdint>
#include <optional>

#include "link/CommandFrame.h"

namespace tessaroute::firmware {

// The frames the upgrader sends, all from one table (UpgradeFrames.cpp).
enum class UpgradeCommand {
    StartPart1,
    StartPart2,
    StartPart3,
    StartPart4,
    FirstPreparation,
    SecondPreparation,
    DeviceQuery,
};

CommandFrame upgradeFrame(UpgradeCommand command);
// The start frame of part 1 to 4.
CommandFrame startFrame(int part);
UpgradeCommand startCommand(int part);

// The header sent before each BlockDataFrame; `partByte` 01 to 03, `block` the low byte of the
// block number. The final header goes with block N when N >= 1; block 0 always goes ordinary.
CommandFrame blockHeader(std::uint8_t partByte, std::uint8_t block, bool final);
// Final header for block k of a part whose last block is n.
constexpr bool usesFinalHeader(std::size_t k, std::size_t n) {
    return k != 0 && k == n;
}

// The replies the upgrader acts on; bytes it does not examine may hold anything.
enum class UpgradeReply {
    Part1Accepted,
    Part1Refused,
    PreparationAnswered,
    BlockReceived,  // part and block set
    PartWritten,    // part set
    Part2Accepted,
    Part2Refused,
    Part3Accepted,
    DeviceBack,  // any device type answer 01 01 T; counts only while upgrading
};

struct UpgradeReplyMatch {
    UpgradeReply kind;
    std::uint8_t part = 0;        // 01 to 03 for BlockReceived and PartWritten
    std::uint8_t block = 0;       // byte 10 of BlockReceived
    std::uint8_t deviceType = 0;  // byte 4 of DeviceBack
    bool operator==(const UpgradeReplyMatch&) const = default;
};

// What a received 13-byte frame is to the upgrader, if anything; the checksum is not examined.
std::optional<UpgradeReplyMatch> matchUpgradeReply(const CommandFrame& frame);

}  // namespace tessaroute::firmware
