/*
 * Holds the unscrambled firmware bytes and cuts them into the frames that go on the link.
 * Scrambling is one XOR mask over the whole file, the marker table ties part numbers to their byte
 * pairs, and the boundary search finds where a part stops. Reads past the end give zero, which
 * lets searching and block cutting run over the end without length checks of their own.
 */
#include "firmware/FirmwareImage.h"

#include <algorithm>
#include <charconv>

#include "link/Protocol.h"

namespace tessaroute {

namespace firmware {

using namespace protocol;

Bytes scrambled(ByteView bytes, std::uint8_t key) {
    // The mask depends on the length: 1000 bytes (0x3E8) with key 0x10 give E8 ^ 10 = F8. Adding
    // or dropping a single byte changes the mask for the entire file.
    const std::uint8_t mask = scrambleMask(bytes.size(), key);
    Bytes out(bytes.begin(), bytes.end());
    for (auto& b : out) b ^= mask;
    return out;
}

std::optional<std::uint8_t> parseScrambleKey(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    // One digit is no key yet: typing "C7" must not apply 0C on the way.
    if (text.size() != 2) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The end test catches "CG", where parsing succeeds but stops after the first digit.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

const std::array<PartMarker, 4>& partMarkers() {
    static constexpr std::array<PartMarker, 4> kMarkers{{
        {1, 0xA5, 0x5A, kPart1, kStartPart, kPart1, "Part_1.1.0.0", "Part_1.1.0.0"},
        {2, 0xA4, 0x5B, kPart2, kStartPart, kPart2, "Part_2.1.0.0", "Part_2.1.0.0"},
        {3, 0xA3, 0x5C, kPart2, kStartPart3, kPart3, "", "Part 3"},
        {4, 0xA2, 0x5D, kPart4, kStartPart, 0x00, "", "Part 4"},
    }};
    return kMarkers;
}

const PartMarker& markerOfPart(int part) {
    return partMarkers()[static_cast<std::size_t>(std::clamp(part, 1, 4) - 1)];
}

const PartMarker* markerOf(std::uint8_t first, std::uint8_t second) {
    for (const auto& m : partMarkers())
        if (m.first == first && m.second == second) return &m;
    return nullptr;
}

}  // namespace firmware

BlockDataFrame BlockDataFrame::build(ByteView block) {
    BlockDataFrame frame;
    // A short block leaves zeros behind it, and a longer one is cut at 256 bytes. The check byte
    // is computed after the copy because it sums the frame's own data.
    std::copy_n(block.begin(), std::min(block.size(), firmware::kBlockSize), frame.bytes.begin() + 1);
    frame.bytes[0] = checkByte(frame.data());
    return frame;
}

std::uint8_t BlockDataFrame::checkByte(ByteView block) {
    unsigned sum = 0;
    for (std::uint8_t b : block) sum += b;
    // A sum ending in 0x34 gives 0xCC; one ending in 0x00 gives 0x100, which the cast turns into
    // 0.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

bool BlockDataFrame::checks(ByteView frame) {
    unsigned sum = 0;
    for (std::uint8_t b : frame) sum += b;
    return frame.size() == kSize && (sum & 0xFF) == 0;
}

std::optional<FirmwareImage> FirmwareImage::fromFile(ByteView file, std::uint8_t key) {
    if (file.size() > firmware::kFileCapacity) return std::nullopt;
    return FirmwareImage(firmware::scrambled(file, key));
}

bool FirmwareImage::isBoundary(std::uint64_t i) const {
    const std::uint8_t a = at(i);
    const std::uint8_t b = at(i + 1);
    return (a == 0xA3 || a == 0xA4) && (b == 0x5B || b == 0x5C);
}

std::uint64_t FirmwareImage::findBoundary(std::uint64_t from) const {
    for (std::uint64_t i = from; i < length(); ++i)
        if (isBoundary(i)) return i;
    // With `from` past the end this result is smaller than `from`, so callers must compare before
    // subtracting.
    return length();
}

std::array<std::uint8_t, firmware::kBlockSize> FirmwareImage::block(std::uint64_t firstDataByte,
                                                                    std::size_t k) const {
    std::array<std::uint8_t, firmware::kBlockSize> out{};
    // For a part of 1000 bytes with data from offset 2, block 3 starts at 770 and holds the last
    // 232 data bytes, then 24 bytes from beyond the part.
    const std::uint64_t start = firstDataByte + std::uint64_t{k} * firmware::kBlockSize;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = at(start + i);
    return out;
}

BlockDataFrame FirmwareImage::dataFrame(std::uint64_t firstDataByte, std::size_t k) const {
    const auto data = block(firstDataByte, k);
    return BlockDataFrame::build(data);
}

}  // namespace tessaroute
