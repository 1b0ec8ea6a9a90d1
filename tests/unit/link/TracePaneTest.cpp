/*
 * Checks the text that TracePane keeps for sent and received bytes, and the hex conversion it is
 * compared with. Each byte becomes two digits and a space, and counted bytes get a line break
 * after every thirteenth, so a full line has 13 * 3 + 2 = 41 characters. Old text is cut away in
 * long runs, by lines or by characters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "link/CommandFrame.h"
#include "link/TracePane.h"
#include "support/Frames.h"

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
    // The count carries over between calls: ten bytes from the first and three from the second
    // fill the line, so the break falls inside the second call.
    EXPECT_EQ(pane.sentText(), "FF FF FF FF FF FF FF FF FF FF 80 80 80 \r\n80 80 ");
}

TEST(TracePane, CountedReceivedBytesBreakEveryThirteen) {
    TracePane pane;
    for (int i = 0; i < 14; ++i) pane.receivedCountedByte(static_cast<std::uint8_t>(i));
    EXPECT_EQ(pane.received(), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C \r\n0D ");
}

TEST(TracePane, AClearedPaneStartsAWholeLine) {
    TracePane pane;
    pane.sent(Bytes(5, 0xFF));
    for (int i = 0; i < 5; ++i) pane.receivedCountedByte(0xEE);
    pane.clearSent();
    pane.clearReceived();
    // Clearing must reset the count along with the text. With five bytes still counted, the break
    // would come after the eighth new byte.
    pane.sent(Bytes(13, 0x80));
    for (int i = 0; i < 13; ++i) pane.receivedCountedByte(0x01);
    EXPECT_EQ(pane.sentText(), "80 80 80 80 80 80 80 80 80 80 80 80 80 \r\n");
    EXPECT_EQ(pane.received(), "01 01 01 01 01 01 01 01 01 01 01 01 01 \r\n");
}

TEST(TracePane, ReceivedLineWritesAFrameAndBreak) {
    TracePane pane;
    pane.receivedLine(CommandFrame::build({0x02, 0x01, 0x01}).view());
    EXPECT_EQ(pane.received(), "A5 5B 02 01 01 00 00 00 00 00 00 00 FC \r\n");
}

// A long run keeps each pane to its last lines, whole and in the same format.
TEST(TracePane, KeepsTheLastLinesOfEachPane) {
    TracePane pane;
    const std::size_t frames = 3 * TracePane::kKeptLines + 7;
    for (std::size_t i = 0; i < frames; ++i) {
        // The third payload byte cycles through 1 to 8, so neighbouring lines differ and the check
        // of the last line can tell whether the newest one was kept.
        const auto frame = CommandFrame::build({0x02, 0x01, static_cast<std::uint8_t>(i % 8 + 1)});
        pane.sent(frame.view());
        pane.receivedLine(frame.view());
        // The pane may run over its limit by a quarter before it is cut back, so the bound is
        // checked after each frame and not just at the end.
        ASSERT_LE(pane.sentText().size(), (TracePane::kKeptLines + TracePane::kKeptLines / 4) * 41);
    }
    for (const std::string* text : {&pane.sentText(), &pane.received()}) {
        const auto lines = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
        EXPECT_GE(lines, TracePane::kKeptLines);
        EXPECT_LE(lines, TracePane::kKeptLines + TracePane::kKeptLines / 4);
        EXPECT_EQ(text->size(), lines * 41);  // whole lines only
        const std::string last = testing::hexOf(
            CommandFrame::build({0x02, 0x01, static_cast<std::uint8_t>((frames - 1) % 8 + 1)}));
        EXPECT_EQ(text->substr(text->size() - 41), last + " \r\n");
    }
}

TEST(TracePane, AnEndlessReceivedLineKeepsItsLastEntries) {
    TracePane pane;
    for (std::size_t i = 0; i < 3 * TracePane::kKeptChars; ++i)
        pane.receivedByte(static_cast<std::uint8_t>(i));
    const std::string& text = pane.received();
    EXPECT_LE(text.size(), 2 * TracePane::kKeptChars);
    // `receivedByte` adds no line breaks, so cutting has to go by characters. A length divisible
    // by 3 shows that no entry was cut in half.
    EXPECT_EQ(text.size() % 3, 0u);
    EXPECT_EQ(text.substr(text.size() - 3),
              toHex(Bytes{static_cast<std::uint8_t>(3 * TracePane::kKeptChars - 1)}) + " ");
}

TEST(Hex, RoundTripsAndStopsAtTheFirstBadPair) {
    const Bytes bytes = {0x00, 0xA5, 0x5B, 0xFF, 0x0a};
    EXPECT_EQ(toHex(bytes), "00 A5 5B FF 0A");
    EXPECT_EQ(fromHex("00 A5 5B FF 0a"), bytes);
    // Parsing stops at 5G and keeps what came before it; the valid 01 behind it is not read.
    EXPECT_EQ(fromHex("A5 5G 01"), Bytes{0xA5});
    EXPECT_EQ(fromHex(""), Bytes{});
}

}  // namespace
}  // namespace tessaroute
