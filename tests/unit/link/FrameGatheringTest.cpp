#include <gtest/gtest.h>

#include <vector>

#include "link/FrameCollector.h"
#include "link/TcpReceiveBuffer.h"

namespace tessaroute {
namespace {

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
    auto frames = feedAll(c, concat({bad, kReply}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(toHex(frames[0].frame.view()), toHex(kReply));
}

TEST(FrameCollector, SignedSumTravelsWithTheFrame) {
    FrameCollector c;
    Bytes corrupt = kReply;
    corrupt[12] = 0xFC;
    auto frames = feedAll(c, corrupt);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].signedSum, 1);
}

TEST(FrameCollector, LineBreakCountsOnlyGatheredBytes) {
    FrameCollector c;
    int breaks = 0;
    for (auto b : concat({{0x00, 0x11, 0x22}, kReply, {0x33}, kReply}))
        if (c.feed(b).lineBreak) ++breaks;
    EXPECT_EQ(breaks, 2);
}

TEST(TcpReceiveBuffer, TakesOnlyTheFirstFrameOfARead) {
    TcpReceiveBuffer buffer;
    Bytes two = concat({kReply, kReply});
    two[13 + 4] = 0x02;
    auto frame = buffer.append(two);
    ASSERT_TRUE(frame);
    EXPECT_EQ(toHex(frame->view()), toHex(kReply));
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(TcpReceiveBuffer, JoinsAFrameSplitOverReads) {
    TcpReceiveBuffer buffer;
    EXPECT_FALSE(buffer.append(ByteView(kReply.data(), 5)));
    EXPECT_EQ(buffer.size(), 5u);
    auto frame = buffer.append(ByteView(kReply.data() + 5, 8));
    ASSERT_TRUE(frame);
    EXPECT_EQ(toHex(frame->view()), toHex(kReply));
}

TEST(TcpReceiveBuffer, HandsOnTheFirstThirteenWhateverTheirHeader) {
    TcpReceiveBuffer buffer;
    auto frame = buffer.append(concat({{0x00}, kReply}));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(CommandFrame::hasHeader(frame->view()));
}

TEST(TcpReceiveBuffer, ReadLargerThanOneReadIsCut) {
    TcpReceiveBuffer buffer;
    Bytes big(5000, 0xA5);
    EXPECT_TRUE(buffer.append(big));
    EXPECT_EQ(buffer.size(), 0u);
}

}  // namespace
}  // namespace tessaroute
