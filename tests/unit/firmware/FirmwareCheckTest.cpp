/*
 * Feeds hand-built images to the firmware check and compares the verdict, the part plans, the
 * message lines and the estimated transfer time with values worked out by hand. Plain bytes go in
 * through a small helper; the load tests start from a scrambled file and so also cover the key and
 * the size limit. The expected offsets follow from one rule: a marker takes two bytes, and its
 * data runs to the next boundary pair or the end of the image, except for part 1, whose data runs
 * to the end whatever it holds.
 */
#include <gtest/gtest.h>

#include "firmware/FirmwareCheck.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::firmware {
namespace {

using tessaroute::testing::concat;
using tessaroute::testing::firmwareFile;
using tessaroute::testing::markedPart;
using tessaroute::testing::partData;

// Takes the bytes as already unscrambled, so a test that uses it exercises the walk through the
// parts without a key.
FirmwareCheck check(const Bytes& plain) {
    return checkFirmware(FirmwareImage(plain));
}

TEST(FirmwareCheck, AFileStartingWithThePart1MarkerGoesWholeAsPart1) {
    // With part 1 in front, the later markers are not looked for and go as data. 102 + 52 + 2
    // bytes make 156, and without the leading marker 154, which fits one block.
    const Bytes plain =
        concat({markedPart(1, partData(100)), markedPart(2, partData(50)), markedPart(3, {})});
    const auto c = check(plain);
    ASSERT_EQ(c.verdict, Verdict::Ready);
    ASSERT_EQ(c.parts.size(), 1u);
    EXPECT_EQ(c.parts[0], (PartPlan{1, 0, 2, plain.size() - 2, plain.size()}));
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[0], "A5 5A Part_1.1.0.0: 154 data bytes, 1 block\r\n");
    // One block of part 1 is 26 + 52 + 283 + 13 + 26 = 400 wire bytes, or 35 ms rounded up, and
    // its fixed delays are 400 ms; the sum of 435 ms is shown as 0.4 s.
    EXPECT_EQ(c.lines[1], "Transfer time at 115200 baud: 0.4 s, not counting the reboot\r\n");
}

TEST(FirmwareCheck, Part2ThenPart3) {
    const Bytes plain = concat({markedPart(2, partData(600)), markedPart(3, partData(256))});
    const auto c = check(plain);
    ASSERT_EQ(c.verdict, Verdict::Ready);
    ASSERT_EQ(c.parts.size(), 2u);
    // A plan reads part number, marker offset, data offset, data length, end. Part 2 ends at 2 +
    // 600 = 602, which is where the marker of part 3 starts, so the data of part 3 lies from 604
    // to 860.
    EXPECT_EQ(c.parts[0], (PartPlan{2, 0, 2, 600, 602}));
    EXPECT_EQ(c.parts[1], (PartPlan{3, 602, 604, 256, 860}));
    // The block count is the length divided by 256, rounded down, plus one: 600 gives 3, and 256
    // gives 2 because an exact multiple still gets one more block. The estimate is 135 ms on the
    // wire plus 700 ms of delays.
    EXPECT_EQ(c.lines, (std::vector<std::string>{
                           "A4 5B Part_2.1.0.0: 600 data bytes, 3 blocks\r\n",
                           "A3 5C Part 3: 256 data bytes, 2 blocks\r\n",
                           "Transfer time at 115200 baud: 0.8 s, not counting the reboots\r\n",
                       }));
}

