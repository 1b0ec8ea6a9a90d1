/*
 * Checks how a stream of bytes is cut into pieces: 13-byte frames that open with A5 5B, raw runs
 * of a length announced beforehand, and junk in between. Chunks go either through feed(), which
 * hands back the finished pieces at once, or through push() followed by next() until it yields
 * nothing, which leaves room to call expectRaw() between two pieces. The pieces are compared as
 * tagged hex text, and held() tells how many bytes still wait for the rest of a frame.
 */
#include <gtest/gtest.h>

#include "sim/FrameGatherer.h"

namespace tessaroute::sim {
namespace {

// "F:<hex>" for a frame, "R:<hex>" for a raw piece, "J:<hex>" for discarded bytes.
std::vector<std::string> describe(const std::vector<FrameGatherer::Piece>& pieces) {
    std::vector<std::string> out;
    for (const auto& p : pieces) out.push_back((p.isFrame ? "F:" : p.isRaw ? "R:" : "J:") + toHex(p.bytes));
    return out;
}

const std::string kFrame = "A5 5B 01 04 01 00 00 00 00 00 00 00 FA";
const std::string kOther = "A5 5B 02 01 01 00 00 00 00 00 00 00 FC";

// The last case ends in A5 where the checksum would be 8E, yet it counts as a frame: cutting goes
// by the lead-in and the length, not by the sum.
TEST(FrameGatherer, SplitsTheStream) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> pieces;
    };
    const Case kCases[] = {
        {"one frame", {kFrame}, {"F:" + kFrame}},
        {"junk before", {"00 11 " + kFrame}, {"J:00 11", "F:" + kFrame}},
        {"two frames in one read", {kFrame + " " + kOther}, {"F:" + kFrame, "F:" + kOther}},
        {"lone A5 in the junk", {"A5 00 " + kFrame}, {"J:A5 00", "F:" + kFrame}},
        {"A5 A5 5B", {"A5 " + kFrame}, {"J:A5", "F:" + kFrame}},
        {"split over reads", {"A5 5B 01 04", "01 00 00 00 00", "00 00 00 FA"}, {"F:" + kFrame}},
        {"A5 inside a frame is data",
         {"A5 5B A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"},
         {"F:A5 5B A5 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FrameGatherer gatherer;
        std::vector<std::string> pieces;
        for (const auto& chunk : c.chunks)
            for (auto& p : describe(gatherer.feed(fromHex(chunk)))) pieces.push_back(p);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(gatherer.held(), 0u);
    }
}

TEST(FrameGatherer, HoldsAnIncompleteFrame) {
    FrameGatherer gatherer;
    EXPECT_TRUE(gatherer.feed(fromHex("A5 5B 01")).empty());
    EXPECT_EQ(gatherer.held(), 3u);
}

// After a frame the device asks for raw bytes: they are taken whole, lead-ins included, also when
// they came in the same read as the frame or are split over reads.
TEST(FrameGatherer, TakesRawBytesWhenAsked) {
    const std::string raw = "A5 5B 00 A5 5B 01";
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
    };
    const Case kCases[] = {
        {"one read", {"00 " + kFrame + " " + raw + " " + kOther}},
        {"split reads", {"00 " + kFrame + " A5 5B", "00 A5", "5B 01 " + kOther}},
        {"byte by byte",
         {"00", "A5", "5B 01 04 01 00 00 00 00 00 00 00", "FA", "A5", "5B", "00", "A5", "5B", "01", kOther}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FrameGatherer gatherer;
        std::vector<std::string> pieces;
        for (const auto& chunk : c.chunks) {
            // With feed() the bytes after the frame would already be cut into pieces before the
            // test could ask for raw ones.
            gatherer.push(fromHex(chunk));
            while (auto piece = gatherer.next()) {
                pieces.push_back(describe({*piece})[0]);
                // The count must be set before the next call to next(). Only kFrame triggers it,
                // so kOther after the raw run is cut as a frame again.
                if (piece->isFrame && piece->bytes == fromHex(kFrame)) gatherer.expectRaw(6);
            }
        }
        EXPECT_EQ(pieces, (std::vector<std::string>{"J:00", "F:" + kFrame, "R:" + raw, "F:" + kOther}));
        EXPECT_EQ(gatherer.held(), 0u);
    }
}

}  // namespace
}  // namespace tessaroute::sim
