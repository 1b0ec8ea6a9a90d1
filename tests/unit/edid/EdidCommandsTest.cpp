/*
 * Pins the byte layout of the EDID commands, the recognition of the answers and the names and
 * codes of the tables, row by row and without a page, timer or link. Commands are built from
 * arguments and compared as hex text; answers go the other way, from hex text to a reply kind,
 * judged against the current selections. Numbers in frames count inputs and outputs from 1, while
 * selections and table indexes count from 0, and many rows exist to hold that difference in place.
 */
#include <gtest/gtest.h>

#include "edid/EdidCommands.h"
#include "edid/EdidTable.h"

namespace tessaroute::edid {
namespace {

// The arguments are named in each row, and those left out keep their defaults. The expected frame
// is all 13 bytes: header, ten bytes of command and arguments, checksum.
struct CommandCase {
    const char* what;
    EdidCommand command;
    EdidArgs args;
    const char* frame;
};

// The last byte brings the sum of the frame to a multiple of 100 hex: for the Set to IN3,
// 03+02+0F+F0+03 is 107 and F9 makes it 200. The input has no fixed place: byte 6 in SetOne and
// CopyOne, byte 4 in DefaultOne and DownloadOne. Rows 0 and 3 are used by index further down, so
// new rows belong at the end.
constexpr CommandCase kCommandCases[] = {
    {"EdidPrepare", EdidCommand::Prepare, {}, "A5 5B 03 08 F0 00 00 00 00 00 00 00 05"},
    {"EdidSetAll code 5", EdidCommand::SetAll, {.code = 5}, "A5 5B 03 01 05 F0 00 00 00 00 00 00 07"},
    {"EdidSetOne DVI 1920X1200 to IN3",
     EdidCommand::SetOne,
     {.code = 0x0F, .input = 3},
     "A5 5B 03 02 0F F0 03 00 00 00 00 00 F9"},
    {"EdidDefaultAll", EdidCommand::DefaultAll, {}, "A5 5B 03 09 FE 00 00 00 00 00 00 00 F6"},
    {"EdidDefaultOne IN8", EdidCommand::DefaultOne, {.input = 8}, "A5 5B 03 0A 08 00 00 00 00 00 00 00 EB"},
    {"EdidCopyAll from OUT B", EdidCommand::CopyAll, {.output = 2}, "A5 5B 03 03 02 00 00 00 00 00 00 00 F8"},
    {"EdidCopyOne OUT G to IN4",
     EdidCommand::CopyOne,
     {.input = 4, .output = 7},
     "A5 5B 03 04 07 00 04 00 00 00 00 00 EE"},
    {"EdidStatusQuery IN1", EdidCommand::StatusQuery, {.input = 1}, "A5 5B 01 0C 01 00 00 00 00 00 00 00 F2"},
    {"output connection query OUT G",
     EdidCommand::OutputConnectionQuery,
     {.output = 7},
     "A5 5B 01 05 07 00 00 00 00 00 00 00 F3"},
    {"EdidDownloadOne IN2", EdidCommand::DownloadOne, {.input = 2}, "A5 5B 03 07 02 F0 00 00 00 00 00 00 04"},
    {"EdidDownloadAll", EdidCommand::DownloadAll, {}, "A5 5B 03 06 FE F0 00 00 00 00 00 00 09"},
    {"EdidDataAnnounce one", EdidCommand::DataAnnounceOne, {}, "A5 5B 03 07 56 00 00 01 00 00 00 00 9F"},
    {"EdidDataAnnounce all", EdidCommand::DataAnnounceAll, {}, "A5 5B 03 06 56 00 00 01 00 00 00 00 A0"},
};

TEST(EdidCommands, EachFrameHasTheLayoutOfItsCommand) {
    for (const auto& c : kCommandCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toHex(edidFrame(c.command, c.args).view()), c.frame);
    }
}

// A caller may fill in more than a command needs. The values here are all non-zero, so one that
// leaked into the frame would change a byte and the checksum.
TEST(EdidCommands, ArgumentsAColumnDoesNotNameAreNotSent) {
    const EdidArgs everything{.code = 9, .input = 5, .output = 6};
    EXPECT_EQ(toHex(edidFrame(EdidCommand::Prepare, everything).view()), kCommandCases[0].frame);
    EXPECT_EQ(toHex(edidFrame(EdidCommand::DefaultAll, everything).view()), kCommandCases[3].frame);
}

// The same frame can be an answer or nothing, depending on the context, so each row carries both.
struct ReplyCase {
    const char* what;
    const char* frame;  // bytes 0..12; the checksum is never examined
    EdidReplyContext context;
    EdidReply expected;
};

// Selections: copy source OUT G (6), set target IN3 (2), copy target IN5 (4).
constexpr EdidReplyContext kSel{6, 2, 4};

// Near misses stand beside the matches. Set target 2 accepts 03 in byte 6 and not 04; copy source
// 6 accepts 07 in byte 4 and not 01; DefaultOne takes any input. For downloads byte 7 decides
// before byte 4, so AA with 01 is a result. A status needs an input from 1 to 8 and 00 in byte 5,
// and 12 bytes are too few for any answer.
constexpr ReplyCase kReplyCases[] = {
    {"prepare answer", "A5 5B 03 08 00 00 00 00 00 00 00 00 00", kSel, EdidReply::PrepareDone},
    {"display on the copy source", "A5 5B 01 05 07 00 00 00 00 00 00 00 00", kSel,
     EdidReply::OutputConnection},
    {"no display on the copy source", "A5 5B 01 05 07 00 FF 00 00 00 00 00 00", kSel,
     EdidReply::OutputConnection},
    {"connection of another output", "A5 5B 01 05 01 00 FF 00 00 00 00 00 00", kSel, EdidReply::None},
    {"set one done for the set target", "A5 5B 03 02 00 F0 03 00 00 00 00 00 00", kSel,
     EdidReply::SetOneDone},
    {"set one done for another input", "A5 5B 03 02 00 F0 04 00 00 00 00 00 00", kSel, EdidReply::None},
    {"default one done, any input", "A5 5B 03 0A 00 00 07 00 00 00 00 00 00", kSel,
     EdidReply::DefaultOneDone},
    {"set all done", "A5 5B 03 01 FF 00 00 00 00 00 00 00 00", kSel, EdidReply::SetAllDone},
    {"default all done", "A5 5B 03 09 00 00 00 00 00 00 00 00 00", kSel, EdidReply::DefaultAllDone},
    {"copy all done, whatever its result", "A5 5B 03 03 FF 00 00 00 00 00 00 00 00", kSel,
     EdidReply::CopyAllDone},
    {"copy one done for the copy target", "A5 5B 03 04 00 00 05 00 00 00 00 00 00", kSel,
     EdidReply::CopyOneDone},
    {"copy one done for another input", "A5 5B 03 04 00 00 03 00 00 00 00 00 00", kSel, EdidReply::None},
    {"ready, one input", "A5 5B 03 07 AA 00 00 00 00 00 00 00 00", kSel, EdidReply::DownloadOneReady},
    {"AA with byte 7 = 01 is a result", "A5 5B 03 07 AA 00 00 01 00 00 00 00 00", kSel,
     EdidReply::DownloadOneResult},
    {"result FF, one input", "A5 5B 03 07 FF 00 00 01 00 00 00 00 00", kSel, EdidReply::DownloadOneResult},
    {"neither ready nor result", "A5 5B 03 07 00 00 00 00 00 00 00 00 00", kSel, EdidReply::None},
    {"ready, all inputs", "A5 5B 03 06 AA 00 00 00 00 00 00 00 00", kSel, EdidReply::DownloadAllReady},
    {"result 00, all inputs", "A5 5B 03 06 00 00 00 01 00 00 00 00 00", kSel, EdidReply::DownloadAllResult},
    {"standby notice", "A5 5B 88 88 00 00 00 00 00 00 00 00 00", kSel, EdidReply::Standby},
    {"status of IN3", "A5 5B 01 0C 03 00 0E 00 00 00 00 00 00", kSel, EdidReply::InputStatus},
    {"status of IN8", "A5 5B 01 0C 08 00 FF 00 00 00 00 00 00", kSel, EdidReply::InputStatus},
    {"status of input 0", "A5 5B 01 0C 00 00 0E 00 00 00 00 00 00", kSel, EdidReply::None},
    {"status of input 9", "A5 5B 01 0C 09 00 0E 00 00 00 00 00 00", kSel, EdidReply::None},
    {"status with byte 5 set", "A5 5B 01 0C 03 01 0E 00 00 00 00 00 00", kSel, EdidReply::None},
    {"wrong header", "A5 5C 03 08 00 00 00 00 00 00 00 00 00", kSel, EdidReply::None},
    {"another page's answer", "A5 5B 02 03 00 00 02 00 00 00 00 00 00", kSel, EdidReply::None},
    {"too short", "A5 5B 03 08 00 00 00 00 00 00 00 00", kSel, EdidReply::None},
};

// Compares names instead of enum values so that a failure can be read. This relies on each reply
// having a name of its own, since two that shared one could be mixed up unnoticed.
TEST(EdidCommands, AnswersAreRecognisedInTheDispatcherOrder) {
    for (const auto& c : kReplyCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edidReplyName(classifyEdidReply(fromHex(c.frame), c.context)), edidReplyName(c.expected));
    }
}

