/*
 * Compares two ways of cutting a byte stream into 13-byte frames. FrameCollector starts at any A5,
 * gathers thirteen bytes and only then drops the block if the second byte is wrong.
 * TcpReceiveBuffer looks for the pair A5 5B and keeps an unfinished frame for the next read. The
 * helpers join byte runs, feed them in and collect the frames that come out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/FrameCollector.h"
#include "link/TcpReceiveBuffer.h"

namespace tessaroute {
namespace {

// The bytes between lead-in and checksum sum to 1 + 4 + 1 + 255 = 261, or 5 modulo 256, hence the
// checksum FB.
const Bytes kReply = {0xA5, 0x5B, 0x01, 0x04, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0, 0xFB};

std::vector<FrameCollector::Gathered> feedAll(FrameCollector& c, const Bytes& bytes) {
    std::vector<FrameCollector::Gathered> frames;
    for (auto b : bytes)
        if (auto r = c.feed(b); r.frame) frames.push_back(*r.frame);
    return frames;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FrameCollector, GathersAFrameAfterJunk) {
    FrameCollector c;
    auto frames = feedAll(c, concat({{0x00, 0x11}, kReply}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(toHex(frames[0].frame.view()), toHex(kReply));
    EXPECT_EQ(frames[0].signedSum, 0);
}

TEST(FrameCollector, JunkIsNotGathered) {
    FrameCollector c;
    EXPECT_FALSE(c.feed(0x00).gathered);
    // 5B is only the second lead-in byte, so it cannot start a frame by itself.
    EXPECT_FALSE(c.feed(0x5B).gathered);
    EXPECT_TRUE(c.feed(0xA5).gathered);
    EXPECT_TRUE(c.collecting());
}

TEST(FrameCollector, WrongSecondHeaderByteIsDroppedAfterThirteenBytes) {
    FrameCollector c;
    Bytes bad = kReply;
    bad[1] = 0x5C;
    // The bad frame swallows the first twelve bytes after its A5, even an A5 inside them.
    bad[5] = 0xA5;
    // Gathering does not restart at the inner A5. The bad block therefore ends exactly where the
    // good reply begins, and that reply is found whole.
    auto frames = feedAll(c, concat({bad, kReply}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(toHex(frames[0].frame.view()), toHex(kReply));
}

TEST(FrameCollector, SignedSumTravelsWithTheFrame) {
    FrameCollector c;
    Bytes corrupt = kReply;
    corrupt[12] = 0xFC;
    auto frames = feedAll(c, corrupt);
    // A wrong checksum does not hold the frame back. The collector hands it over with its signed
    // sum, here 1 instead of 0, and leaves the verdict to the caller.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].signedSum, 1);
}

TEST(FrameCollector, LineBreakCountsOnlyGatheredBytes) {
    FrameCollector c;
    int breaks = 0;
    for (auto b : concat({{0x00, 0x11, 0x22}, kReply, {0x33}, kReply}))
        if (c.feed(b).lineBreak) ++breaks;
    // The two replies make 26 gathered bytes, which is two lines of thirteen.
    EXPECT_EQ(breaks, 2);
}

Bytes withPort(std::uint8_t port) {
    Bytes frame = kReply;
    frame[4] = port;
    // The checksum is computed anew over the first twelve bytes, so the changed port leaves the
    // frame valid: port 2 gives FA instead of FB.
    frame[12] = CommandFrame::checksum(ByteView(frame.data(), 12));
    return frame;
}

TEST(TcpReceiveBuffer, YieldsEveryWholeFrameInOrderAndKeepsThePartOne) {
    const Bytes one = withPort(1), two = withPort(2), three = withPort(3);
    Bytes wrongSecond = kReply;
    wrongSecond[1] = 0x5C;
    Bytes inner = one;
    inner[5] = 0xA5;
    inner[12] = CommandFrame::checksum(ByteView(inner.data(), 12));
    struct Case {
        const char* name;
        std::vector<Bytes> reads;
        std::vector<Bytes> frames;
        std::size_t held;  // bytes kept for the next read
    };
    // In the doubled lead-in case the second A5 must still count as a possible start, or the frame
    // behind it would be lost. An A5 ending a read is kept until the next read shows whether 5B
    // follows. A wrong second byte leaves nothing held.
    const Case cases[] = {
        {"two frames in one read", {concat({one, two})}, {one, two}, 0},
        {"two and a half frames",
         {concat({one, two, Bytes(three.begin(), three.begin() + 4)})},
         {one, two},
         4},
        {"a frame split over three reads",
         {Bytes(one.begin(), one.begin() + 2), Bytes(one.begin() + 2, one.begin() + 9),
          Bytes(one.begin() + 9, one.end())},
         {one},
         0},
        {"a frame ending the next read's first frame",
         {Bytes(one.begin(), one.begin() + 7), concat({Bytes(one.begin() + 7, one.end()), two})},
         {one, two},
         0},
        {"stray bytes before a lead-in", {concat({{0x00, 0x11, 0x5B, 0xFF}, one})}, {one}, 0},
        {"stray bytes between frames", {concat({one, {0x00, 0xA5, 0x00}, two})}, {one, two}, 0},
        {"a doubled first lead-in byte", {concat({{0xA5}, one})}, {one}, 0},
        {"a lead-in split over two reads", {{0x42, 0xA5}, Bytes(one.begin() + 1, one.end())}, {one}, 0},
        {"no lead-in at all", {concat({{0x00}, wrongSecond})}, {}, 0},
        {"A5 inside a frame is data", {concat({inner, two})}, {inner, two}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpReceiveBuffer buffer;
        std::vector<std::string> got;
        // One buffer serves all reads of a case, since the part frames have to carry over from
        // read to read.
        for (const Bytes& read : c.reads)
            for (const CommandFrame& f : buffer.append(read)) got.push_back(toHex(f.view()));
        std::vector<std::string> want;
        for (const Bytes& f : c.frames) want.push_back(toHex(f));
        EXPECT_EQ(got, want);
        EXPECT_EQ(buffer.size(), c.held);
    }
}

TEST(TcpReceiveBuffer, ByteWiseFeedYieldsAtTheLastByteOfEachFrame) {
    TcpReceiveBuffer buffer;
    const Bytes bytes = concat({{0x00}, kReply, kReply});
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (buffer.feed(bytes[i])) at.push_back(i);
    // The stray byte is index 0, so the replies cover 1 to 13 and 14 to 26. Each is yielded at its
    // last byte, without waiting for another.
    EXPECT_EQ(at, (std::vector<std::size_t>{13, 26}));
}

}  // namespace
}  // namespace tessaroute