// Wire bytes and fixed delays as the header documents them, worked out by hand.
TEST(FirmwareCheck, TransferTime) {
    const auto largest = transferTime(std::vector<PartPlan>{{1, 0, 2, 65535, 65537}});
    // 65,535 bytes make 256 blocks of 283 wire bytes. The 52 bytes, like the second 200 ms below,
    // belong to this part 1 plan and are missing for parts 2 and 3 further down.
    EXPECT_EQ(largest.wireBytes, 26u + 52u + 256u * 283u + 13u + 26u);
    // The 100 ms delay counts once less than there are blocks, so 256 blocks have 255 of them:
    // 25,900 ms together with the two delays of 200 ms.
    EXPECT_EQ(largest.fixedDelayMs, 200u + 200u + 255u * 100u);
    EXPECT_EQ(largest.wireMs(), 6300u);  // 725,650 bits at 115,200 baud, rounded up
    EXPECT_EQ(largest.totalMs(), 32200u);

    const auto small = transferTime(std::vector<PartPlan>{{2, 0, 2, 100, 102}, {3, 102, 104, 0, 104}});
    // A part without data still costs one block, so both parts add the same 348 bytes. With a
    // single block each, neither adds a 100 ms delay.
    EXPECT_EQ(small.wireBytes, 2u * (26u + 283u + 13u + 26u));
    EXPECT_EQ(small.fixedDelayMs, 400u);
}

TEST(FirmwareCheck, FilesWithoutAPartMarkerLoadButSayItOnce) {
    // None of these begins with a whole marker: an empty image, half a marker, a marker at offset
    // 2, a pair mixed from two markers, and a pair in reverse order. A marker further in does not
    // count, since the walk starts at offset 0.
    for (const char* bytes : {"", "A5", "00 00 A4 5B 01", "A5 5B 01", "5A A5"}) {
        SCOPED_TRACE(bytes);
        const auto c = check(fromHex(bytes));
        EXPECT_EQ(c.verdict, Verdict::NoPart);
        EXPECT_TRUE(c.accepted());
        EXPECT_TRUE(c.parts.empty());
        EXPECT_EQ(c.lines, std::vector<std::string>{"No firmware part found: is the key right?\r\n"});
    }
    // A good file read with another key than it was scrambled with.
    const auto otherKey = loadFirmware(firmwareFile(markedPart(2, partData(50)), 0x33), 0xC7);
    // The length byte cancels out, so each byte comes back XORed with 33 ^ C7 = F4: the marker A4
    // 5B reads as 50 AF, which starts no part.
    EXPECT_EQ(otherKey.check.lines,
              std::vector<std::string>{"No firmware part found: is the key right?\r\n"});
}

