/*
 * Checks the byte-level layer under the upgrade: turning a scrambled file into plain bytes,
 * finding where a part ends, cutting a part into 256-byte blocks with their headers, and closing a
 * data frame with its check byte. A file enters through fromFile, which applies the key and the
 * size limit, while images built directly from plain bytes need no key. Reads past the end of an
 * image give zero, which both the boundary search and the padding of a last block depend on.
 */
#include <gtest/gtest.h>

#include "firmware/FirmwareImage.h"
#include "firmware/UpgradeFrames.h"
#include "support/FirmwareFiles.h"

namespace tessaroute {
namespace {

using namespace testing;
using firmware::kScrambleKey;

TEST(FirmwareFile, IsScrambledWithTheLowByteOfItsLengthAndTheKey) {
    const Bytes plain = markedPart(1, partData(300));  // 302 bytes: low byte 2E
    const Bytes file = firmwareFile(plain);
    // One mask serves the whole file: 302 is 0x12E, and its low byte is XORed with the key. XOR
    // undoes itself, so the reader needs just the length of the file and the same key to get the
    // plain bytes back.
    const std::uint8_t mask = 0x2E ^ kScrambleKey;
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(file[i], plain[i] ^ mask) << i;

    const auto image = FirmwareImage::fromFile(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(Bytes(image->bytes().begin(), image->bytes().end()), plain);
    EXPECT_EQ(image->length(), 302u);
}

TEST(FirmwareFile, AnotherMakersKeyLoadsOnlyWithThatKey) {
    const Bytes plain = markedPart(2, partData(10));
    const Bytes file = firmwareFile(plain, 0x3A);
    // fromFile does not judge the markers: a wrong key still gives an image, with a first byte
    // other than A4.
    EXPECT_NE(FirmwareImage::fromFile(file)->at(0), 0xA4);
    EXPECT_EQ(FirmwareImage::fromFile(file, 0x3A)->at(0), 0xA4);

    struct Case {
        const char* text;
        std::optional<std::uint8_t> key;
    };
    // A key is exactly two hex digits, in capitals or small letters, with an optional 0x before
    // them. A single digit is refused rather than padded, so 7 gives no key while 07 does.
    const Case kCases[] = {{"3A", 0x3A}, {"0x3a", 0x3A}, {"07", 0x07}, {"7", {}}, {"0x7", {}},
                           {"", {}},     {"100", {}},    {"zz", {}},   {"0x", {}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(firmware::parseScrambleKey(c.text), c.key);
    }
}

TEST(FirmwareFile, OverTheStoreIsNotLoaded) {
    // The capacity itself still loads; one byte more does not.
    EXPECT_TRUE(FirmwareImage::fromFile(Bytes(firmware::kFileCapacity, 0x11)));
    EXPECT_FALSE(FirmwareImage::fromFile(Bytes(firmware::kFileCapacity + 1, 0x11)));
}

TEST(FirmwareImage, BoundarySearchStopsAtAnyOfTheFourPairs) {
    struct Case {
        const char* what;
        const char* bytes;
        std::uint64_t from;
        std::uint64_t found;
    };
    // The first byte may be A4 or A3 and the second 5B or 5C, in any combination, which makes the
    // four pairs. The markers of parts 1 and 4 are not among them. The search includes the offset
    // it starts from, and returns the image length when it finds nothing: 5 in the A2 5D case.
    const Case kCases[] = {
        {"A4 5B", "00 11 A4 5B 22", 0, 2},
        {"A3 5C", "00 11 A3 5C 22", 0, 2},
        {"A4 5C", "00 11 A4 5C 22", 0, 2},
        {"A3 5B", "00 11 A3 5B 22", 0, 2},
        {"A2 5D is none", "00 11 A2 5D 22", 0, 5},
        {"A5 5A is none", "00 A5 5A 22", 0, 4},
        {"from past a boundary", "A4 5B 00 A3 5C", 1, 3},
        {"from on a boundary", "A4 5B 00 A3 5C", 3, 3},
        {"A4 last reads zero after it", "00 11 A4", 0, 3},
        {"nothing", "00 11 22", 0, 3},
        {"empty", "", 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirmwareImage(fromHex(c.bytes)).findBoundary(c.from), c.found);
    }
}

// A part of D data bytes as part 2, followed by part 3, so the padding of its last block shows the
// next marker and then data of part 3.
TEST(FirmwareImage, BlocksOfAPartAndTheirPadding) {
    struct Case {
        std::size_t dataLength;
        std::size_t blocks;
        std::size_t partBytesInLast;
    };
    // 256 bytes fill one block exactly and still take a second, which holds no byte of the part;
    // 600 is 2 * 256 + 88, so it takes three blocks with 88 bytes in the last.
    constexpr Case kCases[] = {{100, 1, 100}, {256, 2, 0}, {600, 3, 88}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dataLength);
        const Bytes data = partData(c.dataLength);
        // Long enough that the padding stays inside the image: the 256-byte case needs the marker
        // and 254 bytes of this data.
        const Bytes next = partData(1000, 9);
        const FirmwareImage image(concat({markedPart(2, data), markedPart(3, next)}));
        ASSERT_EQ(firmware::blockCount(c.dataLength), c.blocks);
        const std::size_t n = firmware::lastBlock(c.dataLength);
        EXPECT_EQ(n, c.blocks - 1);

        for (std::size_t k = 0; k < c.blocks; ++k) {
            SCOPED_TRACE(k);
            const auto header =
                firmware::blockHeader(0x02, static_cast<std::uint8_t>(k), firmware::usesFinalHeader(k, n));
            // toHex writes three characters for a byte, so position 12 skips four bytes and 14
            // characters cover the next five, which tell the final header from the others.
            const char* kind = firmware::usesFinalHeader(k, n) ? "56 00 FE 00 01" : "AA 00 00 01 01";
            EXPECT_EQ(toHex(header.view()).substr(12, 14), kind);
            // Block k starts at 2 + 256 * k: the first argument is where the data of the part
            // begins, behind its marker.
            const auto block = image.block(2, k);
            for (std::size_t i = 0; i < block.size(); ++i) {
                const std::size_t at = k * 256 + i;
                const std::uint8_t want = at < data.size()        ? data[at]
                                          : at == data.size()     ? 0xA3
                                          : at == data.size() + 1 ? 0x5C
                                                                  : next[at - data.size() - 2];
                ASSERT_EQ(block[i], want) << i;
            }
        }
        // The last block carries this many part bytes, then padding.
        EXPECT_EQ(c.dataLength - n * 256, c.partBytesInLast);
    }
}

TEST(FirmwareImage, PaddingPastTheFileReadsZero) {
    const FirmwareImage image(markedPart(2, partData(600)));
    // Block 2 covers offsets 514 to 769 and the image ends at 602, so index 87 holds the last data
    // byte and the zeros begin at 88.
    const auto last = image.block(2, 2);
    EXPECT_EQ(last[87], partData(600)[599]);
    for (std::size_t i = 88; i < last.size(); ++i) ASSERT_EQ(last[i], 0x00) << i;
}

TEST(BlockDataFrame, CheckByteMakesTheSumZero) {
    std::array<std::uint8_t, 256> ones{};
    // 256 ones add up to 256, which is 0 in one byte, so the check byte has nothing left to add.
    ones.fill(0x01);
    EXPECT_EQ(BlockDataFrame::build(ones).bytes[0], 0x00);

    std::array<std::uint8_t, 256> oneByte{};
    oneByte[200] = 0x01;
    const auto frame = BlockDataFrame::build(oneByte);
    // The check byte comes first and the data follows, so data byte 200 is at frame index 201. A
    // single 01 needs FF to bring the sum to 0x100, which is 0 in one byte.
    EXPECT_EQ(frame.bytes[0], 0xFF);
    EXPECT_EQ(frame.bytes[201], 0x01);
    EXPECT_TRUE(BlockDataFrame::checks(frame.view()));

    auto broken = frame;
    // Flipping one bit changes the sum by 0x10, so it is no longer zero.
    broken.bytes[5] ^= 0x10;
    EXPECT_FALSE(BlockDataFrame::checks(broken.view()));
}

}  // namespace
}  // namespace tessaroute
