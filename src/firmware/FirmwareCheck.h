#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "firmware/FirmwareImage.h"

namespace tessaroute::firmware {

// One part as the upgrade will send it.
struct PartPlan {
    int part = 0;                 // 1 to 3
    std::uint64_t markerAt = 0;   // offset of its marker
    std::uint64_t dataStart = 0;  // first data byte
    std::uint64_t dataLength = 0;
    std::uint64_t end = 0;  // the boundary that ends it, or the file length
    std::size_t blocks() const { return blockCount(dataLength); }
    bool operator==(const PartPlan&) const = default;
};

// P1 to P4 as the upgrader keeps them, at index 1 to 4 (0: that part has not run).
using PartEnds = std::array<std::uint64_t, 5>;

// What starting `part` (1 to 4) with its marker at `markerAt` sets up: part 1 runs from offset 2 to
// the end of the file; a later part's data starts after the end of the part numbered before it (as
// `ends` holds it) and ends at the next boundary. The upgrader and the load check share it.
PartPlan planPart(const FirmwareImage& image, int part, std::uint64_t markerAt, const PartEnds& ends);

constexpr int kBaud = 115200;
constexpr int kBitsPerByte = 10;  // 8N1: start bit, eight data bits, stop bit

// The time an upgrade of these parts takes on a serial line, the matrix's reboots not counted:
//   wire bytes  = per part: start frame and its answer (2 x 13), for part 1 both preparation
//                 commands and their answers (4 x 13), per block header + data frame +
//                 acknowledgement (13 + 257 + 13), the part written reply (13), and one device
//                 query with its answer (2 x 13)
//   fixed delay = per part: 200 ms before the block 0 data frame and 100 ms before each later one;
//                 part 1 adds the 200 ms between its acceptance and the first preparation command
//   total       = wire bytes x 10 bits / 115200 baud + fixed delay
struct TransferTime {
    std::uint64_t wireBytes = 0;
    std::uint64_t fixedDelayMs = 0;
    std::uint64_t wireMs(int baud = kBaud) const {
        return (wireBytes * kBitsPerByte * 1000 + static_cast<std::uint64_t>(baud) - 1) / baud;
    }
    std::uint64_t totalMs(int baud = kBaud) const { return wireMs(baud) + fixedDelayMs; }
};

TransferTime transferTime(std::span<const PartPlan> parts);

enum class Verdict {
    Ready,    // the parts go as listed
    NoPart,   // the first two bytes are no part marker: loadable, but the upgrade fails at once
    Refused,  // the upgrade would fail or repeat, or the file or a part is too long
};

struct FirmwareCheck {
    Verdict verdict = Verdict::NoPart;
    std::vector<PartPlan> parts;  // the parts walked, also those before a refusal
    TransferTime time;
    std::vector<std::string> lines;  // for "Messages", each ending in "\r\n"
    bool accepted() const { return verdict != Verdict::Refused; }
};

// A file scrambled with another key reads as no part at all: the likeliest cause is named.
inline constexpr const char* kNoPartLine = "No firmware part found: is the key right?\r\n";
inline constexpr const char* kRefusedNotice = "Firmware file refused!";
inline constexpr const char* kEmptyLine = "Refused: the file is empty\r\n";

// The refusal of a file larger than the image store, by its size.
std::string tooLargeLine(std::uint64_t size);

// Walks the part chain with the boundary search, as the upgrade will.
FirmwareCheck checkFirmware(const FirmwareImage& image);

struct FirmwareLoad {
    std::optional<FirmwareImage> image;  // set when the check accepted the file
    FirmwareCheck check;
};

// A firmware file's contents, unscrambled with `key` and checked.
FirmwareLoad loadFirmware(ByteView file, std::uint8_t key = kScrambleKey);

}  // namespace tessaroute::firmware