TEST(FirmwareCheck, ChainsThatWouldFailOrRepeatAreRefusedWithWhere) {
    // Forty data bytes plus the marker make 42, so the first part ends at 42 and a second one at
    // 84. The offsets hold as long as the data itself contains no boundary pair.
    const Bytes d = partData(40);
    struct Case {
        const char* what;
        Bytes plain;
        // Parts taken before the refusal; they stay in the result.
        std::size_t partsBefore;
        std::string line;
    };
    // A boundary pair ends a part whether or not it can start the next one, so a mixed pair such
    // as A4 5C cuts part 2 short and is then refused. 65,536 data bytes is one more than the
    // largest part that is accepted.
    const Case kCases[] = {
        {"A4 5C inside part 2", concat({markedPart(2, d), fromHex("A4 5C"), d}), 1,
         "Refused: A4 5C at offset 42 ends Part_2.1.0.0 but starts no part\r\n"},
        {"A3 5B inside part 3", concat({markedPart(3, d), fromHex("A3 5B"), d}), 1,
         "Refused: A3 5B at offset 42 ends Part 3 but starts no part\r\n"},
        {"A4 5C after part 3", concat({markedPart(2, d), markedPart(3, d), fromHex("A4 5C")}), 2,
         "Refused: A4 5C at offset 84 ends Part 3 but starts no part\r\n"},
        {"part 2 twice", concat({markedPart(2, d), markedPart(2, d)}), 1,
         "Refused: A4 5B at offset 42 repeats Part_2.1.0.0\r\n"},
        {"part 3 after parts 2 and 3", concat({markedPart(2, d), markedPart(3, d), markedPart(3, d)}), 2,
         "Refused: A3 5C at offset 84 repeats Part 3\r\n"},
        {"part 2 after part 3", concat({markedPart(3, d), markedPart(2, d)}), 1,
         "Refused: Part_2.1.0.0 at offset 42 would be sent from offset 2: it cannot follow Part 3\r\n"},
        {"part 4", markedPart(4, d), 0,
         "Refused: A2 5D at offset 0 starts part 4, which the matrix does not take\r\n"},
        {"part 1 of 65,536 data bytes", markedPart(1, partData(65536)), 0,
         "Refused: Part_1.1.0.0 at offset 0 has 65536 data bytes, 65536 or more\r\n"},
        {"part 3 of 70,000 data bytes", concat({markedPart(2, d), markedPart(3, partData(70000))}), 1,
         "Refused: Part 3 at offset 42 has 70000 data bytes, 65536 or more\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto result = check(c.plain);
        EXPECT_EQ(result.verdict, Verdict::Refused);
        EXPECT_EQ(result.parts.size(), c.partsBefore);
        // One line for each part taken, then the refusal: a refused chain gets no transfer time
        // line.
        ASSERT_EQ(result.lines.size(), c.partsBefore + 1);
        EXPECT_EQ(result.lines.back(), c.line);
    }
}

TEST(FirmwareCheck, TheLargestPartsAreAccepted) {
    // 65,535 is 255 * 256 + 255, so it still fits in 256 blocks, whose numbers 0 to 255 fit in one
    // byte.
    const auto one = check(markedPart(1, partData(65535)));
    ASSERT_EQ(one.verdict, Verdict::Ready);
    EXPECT_EQ(one.parts[0].blocks(), 256u);
    EXPECT_EQ(one.lines[0], "A5 5A Part_1.1.0.0: 65535 data bytes, 256 blocks\r\n");

    // The limit applies to a part and not to the whole image: two parts of 60,000 bytes make
    // 120,004 and both are taken.
    const auto two = check(concat({markedPart(2, partData(60000)), markedPart(3, partData(60000, 3))}));
    ASSERT_EQ(two.verdict, Verdict::Ready);
    EXPECT_EQ(two.parts.size(), 2u);
}

TEST(FirmwareLoad, UnscramblesChecksAndRefusesOversizedFiles) {
    const Bytes plain = concat({markedPart(2, partData(100)), markedPart(3, partData(10))});
    const auto ours = loadFirmware(firmwareFile(plain));
    ASSERT_TRUE(ours.image);
    EXPECT_EQ(ours.check.parts.size(), 2u);

    // The same plain bytes under another key must give the same plans, so the key has no effect
    // past the unscrambling.
    const auto theirs = loadFirmware(firmwareFile(plain, 0x21), 0x21);
    ASSERT_TRUE(theirs.image);
    EXPECT_EQ(theirs.check.parts, ours.check.parts);

    // A wrong key looks the same as a file without parts: the image is still handed out, with the
    // NoPart verdict. A refusal, in contrast, withholds the image, as the two loads below show.
    const auto wrongKey = loadFirmware(firmwareFile(plain, 0x21));
    EXPECT_TRUE(wrongKey.image);
    EXPECT_EQ(wrongKey.check.verdict, Verdict::NoPart);

    const auto refused = loadFirmware(firmwareFile(markedPart(4, partData(10)), 0x00), 0x00);
    EXPECT_FALSE(refused.check.accepted());
    EXPECT_FALSE(refused.image);

    // One byte over the capacity is refused by size, with a single line about the size and none
    // about parts.
    const auto huge = loadFirmware(Bytes(200'001, 0x00));
    EXPECT_FALSE(huge.image);
    EXPECT_EQ(huge.check.lines,
              std::vector<std::string>{"Refused: the file has 200001 bytes, more than 200000\r\n"});
}

}  // namespace
}  // namespace tessaroute::firmware
