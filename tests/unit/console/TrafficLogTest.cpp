/*
 * Checks the names given to frames and the log that records the traffic of each page. frameMeaning
 * turns a direction, the bytes and optional port names into a phrase; the first two tests go
 * through tables of payloads for it. TrafficLog puts that phrase on each line beside the time, the
 * direction and the hex bytes. The fixture gives the log a clock that reads `now`, so the tests
 * set the time by assigning to it. Later tests cover splitting received bytes into frames, the
 * bound on lines, and the saved text.
 */
#include <gtest/gtest.h>

#include "console/FrameNames.h"
#include "console/TrafficLog.h"
#include "link/CommandFrame.h"
#include "support/Fakes.h"

namespace tessaroute::testing {
namespace {

using console::TrafficLine;
using console::TrafficLog;
constexpr auto kSent = TrafficDirection::Sent;
constexpr auto kReceived = TrafficDirection::Received;

// One row of a table: a payload, the way it travels, and the phrase expected for it. An empty
// phrase means the frame has no name.
struct NamedFrame {
    TrafficDirection direction;
    // Refers to the bytes without owning them. They live as long as the table the row is written
    // in, so rows should stay in a named array.
    std::initializer_list<std::uint8_t> payload;
    const char* meaning;
};

// Bytes 2 onward of frames the pages send and the matrix answers.
const NamedFrame kNamedFrames[] = {
    {kSent, {0x02, 0x03, 0x03, 0x00, 0x02}, "route input 3 to output B"},
    {kSent, {0x02, 0x01, 0x08}, "route query of output H"},
    {kSent, {0x01, 0x04, 0x05}, "status query of IN5"},
    {kSent, {0x01, 0x05, 0x01}, "status query of OUTA"},
    {kSent, {0x01, 0x0A, 0x00}, "IR setting query"},
    {kSent, {0x06, 0x01, 0x0F}, "beep on"},
    {kSent, {0x05, 0x01, 0xF0}, "IR control off"},
    {kSent, {0x01, 0x01, 0x00}, "device type query"},
    {kReceived, {0x88, 0x88}, "standby notice"},
    {kReceived, {0x01, 0x04, 0x05, 0x00, 0x00}, "status of IN5: connected"},
    {kReceived, {0x01, 0x05, 0x03, 0x00, 0xFF}, "status of OUTC: not connected"},
    {kReceived, {0x01, 0x01, 0x02}, "device type: HDBT MATRIX"},
    {kReceived, {0x01, 0x02, 0x08, 0x00, 0x08}, "size: 8X8"},
    {kReceived, {0x01, 0x03, 0x01, 0x00, 0x02}, "firmware version: 1.2"},
    {kReceived, {0x01, 0x0B, 0x00, 0x00, 0xFF}, "beep setting: off"},
    {kReceived, {0x02, 0x01, 0x02, 0x00, 0x07}, "route of output B: input 7"},
    {kReceived, {0x02, 0x03, 0x00, 0x00, 0x02}, "route to output B confirmed"},
    {kReceived, {0x06, 0x01, 0x0F, 0x00, 0x00}, "beep change done"},
    {kReceived, {0x05, 0x01, 0x0F, 0x00, 0x01}, "IR control change refused"},
    {kReceived, {0x7E, 0x01}, ""},
};

TEST(FrameNames, NameTheFramesOfEachDirection) {
    for (const NamedFrame& f : kNamedFrames) {
        // build() adds the two leading bytes and the checksum, so the tables hold the payload
        // alone.
        const CommandFrame frame = CommandFrame::build(f.payload);
        SCOPED_TRACE(toHex(frame.view()));
        EXPECT_EQ(console::frameMeaning(f.direction, frame.view()), f.meaning);
    }
    // An answer is not named as a command.
    EXPECT_EQ(console::frameMeaning(kSent, CommandFrame::build({0x88, 0x88}).view()), "");
    // A wrong checksum does not hide the meaning; it is added after it.
    EXPECT_EQ(console::frameMeaning(kReceived, withBadChecksum(CommandFrame::build({0x88, 0x88})).view()),
              "standby notice (bad checksum)");
    // These blocks are all zeros and have no frame header, so they can only be told by their
    // length: 290 bytes for EDID data and 257 for firmware.
    EXPECT_EQ(console::frameMeaning(kSent, Bytes(290, 0x00)), "EDID data block");
    EXPECT_EQ(console::frameMeaning(kSent, Bytes(257, 0x00)), "firmware data frame");
    EXPECT_EQ(console::frameMeaning(kReceived, Bytes{0x00, 0x11}), "");
}

// With names the routes say which source goes to which display; unnamed ports keep their numbers.
TEST(FrameNames, RoutesUseThePortNames) {
    // Names are indexed from 0 and ports count from 1, so inputs[2] belongs to input 3 and
    // outputs[1] to output B. A named port still shows its number or letter in brackets. The
    // status line in the table keeps IN3, because the names are used for routes only.
    MatrixNames names;
    names.inputs[2] = "Laptop";
    names.outputs[1] = "Projector";
    const NamedFrame kFrames[] = {
        {kSent, {0x02, 0x03, 0x03, 0x00, 0x02}, "route Laptop (3) to Projector (B)"},
        {kSent, {0x02, 0x03, 0x04, 0x00, 0x02}, "route input 4 to Projector (B)"},
        {kSent, {0x02, 0x03, 0x03, 0x00, 0x01}, "route Laptop (3) to output A"},
        {kSent, {0x02, 0x01, 0x02}, "route query of Projector (B)"},
        {kReceived, {0x02, 0x01, 0x02, 0x00, 0x03}, "route of Projector (B): Laptop (3)"},
        {kReceived, {0x02, 0x03, 0x00, 0x00, 0x02}, "route to Projector (B) confirmed"},
        {kReceived, {0x01, 0x04, 0x03, 0x00, 0x00}, "status of IN3: connected"},
    };
    for (const NamedFrame& f : kFrames) {
        const CommandFrame frame = CommandFrame::build(f.payload);
        SCOPED_TRACE(toHex(frame.view()));
        EXPECT_EQ(console::frameMeaning(f.direction, frame.view(), names), f.meaning);
    }
}

class TrafficLogTest : public ::testing::Test {
  protected:
    // The time in milliseconds that the log reads through the function given to it below.
    std::int64_t now = 0;
    TrafficLog log{[this] { return now; }};

