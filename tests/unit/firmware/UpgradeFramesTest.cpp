/*
 * Checks the 13-byte frames of the firmware upgrade in both directions. Outgoing commands and
 * block headers are compared as complete hex strings, so header, payload and checksum all have to
 * fit. Incoming frames go through matchUpgradeReply, which either names the reply, with its part,
 * block or device type where it has one, or yields nullopt.
 */
#include <gtest/gtest.h>

#include "firmware/UpgradeFrames.h"

namespace tessaroute::firmware {
namespace {

// Takes only the ten payload bytes; build adds A5 5B in front and the checksum behind, so payload
// index n is frame byte n + 2.
CommandFrame frameOf(const char* payload) {
    return CommandFrame::build(fromHex(payload));
}

TEST(UpgradeFrames, CommandsOnTheWire) {
    struct Case {
        UpgradeCommand command;
        const char* bytes;
    };
    // The checksum brings the sum of all 13 bytes to 0 modulo 256. A5 + 5B already gives 0, so
    // only the payload counts: 20 + 01 + 01 = 22 leads to DE. Part 3 starts with 02 in byte 3,
    // just like part 2; byte 4 tells them apart.
    const Case kCases[] = {
        {UpgradeCommand::StartPart1, "A5 5B 20 01 01 00 00 00 00 00 00 00 DE"},
        {UpgradeCommand::StartPart2, "A5 5B 20 02 01 00 00 00 00 00 00 00 DD"},
        {UpgradeCommand::StartPart3, "A5 5B 20 02 03 00 00 00 00 00 00 00 DB"},
        {UpgradeCommand::StartPart4, "A5 5B 20 04 01 00 00 00 00 00 00 00 DB"},
        {UpgradeCommand::FirstPreparation, "A5 5B 20 01 80 00 00 00 00 00 00 00 5F"},
        {UpgradeCommand::SecondPreparation, "A5 5B 20 01 10 00 00 00 00 00 00 00 CF"},
        {UpgradeCommand::DeviceQuery, "A5 5B 01 01 00 00 00 00 00 00 00 00 FE"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(toHex(upgradeFrame(c.command).view()), c.bytes);
    }
    for (int part = 1; part <= 4; ++part) EXPECT_EQ(startFrame(part), upgradeFrame(startCommand(part)));
}

TEST(UpgradeFrames, BlockHeaders) {
    EXPECT_EQ(toHex(blockHeader(0x01, 0x00, false).view()), "A5 5B 20 01 AA 00 00 01 01 00 00 00 33");
    EXPECT_EQ(toHex(blockHeader(0x03, 0x07, false).view()), "A5 5B 20 03 AA 00 00 01 01 00 07 00 2A");
    // The final form differs in bytes 4, 6 and 7 (56, FE, 00 instead of AA, 00, 01); part and
    // block stay in bytes 3 and 10.
    EXPECT_EQ(toHex(blockHeader(0x02, 0xFF, true).view()), "A5 5B 20 02 56 00 FE 00 01 00 FF 00 8A");
    // Equal arguments are not enough for the final header: 2, 2 selects it, 0, 0 does not.
    EXPECT_FALSE(usesFinalHeader(0, 0));
    EXPECT_FALSE(usesFinalHeader(1, 2));
    EXPECT_TRUE(usesFinalHeader(2, 2));
}

TEST(UpgradeFrames, RepliesAreRecognisedByTheirExaminedBytes) {
    using R = UpgradeReply;
    struct Case {
        const char* what;
        const char* payload;  // bytes 2 to 11
        std::optional<UpgradeReplyMatch> match;
    };
    // With 00 in byte 4, bytes 7 and 8 decide: 01 01 is a received block, 00 01 a written part, 00
    // 00 a preparation answer. Strictness varies by reply: byte 6 must be 00 for part 1 accepted,
    // yet may be 33 for part 2 accepted.
    const Case kCases[] = {
        {"part 1 accepted", "20 01 AA 00 00 00 00 00 00 00", UpgradeReplyMatch{R::Part1Accepted}},
        {"part 1 accepted, x bytes set", "20 01 AA 77 00 00 00 77 00 77",
         UpgradeReplyMatch{R::Part1Accepted}},
        {"part 1 accepted, byte 6 set", "20 01 AA 00 01 00 00 00 00 00", std::nullopt},
        {"part 1 refused", "20 01 44 00 00 00 00 00 00 00", UpgradeReplyMatch{R::Part1Refused}},
        {"preparation answered", "20 01 00 09 00 00 00 09 00 09", UpgradeReplyMatch{R::PreparationAnswered}},
        {"block 0 of part 1", "20 01 00 00 00 01 01 00 00 00", UpgradeReplyMatch{R::BlockReceived, 1, 0}},
        {"block 7 of part 2, byte 6 FE", "20 02 00 00 FE 01 01 00 07 00",
         UpgradeReplyMatch{R::BlockReceived, 2, 7}},
        {"block 255 of part 3", "20 03 00 11 22 01 01 33 FF 44", UpgradeReplyMatch{R::BlockReceived, 3, 255}},
        {"block of part 4", "20 04 00 00 00 01 01 00 01 00", std::nullopt},
        {"part 1 written", "20 01 00 00 FE 00 01 00 00 00", UpgradeReplyMatch{R::PartWritten, 1}},
        {"part 2 written, x bytes set", "20 02 00 05 FE 00 01 05 05 05",
         UpgradeReplyMatch{R::PartWritten, 2}},
        {"part 3 written", "20 03 00 00 FE 00 01 00 00 00", UpgradeReplyMatch{R::PartWritten, 3}},
        {"part 2 accepted", "20 02 AA 00 33 00 33 33 33 33", UpgradeReplyMatch{R::Part2Accepted}},
        {"part 2 refused", "20 02 44 00 00 00 00 00 00 00", UpgradeReplyMatch{R::Part2Refused}},
        {"part 3 accepted", "20 02 FE 00 00 00 00 00 00 00", UpgradeReplyMatch{R::Part3Accepted}},
        // Any device type answer means the matrix is back.
        {"back after reboot", "01 01 01 00 08 00 00 00 00 00", UpgradeReplyMatch{R::DeviceBack, 0, 0, 1}},
        {"another device type", "01 01 02 00 00 00 00 00 00 00", UpgradeReplyMatch{R::DeviceBack, 0, 0, 2}},
        {"device type, byte 5 set", "01 01 03 01 00 00 00 00 00 00",
         UpgradeReplyMatch{R::DeviceBack, 0, 0, 3}},
        {"a size answer", "01 02 08 00 08 00 00 00 00 00", std::nullopt},
        {"part 4 accepted", "20 04 AA 00 00 00 00 00 00 00", std::nullopt},
        {"a route reply", "02 03 00 00 02 00 00 00 00 00", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matchUpgradeReply(frameOf(c.payload)), c.match);
    }
}

TEST(UpgradeFrames, ChecksumIsNotExaminedButTheHeaderIs) {
    auto bytes = frameOf("20 01 AA 00 00 00 00 00 00 00").bytes();
    bytes[12] ^= 0x5A;
    EXPECT_TRUE(matchUpgradeReply(CommandFrame(bytes)));
    // The altered checksum stays in place, but it was just shown not to matter, so byte 1 alone
    // causes the refusal.
    bytes[1] = 0x5C;
    EXPECT_FALSE(matchUpgradeReply(CommandFrame(bytes)));
}

}  // namespace
}  // namespace tessaroute::firmware
