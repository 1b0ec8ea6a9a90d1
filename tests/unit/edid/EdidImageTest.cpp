/*
 * Runs good and broken EDID files through checkEdidFile, then loads files into an EdidImage and
 * inspects the block that buildEdidDataBlock makes from it. The verdict test and the refused-file
 * test walk the same table of cases, so a new row is checked both ways. An image keeps its bytes
 * between loads, and the later tests depend on that: what a short file does not overwrite must
 * still be there.
 */
#include <gtest/gtest.h>

#include "edid/EdidImage.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::edid {
namespace {

// Works on its own copy, so one good file can serve several rows. `at` must lie inside the file.
Bytes changed(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

struct FileCase {
    const char* what;
    Bytes file;
    bool accepted;
    std::size_t length;
    bool notice;
    const char* reason;
};

// Some rows have more than one fault, and the expected reason fixes the order of the checks. The
// 255 zero bytes also lack the header, yet the size is reported; the bad header also upsets block
// 0's sum, yet the header is reported.
std::vector<FileCase> fileCases() {
    // Byte 127 comes out as 0x2F: the 127 bytes before it add up to 3537, which leaves 209 modulo
    // 256, and 256 - 209 = 47. Adding 1 to it, or to byte 255, gives that block a sum of exactly
    // 1.
    const Bytes good256 = edid(256, 0x11, 1);
    return {
        {"128 bytes, no extension", edid(128, 0x22, 0), true, 128, false, ""},
        {"256 bytes, one extension", good256, true, 256, false, ""},
        {"256 bytes whose count says no extension", edid(256, 0x33, 0), true, 128, false, ""},
        {"real 128-byte file", readEdidFile("Dell-DELA021-26180F706DE5.bin"), true, 128, false, ""},
        {"real 256-byte file", readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin"), true, 256, false, ""},
        {"real 384-byte file", readEdidFile("Goldstar-GSM5BBF-4D30BF3F9ED5.bin"), false, 0, true,
         "384 bytes: an EDID file has 128 or 256 bytes"},
        {"255 bytes", Bytes(255, 0x00), false, 0, true, "255 bytes: an EDID file has 128 or 256 bytes"},
        {"257 bytes", edid(257, 0x00, 1), false, 0, true, "257 bytes: an EDID file has 128 or 256 bytes"},
        {"empty file", Bytes{}, false, 0, true, "0 bytes: an EDID file has 128 or 256 bytes"},
        {"bad header", changed(good256, 7, 0xFF), false, 0, true, "not an EDID: bad header"},
        {"extension count 2", withChecksums(changed(good256, kExtensionCountByte, 2)), false, 0, false,
         "extension count 2: more than one extension block"},
        {"base block sums to 1", changed(good256, 127, static_cast<std::uint8_t>(good256[127] + 1)), false, 0,
         true, "checksum of block 0 is wrong"},
        {"extension block sums to 1", changed(good256, 255, static_cast<std::uint8_t>(good256[255] + 1)),
         false, 0, true, "checksum of block 1 is wrong"},
        {"128 bytes that announce an extension", edid(128, 0x44, 1), false, 0, true,
         "128 bytes: the extension block is missing"},
    };
}

TEST(EdidFileCheck, SizeHeaderCountAndChecksums) {
    for (const auto& c : fileCases()) {
        SCOPED_TRACE(c.what);
        const EdidFileVerdict v = checkEdidFile(c.file);
        EXPECT_EQ(v.accepted, c.accepted);
        // The length can be shorter than the file: 256 bytes with an extension count of 0 are
        // accepted as 128.
        EXPECT_EQ(v.length, c.length);
        EXPECT_EQ(v.notice, c.notice);
        EXPECT_EQ(v.reason, c.reason);
    }
}

TEST(EdidImage, ARefusedFileLeavesTheImageAsItWas) {
    EdidImage image;
    const Bytes first = edid(256, 0x11, 1);
    ASSERT_TRUE(image.load(first).accepted);
    for (const auto& c : fileCases()) {
        if (c.accepted) continue;
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(image.load(c.file).accepted);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), image.bytes().begin()));
    }
}

TEST(EdidImage, DataBlockIsLeadByteImageAndPadding) {
    EdidImage image;
    const Bytes file = edid(256, 0x5A, 1);
    ASSERT_TRUE(image.load(file).accepted);
    const EdidDataBlock block = buildEdidDataBlock(image);
    // 1 lead byte + 256 image bytes + 33 bytes of padding.
    ASSERT_EQ(block.size(), 290u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), block.begin() + 1));
    EXPECT_TRUE(std::all_of(block.end() - 33, block.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(EdidImage, A128ByteFileKeepsTheSecondHalfOfTheImage) {
    const Bytes small = edid(128, 0x22, 0);
    {
        SCOPED_TRACE("into a fresh image: zeros follow");
        EdidImage image;
        ASSERT_TRUE(image.load(small).accepted);
        const EdidDataBlock block = buildEdidDataBlock(image);
        EXPECT_TRUE(std::equal(small.begin(), small.end(), block.begin() + 1));
        // Index 129 is the lead byte plus the 128 loaded bytes; the 161 bytes from there on are
        // the untouched half and the padding.
        EXPECT_TRUE(std::all_of(block.begin() + 129, block.end(), [](std::uint8_t b) { return b == 0; }));
    }
    {
        SCOPED_TRACE("after a 256-byte file: its extension follows");
        EdidImage image;
        const Bytes big = edid(256, 0x11, 1);
        ASSERT_TRUE(image.load(big).accepted);
        // The order matters: the small file has to come second to show that it replaces the first
        // 128 bytes and nothing behind them.
        ASSERT_TRUE(image.load(small).accepted);
        const EdidDataBlock block = buildEdidDataBlock(image);
        EXPECT_TRUE(std::equal(small.begin(), small.end(), block.begin() + 1));
        EXPECT_TRUE(std::equal(big.begin() + 128, big.end(), block.begin() + 129));
        EXPECT_TRUE(std::all_of(block.end() - 33, block.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(EdidImage, DataAnnounceFrames) {
    // The last byte brings the frame's sum to 0 modulo 256: A5 + 5B gives 0x100, 03 + 07 + 56 + 01
    // gives 0x61, and 0x100 - 0x61 = 0x9F.
    EXPECT_EQ(toHex(edidDataAnnounce(false).view()), "A5 5B 03 07 56 00 00 01 00 00 00 00 9F");
    EXPECT_EQ(toHex(edidDataAnnounce(true).view()), "A5 5B 03 06 56 00 00 01 00 00 00 00 A0");
}

}  // namespace
}  // namespace tessaroute::edid
