/*
 * Checks the parts the configuration dialog relies on, without a socket or a clock: the 76-byte
 * record with its sum, the buffer that collects a matrix's answer, and the parsing of MAC text. An
 * answer is lined up against the record that was sent, and its status byte is read relative to
 * that match, so the answer tests start from a filled record.
 */
#include <gtest/gtest.h>

#include "discovery/NetConfigAnswer.h"
#include "discovery/NetConfigEdits.h"
#include "discovery/NetConfigRecord.h"

namespace tessaroute::testing {
namespace {

constexpr MacAddress kMac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

NetConfigRecord staticRecord() {
    NetConfigRecord r;
    r.writeStatic(kMac, {{192, 168, 1, 50}, {192, 168, 1, 1}, {255, 255, 255, 0}}, kMac);
    return r;
}

TEST(NetConfigRecordTest, SumIsThePlainSumOfTheFirst75Bytes) {
    const NetConfigRecord r = staticRecord();
    // The first 75 bytes add up to 2326, and 2326 - 9 * 256 = 22 = 0x16: the sum is kept modulo
    // 256.
    EXPECT_EQ(r.bytes()[NetConfigRecord::kSum], 0x16);
    EXPECT_TRUE(NetConfigRecord::sumHolds(r.view()));
    Bytes changed(r.view().begin(), r.view().end());
    changed[40] = 0x01;
    EXPECT_FALSE(NetConfigRecord::sumHolds(changed));
    // Without byte 75 there is no sum to compare, so a short view fails.
    EXPECT_FALSE(NetConfigRecord::sumHolds(ByteView(changed).first(75)));
}

// The answer buffer: what the matrix sends back, in pieces, and whether it confirms.
struct AnswerCase {
    const char* name;
    std::vector<Bytes> datagrams;
    bool confirmed;
};

Bytes withStatus(const NetConfigRecord& r, std::uint8_t status) {
    Bytes b(r.view().begin(), r.view().end());
    b[NetConfigRecord::kStatus] = status;
    return b;
}

TEST(NetConfigAnswerTest, AlignsOnTheRecordAndReadsTheStatusByte) {
    const NetConfigRecord r = staticRecord();
    const Bytes taken = withStatus(r, 0x00);
    Bytes padded = taken;
    padded.resize(80, 0x00);
    // Bytes 0 to 4 differ, so the answer lines up at 5 and its status byte would be byte 79.
    Bytes misaligned = taken;
    for (int i = 0; i < 5; ++i) misaligned[static_cast<std::size_t>(i)] = 0xEE;
    Bytes misalignedLong = misaligned;
    misalignedLong.resize(80, 0x00);
    // An alignment at 5 puts the status at 74 + 5 = 79. A 76-byte answer ends before that, and the
    // 80-byte one has a padding zero there, which counts as taken.
    const AnswerCase cases[] = {
        {"own record", {withStatus(r, 0xFF)}, false},
        {"refused", {withStatus(r, 0x01)}, false},
        {"taken", {taken}, true},
        {"two halves of 40",
         {Bytes(padded.begin(), padded.begin() + 40), Bytes(padded.begin() + 40, padded.end())},
         true},
        {"status never received", {misaligned}, false},
        {"status received after a shifted alignment", {misalignedLong}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetConfigAnswer answer;
        std::optional<bool> result;
        for (const Bytes& d : c.datagrams) {
            // The buffer must become ready on the last datagram only; evaluate then empties it
            // whatever the result.
            ASSERT_FALSE(result.has_value()) << "evaluated before the last datagram";
            answer.append(d);
            if (answer.ready()) result = answer.evaluate(r);
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.confirmed);
        EXPECT_EQ(answer.size(), 0u);
    }
}

TEST(NetConfigAnswerTest, OneReadNeverOverflowsTheBuffer) {
    NetConfigAnswer answer;
    answer.append(Bytes(75, 0xAA));
    EXPECT_FALSE(answer.ready());
    EXPECT_EQ(answer.append(Bytes(2000, 0xAA)), NetConfigAnswer::kCapacity);
}

TEST(NetConfigEditsTest, MacTextMustBeTwelveHexDigits) {
    MacAddress mac{};
    EXPECT_TRUE(parseMacText("0A1b2C3d4E5f", mac));
    EXPECT_EQ(mac, (MacAddress{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    // The last text is 12 characters long, so it fails for its space and not for its length.
    for (const char* bad : {"", "0A1B2C3D4E5", "0A1B2C3D4E5F0", "0A1B2C3D4E5G", "0A 1B2C3D4E5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseMacText(bad, mac));
    }
}

}  // namespace
}  // namespace tessaroute::testing
