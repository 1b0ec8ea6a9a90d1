/*
 * Checks how 13-byte command frames are built and recognised. A frame is the lead-in A5 5B, ten
 * payload bytes padded with zeros, and a checksum that brings the 8-bit sum of all thirteen to
 * zero. The building tests compare whole frames as hex text, while the others probe the checksum,
 * lead-in and standby tests on chosen bytes.
 */
#include <gtest/gtest.h>

#include "link/CommandFrame.h"

namespace tessaroute {
namespace {

struct BuildCase {
    const char* name;
    Bytes payload;
    const char* expected;
};

TEST(CommandFrame, BuildsHeaderPayloadAndChecksum) {
    // A5 + 5B is 256 and adds nothing to the 8-bit sum, so the payload alone decides the checksum.
    // The input query sums to 6, giving 256 - 6 = 250 = FA. Four FF bytes sum to 1020, which is
    // 252 modulo 256, giving 04.
    const BuildCase cases[] = {
        {"input query", {0x01, 0x04, 0x01}, "A5 5B 01 04 01 00 00 00 00 00 00 00 FA"},
        {"beep on", {0x06, 0x01, 0x0F}, "A5 5B 06 01 0F 00 00 00 00 00 00 00 EA"},
        {"route set 3 to 2", {0x02, 0x03, 0x03, 0x00, 0x02}, "A5 5B 02 03 03 00 02 00 00 00 00 00 F6"},
        {"route query 1", {0x02, 0x01, 0x01}, "A5 5B 02 01 01 00 00 00 00 00 00 00 FC"},
        {"empty payload", {}, "A5 5B 00 00 00 00 00 00 00 00 00 00 00"},
        {"checksum wraps", {0xFF, 0xFF, 0xFF, 0xFF}, "A5 5B FF FF FF FF 00 00 00 00 00 00 04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = CommandFrame::build(c.payload);
        EXPECT_EQ(toHex(frame.view()), c.expected);
        unsigned sum = 0;
        for (auto b : frame.bytes()) sum += b;
        EXPECT_EQ(sum % 256, 0u);
    }
}

TEST(CommandFrame, RouteSenderPlacesFourParameters) {
    // The last two arguments land in bytes 4 and 6, with a zero between them in byte 5.
    EXPECT_EQ(toHex(CommandFrame::buildRoute(0x02, 0x03, 3, 2).view()),
              "A5 5B 02 03 03 00 02 00 00 00 00 00 F6");
}

TEST(CommandFrame, PayloadBeyondTenBytesIsCut) {
    const Bytes payload(20, 0x01);
    const auto frame = CommandFrame::build(payload);
    // Byte 11 is the last payload place. Byte 12 must hold the checksum, here F6 for ten bytes of
    // 01, and not an eleventh payload byte.
    EXPECT_EQ(frame[11], 0x01);
    EXPECT_EQ(frame[12], CommandFrame::checksum(ByteView(frame.bytes().data(), 12)));
}

TEST(CommandFrame, ChecksumTestWantsTheEightBitSumZero) {
    struct Case {
        const char* name;
        Bytes frame;
        bool passes;
    };
    // Genuine replies whose signed-byte sum is 256 or -256: the 8-bit sum wraps to 0.
    const Case cases[] = {
        {"port reply with byte 6 = 7F",
         {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0x7F, 0, 0, 0, 0, 0, 0x7B},
         true},
        {"port reply with large bytes 4 and 6",
         {0xA5, 0x5B, 0x01, 0x05, 0x7F, 0x00, 0x7F, 0, 0, 0, 0, 0, 0xFC},
         true},
        {"route confirmation with large unexamined bytes",
         {0xA5, 0x5B, 0x02, 0x03, 0x00, 0x00, 0x02, 0x7F, 0x7F, 0, 0, 0, 0xFB},
         true},
        {"reply with bytes 80 adding below -127",
         {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x80, 0x80, 0, 0, 0, 0, 0, 0xFA},
         true},
        {"signed sum 0", {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0, 0xFB}, true},
        // Corrupted: the 8-bit sum is not 0.
        {"checksum one too high", {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0, 0xFC}, false},
        {"a value byte changed", {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0x7E, 0, 0, 0, 0, 0, 0x7B}, false},
        {"a flipped bit in a zero byte",
         {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0xFF, 0, 0x80, 0, 0, 0, 0xFB},
         false},
        {"checksum zeroed", {0xA5, 0x5B, 0x02, 0x03, 0x00, 0x00, 0x02, 0, 0, 0, 0, 0, 0x00}, false},
        {"too short", {0xA5, 0x5B}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandFrame::passesChecksum(c.frame), c.passes) << toHex(c.frame);
    }
}

TEST(CommandFrame, HeaderTest) {
    EXPECT_TRUE(CommandFrame::hasHeader(Bytes{0xA5, 0x5B, 0x00}));
    EXPECT_FALSE(CommandFrame::hasHeader(Bytes{0xA5, 0x5C}));
    // A lone A5 must be refused without reading a second byte.
    EXPECT_FALSE(CommandFrame::hasHeader(Bytes{0xA5}));
}

TEST(CommandFrame, RecognisesStandbyNotice) {
    // Both of the first two payload bytes have to be 88; one is not enough.
    EXPECT_TRUE(CommandFrame::build({0x88, 0x88}).isStandbyNotice());
    EXPECT_FALSE(CommandFrame::build({0x88, 0x01}).isStandbyNotice());
}

}  // namespace
}  // namespace tessaroute