    // The lines of a page as they are shown, oldest first.
    std::vector<std::string> texts(PageId page) const {
        std::vector<std::string> out;
        for (const TrafficLine& line : log.lines(page)) out.push_back(line.text());
        return out;
    }
};

TEST_F(TrafficLogTest, LinesCarryTheTimeDirectionHexAndMeaning) {
    now = ((13 * 60 + 4) * 60 + 5) * 1000 + 67;  // 13:04:05.067
    log.onTraffic(PageId::Matrix, kSent, CommandFrame::build({0x02, 0x03, 0x03, 0x00, 0x02}).view());
    now += 12;
    log.onTraffic(PageId::Matrix, kReceived, CommandFrame::build({0x02, 0x03, 0x00, 0x00, 0x02}).view());
    // The last byte of a frame brings the sum of all its bytes to a multiple of 256. In the first
    // line A5 and 5B make 0x100, the payload adds 0x0A, and 0x0A plus 0xF6 is 0x100 again. The
    // shorter words "sent" and "event" are padded to the width of "received", so the hex columns
    // line up.
    EXPECT_EQ(
        texts(PageId::Matrix),
        (std::vector<std::string>{
            "13:04:05.067  sent      A5 5B 02 03 03 00 02 00 00 00 00 00 F6  route input 3 to output B",
            "13:04:05.079  received  A5 5B 02 03 00 00 02 00 00 00 00 00 F9  route to output B confirmed"}));
    EXPECT_TRUE(log.lines(PageId::General).empty()) << "each page has its own record";
    // Names given later name the lines from then on.
    MatrixNames names;
    names.inputs[2] = "Laptop";
    // The log gets a pointer, so `names` must outlive the calls that add lines.
    log.setNames(&names);
    log.onTraffic(PageId::Matrix, kSent, CommandFrame::build({0x02, 0x03, 0x03, 0x00, 0x02}).view());
    EXPECT_EQ(log.lines(PageId::Matrix).back().meaning, "route Laptop (3) to output B");
    // The meaning is fixed when a line is added, so the first line keeps its number after the
    // names arrive.
    EXPECT_EQ(log.lines(PageId::Matrix).front().meaning, "route input 3 to output B");
    // The day wraps at midnight.
    now = 24LL * 3600 * 1000 + 1;
    log.onTraffic(PageId::Edid, kSent, Bytes{0x01});
    // One byte has no meaning, and the line then ends with the hex, without trailing blanks.
    EXPECT_EQ(texts(PageId::Edid), (std::vector<std::string>{"00:00:00.001  sent      01"}));
}

TEST_F(TrafficLogTest, AFrameNoStepWaitedForGetsAnEventLineAfterItsOwn) {
    now = ((13 * 60 + 4) * 60 + 5) * 1000 + 67;
    const CommandFrame late = CommandFrame::build({0x02, 0x03, 0x00, 0x00, 0x02});
    log.onTraffic(PageId::Matrix, kReceived, late.view());
    // Called after onTraffic for the same frame, which gives the order of the two lines. The event
    // line repeats the meaning but not the bytes.
    log.onUnexpected(PageId::Matrix, late.view());
    EXPECT_EQ(texts(PageId::Matrix),
              (std::vector<std::string>{
                  "13:04:05.067  received  A5 5B 02 03 00 00 02 00 00 00 00 00 F9  route to output B confirmed",
                  "13:04:05.067  event     unexpected: route to output B confirmed"}));
    // The event line counts like a line of traffic.
    EXPECT_EQ(log.added(PageId::Matrix), 2u);
}

TEST_F(TrafficLogTest, ReceivedBytesAreCutIntoFramesWhateverTheChunks) {
    const CommandFrame standby = CommandFrame::build({0x88, 0x88});
    const CommandFrame beep = CommandFrame::build({0x01, 0x0B, 0x00, 0x00, 0x00});
    // Two bytes that belong to no frame. They must come out as one line of their own, even when
    // they arrive one at a time.
    Bytes stream{0x00, 0x11};
    stream.insert(stream.end(), standby.view().begin(), standby.view().end());
    stream.insert(stream.end(), beep.view().begin(), beep.view().end());
    stream.push_back(0xA5);  // the start of a frame still on its way
    // Byte by byte as the serial port hands them over, and as one TCP read.
    for (int chunk : {1, static_cast<int>(stream.size())}) {
        SCOPED_TRACE(chunk);
        // A fresh log for each pass, because bytes of an unfinished frame are carried over from
        // one call to the next.
        TrafficLog cut{[] { return std::int64_t{0}; }};
        for (std::size_t i = 0; i < stream.size(); i += static_cast<std::size_t>(chunk))
            cut.onTraffic(PageId::General, kReceived,
                          ByteView(stream).subspan(i, std::min<std::size_t>(chunk, stream.size() - i)));
        // Stray bytes, standby and beep make three lines. The final A5 may be the start of a
        // frame, so it is held back and gives no line yet.
        ASSERT_EQ(cut.lines(PageId::General).size(), 3u);
        EXPECT_EQ(toHex(cut.lines(PageId::General)[0].bytes), "00 11");
        EXPECT_EQ(cut.lines(PageId::General)[1].meaning, "standby notice");
        EXPECT_EQ(cut.lines(PageId::General)[2].meaning, "beep setting: on");
    }
}

TEST_F(TrafficLogTest, KeepsTheLastLinesOfEachPageAndCountsEveryOne) {
    // Room for three lines per page. Of five queries the first two fall out, so IN3 becomes the
    // oldest line.
    TrafficLog small{[this] { return now; }, 3};
    for (std::uint8_t n = 1; n <= 5; ++n) {
        now = n;
        small.onTraffic(PageId::General, kSent, CommandFrame::build({0x01, 0x04, n}).view());
    }
    small.onTraffic(PageId::Matrix, kSent, Bytes{0x01});
    ASSERT_EQ(small.lines(PageId::General).size(), 3u);
    EXPECT_EQ(small.lines(PageId::General).front().meaning, "status query of IN3");
    EXPECT_EQ(small.lines(PageId::General).back().meaning, "status query of IN5");
    // Dropped lines still count, so this number keeps growing after the page is full.
    EXPECT_EQ(small.added(PageId::General), 5u);
    // The bound applies to each page on its own: the full General page takes nothing from Matrix.
    EXPECT_EQ(small.lines(PageId::Matrix).size(), 1u);

    // The program's own bound.
    for (std::size_t i = 0; i < TrafficLog::kMaxLines + 5; ++i)
        log.onTraffic(PageId::Edid, kSent, Bytes{0x00});
    EXPECT_EQ(log.lines(PageId::Edid).size(), TrafficLog::kMaxLines);
}

TEST_F(TrafficLogTest, TheSavedTextHoldsEveryPageUnderItsCaptionAndClearEmptiesIt) {
    log.onTraffic(PageId::General, kSent, CommandFrame::build({0x01, 0x0A}).view());
    log.onTraffic(PageId::Firmware, kSent, Bytes(257, 0x00));
    const std::string all = log.allText();
    // Pages come in a fixed order, and one without lines still has its caption.
    EXPECT_EQ(all, "[General]\n" + log.text(PageId::General) + "[EDID]\n[Matrix]\n[FW Upgrade]\n" +
                       log.text(PageId::Firmware));
    EXPECT_NE(log.text(PageId::General).find("IR setting query"), std::string::npos);
    // Empties the lines of the pages; the captions remain, as they do not depend on any traffic.
    log.clear();
    EXPECT_EQ(log.allText(), "[General]\n[EDID]\n[Matrix]\n[FW Upgrade]\n");
}

}  // namespace
}  // namespace tessaroute::testing
