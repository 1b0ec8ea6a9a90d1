#pragma once

// Every way the simulated matrix can misbehave, in one table the device applies around its model.

#include <compare>
#include <map>
#include <optional>
#include <string>

#include "link/CommandFrame.h"

namespace tessaroute::sim {

// Which commands a fault applies to: "GROUP:CMD" (hex, e.g. "02:03"), "GROUP:CMD:PARAM" for one
// first parameter (e.g. "01:04:05", input 5), or "*" for every command.
struct FaultKey {
    int group = -1;  // -1: any
    int command = -1;
    int param = -1;

    static std::optional<FaultKey> parse(const std::string& text);
    bool matches(const CommandFrame& frame) const;
    std::string text() const;
    // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 takes the defaulted <=>'s 0 for a pointer
    auto operator<=>(const FaultKey&) const = default;
};

// What happens to the answer of a command frame.
struct CommandFaults {
    bool silent = false;            // no reply at all
    bool dropFirst = false;         // the first reply is lost, later ones go out
    bool badChecksum = false;       // the 8-bit sum of the reply is wrong
    bool unsignedSumOnly = false;   // 8-bit sum 0, but a sum of signed bytes is not
    bool standby = false;           // answered with the standby notice, the command not carried out
    bool close = false;             // the connection is closed instead of answering
    bool badChecksumFirst = false;  // the first reply has a wrong 8-bit sum, later ones are sound
    bool hold = false;              // replies wait until the server is told to release them
    int delayMs = 0;
    // Chances (0 to 1) that a reply is lost or has a wrong 8-bit sum, drawn from the device's
    // seeded generator, so a run repeats exactly.
    double lossChance = 0;
    double badChecksumChance = 0;
};

// What happens to the raw block of an EDID download.
struct EdidBlockFaults {
    bool refused = false;  // answered FF although the block is sound
    bool silent = false;   // no answer to the block
    bool standby = false;  // the standby notice instead of the result
};

// Upgrade faults. Block numbers count within a part (0 is the first block).
struct FirmwareFaults {
    bool refusePart1 = false;    // the part 1 start is answered 20 01 44
    bool refusePart2 = false;    // the part 2 start is answered 20 02 44
    int loseAck = -1;            // the first acknowledgement of this block is lost
    int silentAck = -1;          // no acknowledgement of this block ever goes out
    int corruptAck = -1;         // the first acknowledgement of this block has a wrong 8-bit sum
    int holdAck = -1;            // the answers to this block wait for SimServer::releaseHeld()
    bool neverReturn = false;    // after a part is written the matrix never answers again
    int standbyAt = -1;          // this block's data frame is answered with the standby notice
    int vanishAt = -1;           // at this block's data frame the link closes and the matrix goes dead
    bool closeAtReboot = false;  // the link closes right after each part written reply
    bool neverWritten = false;   // blocks are acknowledged, but no part is ever reported written
    // This block's header is taken, its data frame still due, and answered with the standby
    // notice: the matrix stops the upgrade, and takes the next 257 bytes as that data frame.
    int standbyAfterHeader = -1;
};

// The network configuration on UDP 30601.
enum class ConfigFault {
    None,
    Refuse,  // answers with status 01 and keeps its settings
    Silent,  // neither applies nor answers
    Split,   // answers in two datagrams of 40 bytes (the record, then four zero bytes)
};

struct FaultTable {
    // Several keys may match one frame, and their faults add up (the most specific key's delay wins).
    std::map<FaultKey, CommandFaults> commands;
    EdidBlockFaults edidBlock;
    FirmwareFaults firmware;
    ConfigFault config = ConfigFault::None;
    int closeAfter = 0;  // a link closes after it has carried this many replies (0: never)
};

// One fault as the simulator's --fault option names it, "NAME", "NAME@WHERE" or "NAME=VALUE[@WHERE]",
// added to the table; false when the text names no fault or a bad place or value.
bool addFault(FaultTable& table, const std::string& text);

// The faults --fault knows, for --help: "silent@KEY  Never answer KEY." one per line.
std::string faultHelp();

// The 8-bit sum of the reply made wrong.
Bytes corruptChecksum(Bytes frame);
// Unexamined parameter bytes changed so that the 8-bit sum stays 0 but the signed-byte sum does not.
Bytes corruptSignedSum(Bytes frame);

}  // namespace tessaroute::sim
