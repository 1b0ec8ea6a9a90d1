/*
 * Fills the slots of the merger with images, merges them and hands the result to the real loader,
 * so that both sides are held to the same format. Choosing an image stores, ignores or rejects it
 * for its slot; the merge then either gives the scrambled file with its path and message lines, or
 * refuses with a last line and no bytes. The images stay in their slots after a merge. A main
 * image changes the meaning of what follows it: the later images then go as data of part 1,
 * markers included.
 */
#include <gtest/gtest.h>

#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwareMerger.h"
#include "support/FirmwareFiles.h"

namespace tessaroute {
namespace {

using tessaroute::testing::concat;
using tessaroute::testing::markedPart;
using tessaroute::testing::partData;
using M = FirmwareMerger;

// One choice to make before a merge: the target slot, the path given for it, and the bytes as if
// already read from there.
struct SlotFile {
    std::size_t slot;
    const char* path;
    Bytes image;
};

// The parts the loader finds in a merged file, as data bytes.
std::vector<Bytes> partsOf(const Bytes& file) {
    // Loads with the default key, so the file must come from a merger that was not given another
    // one.
    const auto load = firmware::loadFirmware(file);
    EXPECT_TRUE(load.image);
    EXPECT_EQ(load.check.verdict, firmware::Verdict::Ready);
    std::vector<Bytes> parts;
    // The EXPECT above does not stop the helper, so a missing image has to leave here before it is
    // used below.
    if (!load.image) return parts;
    for (const auto& p : load.check.parts) {
        // The span points into the image held by the local load result, so the bytes are copied
        // out before that goes away.
        const auto data = load.image->bytes().subspan(p.dataStart, p.dataLength);
        parts.emplace_back(data.begin(), data.end());
    }
    return parts;
}

// The merger keeps the two text lines of a slot in one entry. Joined, the text can be compared
// without regard to how it is divided.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l;
    return out;
}

TEST(FirmwareMerger, MergesTheSlotsIntoAFileTheLoaderSplitsBackIntoThem) {
    // The four images differ in length, so one that ended up in the wrong place shows in the
    // comparison.
    const Bytes mainImage = partData(1000, 1);
    const Bytes slave = partData(300, 2);
    const Bytes ir = partData(700, 3);
    const Bytes panel = partData(50, 4);
    struct Case {
        const char* what;
        std::vector<SlotFile> files;
        const char* output;
        const char* lines;
        // What the loader must find, without the leading marker of each part.
        std::vector<Bytes> parts;
    };
    // In these cases the file lands in the folder of the last image listed, and its name gains one
    // suffix per chosen slot. With a main image that has bytes, the loader sees a single part
    // whose data includes the later markers; without one, slave and IR come back as separate
    // parts. An empty image still counts as chosen for the lines and the name but writes no
    // marker, so the file then starts with the slave's A4 5B.
    const Case kCases[] = {
        {"main only",
         {{M::kMain, "/fw/main.bin", mainImage}},
         "/fw/Kavren88_mm0.0.fw",
         "Main MCU firmware:/fw/main.bin\r\nSave MCU firmware Merged,Ver0.0\r\n",
         {mainImage}},
        {"main and panel from two folders",
         {{M::kMain, "/fw/main.bin", mainImage}, {M::kPanel3, "/other/dir/panel.bin", panel}},
         "/other/dir/Kavren88_mm0.0_pnl0.0.fw",
         "Main MCU firmware:/fw/main.bin\r\nSave MCU firmware Merged,Ver0.0\r\n"
         "Plane MCU3 firmware:/other/dir/panel.bin\r\nSave MCU3 firmware Merged,Ver0.0\r\n",
         {concat({mainImage, markedPart(4, panel)})}},
        {"slave and IR",
         {{M::kSlave1, "/a/slave.bin", slave}, {M::kIr2, "/b/ir.bin", ir}},
         "/b/Kavren88_ms0.0_ir0.0.fw",
         "Slave MCU1 firmware:/a/slave.bin\r\nSave MCU1 firmware Merged,Ver0.0\r\n"
         "IR MCU2 firmware:/b/ir.bin\r\nSave MCU2 firmware Merged,Ver0.0\r\n",
         {slave, ir}},
        {"an empty slot leaves its lines and suffix but no marker",
         {{M::kMain, "/fw/empty.bin", {}}, {M::kSlave1, "/fw/slave.bin", slave}},
         "/fw/Kavren88_mm0.0_ms0.0.fw",
         "Main MCU firmware:/fw/empty.bin\r\nSave MCU firmware Merged,Ver0.0\r\n"
         "Slave MCU1 firmware:/fw/slave.bin\r\nSave MCU1 firmware Merged,Ver0.0\r\n",
         {slave}},
        {"main with every other slot",
         {{M::kMain, "/fw/m.bin", mainImage},
          {M::kSlave1, "/fw/s.bin", slave},
          {M::kIr2, "/fw/i.bin", ir},
          {M::kPanel3, "/fw/p.bin", panel}},
         "/fw/Kavren88_mm0.0_ms0.0_ir0.0_pnl0.0.fw",
         "Main MCU firmware:/fw/m.bin\r\nSave MCU firmware Merged,Ver0.0\r\n"
         "Slave MCU1 firmware:/fw/s.bin\r\nSave MCU1 firmware Merged,Ver0.0\r\n"
         "IR MCU2 firmware:/fw/i.bin\r\nSave MCU2 firmware Merged,Ver0.0\r\n"
         "Plane MCU3 firmware:/fw/p.bin\r\nSave MCU3 firmware Merged,Ver0.0\r\n",
         {concat({mainImage, markedPart(2, slave), markedPart(3, ir), markedPart(4, panel)})}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FirmwareMerger merger;
        for (const auto& f : c.files)
            ASSERT_EQ(merger.chooseImage(f.slot, f.path, f.image).choice, M::Choice::Stored);
        const auto result = merger.merge();
        ASSERT_TRUE(result.writes());
        EXPECT_EQ(joined(result.lines), c.lines);
        EXPECT_EQ(result.outputPath, c.output);
        EXPECT_EQ(result.completionLine,
                  std::string("Firmware merged complete,save to file:") + c.output + "\r\n");
        // The message lacks just the line end of the completion line, so a change to one text has
        // to be made to the other.
        EXPECT_EQ(merger.completionMessage() + "\r\n", result.completionLine);
        for (const auto& f : c.files) EXPECT_TRUE(result.present[f.slot]);
        // The round trip: the loader unscrambles and splits the merged file back into the bytes
        // that went into the slots.
        EXPECT_EQ(partsOf(result.file), c.parts);
    }
}

TEST(FirmwareMerger, TheFileIsScrambledLikeAFirmwareFile) {
    FirmwareMerger merger;
    merger.chooseImage(M::kMain, "/fw/main.bin", fromHex("01 02 03"));
    const Bytes file = merger.merge().file;
    // The marker counts towards the length, so it is 2 + 3 = 5 that goes into the mask, not the 3
    // bytes of the image.
    ASSERT_EQ(file.size(), 5u);
    const std::uint8_t mask = 0x05 ^ firmware::kScrambleKey;
    EXPECT_EQ(file, (Bytes{0xA5 ^ mask, 0x5A ^ mask, 0x01 ^ mask, 0x02 ^ mask, 0x03 ^ mask}));

    // The key belongs to the merger, and the loader must be given the same one to find the part.
    FirmwareMerger theirs(0x42);
    theirs.chooseImage(M::kMain, "/fw/main.bin", fromHex("01 02 03"));
    EXPECT_EQ(firmware::loadFirmware(theirs.merge().file, 0x42).check.parts.size(), 1u);
}

TEST(FirmwareMerger, MergingTwiceWritesTheSameFileAgain) {
    FirmwareMerger merger;
    merger.chooseImage(M::kSlave1, "/fw/s.bin", partData(100));
    // Merging reads the slots without emptying them, so the second merge has the same input as the
    // first.
    const auto first = merger.merge();
    const auto second = merger.merge();
    ASSERT_TRUE(second.writes());
    EXPECT_EQ(second.outputPath, first.outputPath);
    EXPECT_EQ(second.file, first.file);
    EXPECT_EQ(second.lines, first.lines);

    // A new choice replaces the slot's image for the next merge.
    merger.chooseImage(M::kSlave1, "/fw/s.bin", partData(20, 5));
    // Comparing with the 20 new bytes also shows that nothing is left of the 100 old ones.
    EXPECT_EQ(partsOf(merger.merge().file), std::vector<Bytes>{partData(20, 5)});
}

TEST(FirmwareMerger, NoSlotChosenWritesNothing) {
    FirmwareMerger merger;
    // With no slot chosen the result has no line and no path, so there is nothing to report and
    // nothing to write.
    const auto result = merger.merge();
    EXPECT_TRUE(result.lines.empty());
    EXPECT_FALSE(result.writes());
    EXPECT_TRUE(merger.outputPath().empty());
}

TEST(FirmwareMerger, ChoosingAnImage) {
    struct Case {
        const char* what;
        std::size_t slot;
        const char* path;
        // Left without a value when the file could not be read, which is different from a file
        // that was read and is empty.
        std::optional<Bytes> contents;
        M::Choice choice;
        const char* pathBox;  // afterwards
        const char* line;
    };
    const Bytes small = partData(10);
    // The main slot takes any ending, while the others want .bin in small letters at the very end,
    // so .BIN and .bin.txt are ignored and leave no trace in the path box. 50,000 bytes is the
    // largest image a slot takes. A rejected size gives a message line as well as the path box
    // text; an unreadable file gives the path box text alone.
    const Case kCases[] = {
        {"main takes any name", M::kMain, "/fw/main.hex", small, M::Choice::Stored, "/fw/main.hex", ""},
        {"slave wants .bin", M::kSlave1, "/fw/slave.BIN", small, M::Choice::Ignored, "", ""},
        {"IR wants .bin", M::kIr2, "/fw/ir.bin.txt", small, M::Choice::Ignored, "", ""},
        {"panel with .bin", M::kPanel3, "/fw/panel.bin", small, M::Choice::Stored, "/fw/panel.bin", ""},
        {"unreadable", M::kSlave1, "/fw/gone.bin", std::nullopt, M::Choice::Unreadable,
         "gone.bin refused: cannot be read", ""},
        {"50,000 bytes", M::kIr2, "/fw/ir.bin", Bytes(50'000, 0x01), M::Choice::Stored, "/fw/ir.bin", ""},
        {"50,001 bytes", M::kIr2, "/fw/ir.bin", Bytes(50'001, 0x01), M::Choice::Refused,
         "ir.bin refused: 50001 bytes, more than 50000",
         "Refused: /fw/ir.bin has 50001 bytes, more than 50000\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FirmwareMerger merger;
        const auto result = merger.chooseImage(c.slot, c.path, c.contents);
        EXPECT_EQ(result.choice, c.choice);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(merger.pathBox(c.slot), c.pathBox);
        const bool stored = c.choice == M::Choice::Stored;
        // The slot holds bytes and a file name just when the choice was Stored. Taking the path
        // from position 4 drops the leading /fw/.
        EXPECT_EQ(merger.image(c.slot), stored ? *c.contents : Bytes{});
        EXPECT_EQ(merger.fileName(c.slot), stored ? std::string(c.path).substr(4) : "");
    }
}

// A slot whose new file was not read holds nothing of the file before it: its path box says why,
// and the merge refuses until the slot is chosen again.
TEST(FirmwareMerger, AFailedChoiceEmptiesTheSlotAndTheMergeRefuses) {
    struct Case {
        const char* what;
        FileRead read;
        M::Choice choice;
        const char* pathBox;
    };
    // These reads are built from a reason or a size, with no contents. 3,000,000,000 is more than
    // a signed 32-bit number holds, so the size has to be kept and printed in a wider type.
    const Case kCases[] = {
        {"a named pipe", FileRead::refused(FileRead::Problem::NotRegular, 0, "a named pipe"),
         M::Choice::Unreadable, "new.bin refused: a named pipe, not a regular file"},
        {"missing", FileRead::refused(FileRead::Problem::Missing), M::Choice::Unreadable,
         "new.bin refused: no such file"},
        {"too large", FileRead::tooLarge(3'000'000'000ULL), M::Choice::Refused,
         "new.bin refused: 3000000000 bytes, more than 50000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FirmwareMerger merger;
        // Both slots are filled first, so that the failed choice has an old image to drop and the
        // merge has a good main image that it must not go on with alone.
        ASSERT_EQ(merger.chooseImage(M::kMain, "/fw/main.bin", partData(100)).choice, M::Choice::Stored);
        ASSERT_EQ(merger.chooseImage(M::kSlave1, "/fw/old.bin", partData(100)).choice, M::Choice::Stored);
        EXPECT_EQ(merger.chooseImage(M::kSlave1, "/fw/new.bin", c.read).choice, c.choice);
        EXPECT_EQ(merger.pathBox(M::kSlave1), c.pathBox);
        // An empty image still counts as present in a merge; a failed choice does not.
        EXPECT_FALSE(merger.present(M::kSlave1));
        EXPECT_TRUE(merger.image(M::kSlave1).empty());

        const auto refused = merger.merge();
        EXPECT_FALSE(refused.writes());
        // The refusal stands alone: no entry for the main slot comes before it, unlike the
        // refusals that are found while the slots are put together.
        EXPECT_EQ(refused.lines,
                  std::vector<std::string>{std::string("Refused: the slave MCU1 image was not read: ") +
                                           c.pathBox + "\r\n"});

        // Choosing the slot again with a file that was read lifts the refusal; nothing else has to
        // be reset.
        ASSERT_EQ(merger.chooseImage(M::kSlave1, "/fw/new.bin", FileRead::of(partData(20))).choice,
                  M::Choice::Stored);
        const auto merged = merger.merge();
        ASSERT_TRUE(merged.writes());
        // The 100 old bytes of the slave slot must not appear: the main marker and image are
        // followed by the slave marker and the 20 new bytes.
        EXPECT_EQ(merged.file, firmware::scrambled(
                                   concat({fromHex("A5 5A"), partData(100), fromHex("A4 5B"), partData(20)}),
                                   firmware::kScrambleKey));
    }
}

TEST(FirmwareMerger, RefusesFilesTheUpgradeCouldNotCarry) {
    // Ten bytes come first, so the pair starts at offset 10 of the image, which is the offset the
    // refusal names.
    const Bytes withPair = concat({partData(10), fromHex("A4 5C"), partData(10)});
    struct Case {
        const char* what;
        std::vector<SlotFile> files;
        const char* line;  // empty: accepted
    };
    // Markers count: four full slots make 4 * 50,002 = 200,008 bytes. That file would break the
    // part limit too, but its size is what gets reported. In the next two, 50,000 + 2 + 15,534 is
    // 65,536 data bytes, and one byte less is accepted. A boundary pair inside an image matters
    // when the search splits the file, that is without a main image; inside part 1 it is plain
    // data. An empty main image writes no marker, so the panel is refused as if main had not been
    // chosen.
    const Case kCases[] = {
        {"four full slots",
         {{0, "/f/a", Bytes(50'000, 1)},
          {1, "/f/b.bin", Bytes(50'000, 1)},
          {2, "/f/c.bin", Bytes(50'000, 1)},
          {3, "/f/d.bin", Bytes(50'000, 1)}},
         "Refused: the merged file would have 200008 bytes, more than 200000\r\n"},
        {"main and slave past one part",
         {{0, "/f/a", Bytes(50'000, 1)}, {1, "/f/b.bin", Bytes(15'534, 1)}},
         "Refused: with the main MCU image the file goes whole as Part_1.1.0.0, and its 65536 data bytes "
         "reach "
         "65536\r\n"},
        {"main and slave just within one part",
         {{0, "/f/a", Bytes(50'000, 1)}, {1, "/f/b.bin", Bytes(15'533, 1)}},
         ""},
        {"slave the search would split",
         {{1, "/f/b.bin", withPair}},
         "Refused: the slave MCU1 image holds A4 5C at offset 10, where the upgrade would split it\r\n"},
        {"IR the search would split",
         {{1, "/f/b.bin", partData(5)}, {2, "/f/c.bin", fromHex("00 A3 5B")}},
         "Refused: the IR MCU2 image holds A3 5B at offset 1, where the upgrade would split it\r\n"},
        {"the same pair inside part 1", {{0, "/f/a", partData(5)}, {1, "/f/b.bin", withPair}}, ""},
        {"panel without main",
         {{1, "/f/b.bin", partData(5)}, {3, "/f/d.bin", partData(5)}},
         "Refused: the panel MCU3 image goes only into a file with the main MCU image: without it, A2 5D "
         "starts no "
         "part\r\n"},
        {"panel with an empty main",
         {{0, "/f/a", {}}, {3, "/f/d.bin", partData(5)}},
         "Refused: the panel MCU3 image goes only into a file with the main MCU image: without it, A2 5D "
         "starts no "
         "part\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FirmwareMerger merger;
        // The choices are not checked here; an image that was not stored would show in the number
        // of lines below.
        for (const auto& f : c.files) merger.chooseImage(f.slot, f.path, f.image);
        const auto result = merger.merge();
        EXPECT_EQ(result.refused, *c.line != '\0');
        EXPECT_EQ(result.writes(), !result.refused);
        // One entry for each slot, and one more for the refusal, which comes last.
        EXPECT_EQ(result.lines.size(), c.files.size() + (result.refused ? 1 : 0));
        if (result.refused) {
            EXPECT_EQ(result.lines.back(), c.line);
            EXPECT_TRUE(result.file.empty());
        } else {
            // A file the merger accepts has to pass the check of the loader too.
            EXPECT_EQ(firmware::loadFirmware(result.file).check.verdict, firmware::Verdict::Ready);
        }
    }
}

}  // namespace
}  // namespace tessaroute
