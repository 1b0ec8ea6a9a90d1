#include <gtest/gtest.h>

#include "link/CommandFrame.h"
#include "link/TracePane.h"

namespace tessaroute {
namespace {

TEST(TracePane, SentFramesEndTheirLines) {
    TracePane pane;
    pane.sent(CommandFrame::build({0x01, 0x04, 0x01}).view());
    pane.sent(CommandFrame::build({0x01, 0x05, 0x01}).view());
    EXPECT_EQ(pane.sentText(),
              "A5 5B 01 04 01 00 00 00 00 00 00 00 FA \r\n"
              "A5 5B 01 05 01 00 00 00 00 00 00 00 F9 \r\n");
}

TEST(TracePane, SentCounterIgnoresFrameBoundaries) {
    TracePane pane;
    pane.sent(Bytes(10, 0xFF));
    pane.sent(Bytes(5, 0x80));
    EXPECT_EQ(pane.sentText(), "FF FF FF FF FF FF FF FF FF FF 80 80 80 \r\n80 80 ");
}

TEST(TracePane, CountedReceivedBytesBreakEveryThirteen) {
    TracePane pane;
    for (int i = 0; i < 14; ++i) pane.receivedCountedByte(static_cast<std::uint8_t>(i));
    EXPECT_EQ(pane.received(), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C \r\n0D ");
}

TEST(TracePane, ReceivedLineWritesAFrameAndBreak) {
    TracePane pane;
    pane.receivedLine(CommandFrame::build({0x02, 0x01, 0x01}).view());
    EXPECT_EQ(pane.received(), "A5 5B 02 01 01 00 00 00 00 00 00 00 FC \r\n");
}

TEST(Hex, RoundTripsAndStopsAtTheFirstBadPair) {
    const Bytes bytes = {0x00, 0xA5, 0x5B, 0xFF, 0x0a};
    EXPECT_EQ(toHex(bytes), "00 A5 5B FF 0A");
    EXPECT_EQ(fromHex("00 A5 5B FF 0a"), bytes);
    EXPECT_EQ(fromHex("A5 5G 01"), Bytes{0xA5});
    EXPECT_EQ(fromHex(""), Bytes{});
}

}  // namespace
}  // namespace tessaroute