// The DVI items end in a space, which is part of the item text. Set codes are the index plus one,
// so 0 to 14 give 1 to 15; the default entry and a negative index have no code, and an index past
// the end gives an empty item.
TEST(EdidTable, ModeItemsAndSetCodes) {
    EXPECT_EQ(edidModeItem(0), "1080i,Stereo Audio 2.0");
    EXPECT_EQ(edidModeItem(11), "4K2K,HD Audio 7.1");
    EXPECT_EQ(edidModeItem(12), "DVI 1024X768 ");
    EXPECT_EQ(edidModeItem(14), "DVI 1920X1200 ");
    EXPECT_EQ(edidModeItem(15), "Default EDID");
    EXPECT_EQ(edidModeItem(16), "");
    for (int index = 0; index < kDefaultEdidMode; ++index) EXPECT_EQ(edidSetCode(index), index + 1);
    EXPECT_FALSE(edidSetCode(kDefaultEdidMode));
    EXPECT_FALSE(edidSetCode(-1));
}

// Status codes are the mode index without the plus one: 0x0E is item 14, whose Set code is 0x0F.
// From 0x0F to 0x16 they name the output copied from, A to H, and the codes tested from 0x17 up
// read as user defined. The DVI names have no trailing space here, unlike the mode items.
TEST(EdidTable, StatusCodesNameTheEdidInUse) {
    // Codes are held as int so that the trace prints a number; a std::uint8_t would be printed as
    // a character.
    const std::pair<int, const char*> cases[] = {
        {0x00, "1080i,Stereo Audio 2.0"},
        {0x04, "1080p,Dolby/DTS 5.1"},
        {0x0C, "DVI 1024X768"},
        {0x0E, "DVI 1920X1200"},
        {0x0F, "Copy HDMI OUT A"},
        {0x16, "Copy HDMI OUT H"},
        {0x17, "User define"},
        {0x80, "User define"},
        {0xFF, "User define"},
    };
    for (const auto& [code, name] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(edidStatusName(static_cast<std::uint8_t>(code)), name);
    }
}

// Items count from 0, so index 7 is IN8 or OUT H. The entry for all inputs is reached through its
// constant.
TEST(EdidTable, TargetAndSourceItems) {
    EXPECT_EQ(edidTargetItem(0), "IN1");
    EXPECT_EQ(edidTargetItem(7), "IN8");
    EXPECT_EQ(edidTargetItem(kAllInputs), "All Inputs");
    EXPECT_EQ(edidCopySourceItem(0), "HDMI OUT A");
    EXPECT_EQ(edidCopySourceItem(7), "HDMI OUT H");
}

}  // namespace
}  // namespace tessaroute::edid
