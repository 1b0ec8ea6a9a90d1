#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "link/Bytes.h"

namespace tessaroute {

namespace firmware {

// Our files are scrambled with this key unless the operator names another; the loader and the
// merger share it.
constexpr std::uint8_t kScrambleKey = 0xC7;

constexpr std::size_t kFileCapacity = 200'000;
constexpr std::size_t kBlockSize = 256;
// Block numbers travel as one byte, so a part carries at most 256 blocks.
constexpr std::size_t kMaxBlocks = 256;
constexpr std::size_t kPartDataLimit = kMaxBlocks * kBlockSize;  // data lengths stay below this
constexpr std::size_t kMarkerSize = 2;

// The mask every byte of a file of `length` bytes is XORed with.
constexpr std::uint8_t scrambleMask(std::uint64_t length, std::uint8_t key) {
    return static_cast<std::uint8_t>((length & 0xFF) ^ key);
}
// Scrambling and unscrambling are the same XOR.
Bytes scrambled(ByteView bytes, std::uint8_t key);
// "C7", "c7" or "0xC7".
std::optional<std::uint8_t> parseScrambleKey(std::string_view text);

struct PartMarker {
    int part;            // 1 to 4
    std::uint8_t first;  // marker bytes as they stand at the part's first offset
    std::uint8_t second;
    std::uint8_t startPart;  // bytes 3 and 4 of the start frame
    std::uint8_t startSelector;
    std::uint8_t blockPart;   // byte 3 of its block headers and acknowledgements (0: none)
    const char* messageName;  // name in the upgrade messages ("" for parts 3 and 4)
    const char* listingName;  // name in the load listing
};

const std::array<PartMarker, 4>& partMarkers();
// The marker of part 1 to 4.
const PartMarker& markerOfPart(int part);
// The part whose marker the two bytes are, if any.
const PartMarker* markerOf(std::uint8_t first, std::uint8_t second);

// Blocks of a part of `dataLength` bytes: floor(D / 256) + 1, so a part of exactly 512 bytes
// ends in a block of padding.
constexpr std::size_t blockCount(std::uint64_t dataLength) {
    return static_cast<std::size_t>(dataLength / kBlockSize) + 1;
}
// The number of the last block, N.
constexpr std::size_t lastBlock(std::uint64_t dataLength) {
    return static_cast<std::size_t>(dataLength / kBlockSize);
}

}  // namespace firmware

// One block as it goes on the link after its header: the check byte, then 256 data bytes, raw.
struct BlockDataFrame {
    static constexpr std::size_t kSize = firmware::kBlockSize + 1;
    std::array<std::uint8_t, kSize> bytes{};

    // Copies the 256 bytes and sets the check byte so that all 257 add up to 0 modulo 256.
    static BlockDataFrame build(ByteView block);
    static std::uint8_t checkByte(ByteView block);
    // Whether the 257 bytes add up to 0 modulo 256.
    static bool checks(ByteView frame);
    ByteView view() const { return bytes; }
    ByteView data() const { return ByteView(bytes).subspan(1); }
};

// The unscrambled firmware file. Every position at or past its length reads as zero.
class FirmwareImage {
  public:
    FirmwareImage() = default;
    // From bytes as they are meant to be sent (tests, the merger's read-back).
    explicit FirmwareImage(Bytes plain) : bytes_(std::move(plain)) {}
    // A file's contents, unscrambled with `key`. Nothing for a file over the 200,000-byte store.
    static std::optional<FirmwareImage> fromFile(ByteView file, std::uint8_t key = firmware::kScrambleKey);

    std::uint64_t length() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    std::uint8_t at(std::uint64_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
    ByteView bytes() const { return bytes_; }

    // Whether an A3/A4 byte followed by 5B/5C stands at i (any of the four pairs).
    bool isBoundary(std::uint64_t i) const;
    // The first boundary at or after `from`, or the length when there is none.
    std::uint64_t findBoundary(std::uint64_t from) const;

    // The 256 bytes of block k of a part whose data starts at `firstDataByte`: past the part they
    // are whatever the image holds there, past the file zero.
    std::array<std::uint8_t, firmware::kBlockSize> block(std::uint64_t firstDataByte, std::size_t k) const;
    BlockDataFrame dataFrame(std::uint64_t firstDataByte, std::size_t k) const;

  private:
    Bytes bytes_;
};

}  // namespace tessaroute
