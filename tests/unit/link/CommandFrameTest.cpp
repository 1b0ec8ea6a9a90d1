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
    EXPECT_EQ(toHex(CommandFrame::buildRoute(0x02, 0x03, 3, 2).view()),
              "A5 5B 02 03 03 00 02 00 00 00 00 00 F6");
}

TEST(CommandFrame, PayloadBeyondTenBytesIsCut) {
    const Bytes payload(20, 0x01);
    const auto frame = CommandFrame::build(payload);
    EXPECT_EQ(frame[11], 0x01);
    EXPECT_EQ(frame[12], CommandFrame::checksum(ByteView(frame.bytes().data(), 12)));
}

struct StrictCase {
    const char* name;
    Bytes frame;
    bool passes;
};

TEST(CommandFrame, StrictChecksumWantsSignedSumZero) {
    // 7F 7F 02 makes the 8-bit sum 0 only through wrap-around; the signed sum is 256.
    const auto wrapped = CommandFrame::build({0x01, 0x04, 0x7F, 0x7F, 0x02});
    const auto query = CommandFrame::build({0x01, 0x04, 0x01});
    const StrictCase cases[] = {
        {"reply from the matrix", {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0, 0xFB}, true},
        {"built input query", Bytes(query.bytes().begin(), query.bytes().end()), true},
        {"8-bit sum zero only after wrap", Bytes(wrapped.bytes().begin(), wrapped.bytes().end()), false},
        {"wrong checksum", {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0, 0xFC}, false},
        {"too short", {0xA5, 0x5B}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CommandFrame::passesStrictChecksum(c.frame), c.passes);
    }
}

TEST(CommandFrame, HeaderTest) {
    EXPECT_TRUE(CommandFrame::hasHeader(Bytes{0xA5, 0x5B, 0x00}));
    EXPECT_FALSE(CommandFrame::hasHeader(Bytes{0xA5, 0x5C}));
    EXPECT_FALSE(CommandFrame::hasHeader(Bytes{0xA5}));
}

TEST(CommandFrame, RecognisesStandbyNotice) {
    EXPECT_TRUE(CommandFrame::build({0x88, 0x88}).isStandbyNotice());
    EXPECT_FALSE(CommandFrame::build({0x88, 0x01}).isStandbyNotice());
}

}  // namespace
}  // namespace tessaroute
