/*
 * Drives the simulated matrix with EDID commands in hex and compares its answer frames, the status
 * codes and the EDID kept for each input. frame() completes a payload, exchange() feeds the bytes
 * through a FrameGatherer into MatrixDevice::handle, and the replies come back as hex text. A
 * download takes three steps in order: the download command, the announce, then a 290-byte block
 * that is not a frame. The gatherer carries partly read data between calls, so a download split
 * over several reads needs the same gatherer, while the EDIDs stay in the device.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "sim/FrameGatherer.h"
#include "sim/MatrixDevice.h"

namespace tessaroute::sim {
namespace {

// A whole frame from bytes 2 onward.
std::string frame(const char* payload) {
    // The payload starts at byte 2; build() adds the lead-in A5 5B, zero fill and a last byte that
    // brings the sum to 0 modulo 256. For 88 88 the sum is 210 hex, and F0 makes it 300, as in
    // kStandby.
    return toHex(CommandFrame::build(ByteView(fromHex(payload))).view());
}

// Outputs A..F have a display; G and H have none.
MatrixDevice edidDevice() {
    MatrixDevice device;
    device.state().outputConnected = {true, true, true, true, true, true, false, false};
    return device;
}

// Every frame and block of the stream through the device's gatherer, as the links deliver them.
std::vector<std::string> exchange(MatrixDevice& device, FrameGatherer& gatherer, const Bytes& stream) {
    std::vector<std::string> replies;
    gatherer.push(stream);
    while (auto piece = gatherer.next()) {
        // Pieces that are neither a frame nor an announced block are dropped without reaching the
        // device.
        if (!piece->isFrame && !piece->isRaw) continue;
        const Response r = device.handle(piece->bytes);
        // Must come before the next call of next(): the block may already wait in the same read,
        // and would otherwise be searched for frames.
        if (r.rawFollows) gatherer.expectRaw(r.rawFollows);
        for (const auto& reply : r.replies) replies.push_back(toHex(reply));
    }
    return replies;
}

std::vector<std::string> send(MatrixDevice& device, const std::string& request) {
    // A fresh gatherer leaves no half-read bytes from an earlier request; what the commands
    // changed stays in the device.
    FrameGatherer gatherer;
    return exchange(device, gatherer, fromHex(request));
}

struct Exchange {
    const char* what;
    const char* request;  // bytes 2 onward
    const char* reply;    // bytes 2 onward; empty: no answer
};

// Built-in codes run from 1 to 15. A bad code or an output without a display is answered with FF
// in the result byte, while an input or output number out of range or a wrong marker gets no
// answer at all.
constexpr Exchange kExchanges[] = {
    {"prepare", "03 08 F0", "03 08 00"},
    {"prepare without its marker", "03 08 00", ""},
    {"built-in to IN3", "03 02 0F F0 03", "03 02 00 00 03"},
    {"built-in code 0", "03 02 00 F0 03", "03 02 FF 00 03"},
    {"built-in code 16", "03 02 10 F0 03", "03 02 FF 00 03"},
    {"built-in without its marker", "03 02 0F 00 03", ""},
    {"built-in to input 9", "03 02 0F F0 09", ""},
    {"built-in to all", "03 01 05 F0", "03 01 00"},
    {"default to all", "03 09 FE", "03 09 00"},
    {"default to all without FE", "03 09 00", ""},
    {"default to IN8", "03 0A 08", "03 0A 00 00 08"},
    {"default to input 0", "03 0A 00", ""},
    {"copy OUT B to all", "03 03 02", "03 03 00"},
    {"copy OUT G, no display, to all", "03 03 07", "03 03 FF"},
    {"copy OUT A to IN4", "03 04 01 00 04", "03 04 00 00 04"},
    {"copy OUT G, no display, to IN4", "03 04 07 00 04", "03 04 FF 00 04"},
    {"copy from output 9", "03 04 09 00 04", ""},
    {"status of IN1", "01 0C 01", "01 0C 01 00 03"},
    {"status of input 0", "01 0C 00", ""},
    {"status of input 9", "01 0C 09", ""},
    {"download to IN2", "03 07 02 F0", "03 07 AA 00 00 00"},
    {"download to input 9", "03 07 09 F0", ""},
    {"download to all", "03 06 FE F0", "03 06 AA 00 00 00"},
    {"download to all without FE", "03 06 01 F0", ""},
    {"data announce: the answer waits for the block", "03 07 56 00 00 01", ""},
    {"unknown EDID command", "03 05 01", ""},
};

TEST(EdidModel, AnswersEachCommandAsTheMatrixDoes) {
    for (const auto& e : kExchanges) {
        SCOPED_TRACE(e.what);
        MatrixDevice device = edidDevice();
        const auto replies = send(device, frame(e.request));
        if (*e.reply == '\0') {
            EXPECT_TRUE(replies.empty());
        } else {
            EXPECT_EQ(replies, std::vector<std::string>{frame(e.reply)});
        }
    }
}

TEST(EdidModel, StatusCodesFollowWhatEachInputWasGiven) {
    MatrixDevice device = edidDevice();
    send(device, frame("03 02 0F F0 03"));  // DVI 1920X1200 to IN3
    send(device, frame("03 04 02 00 05"));  // OUT B to IN5
    send(device, frame("03 04 07 00 06"));  // OUT G has no display: IN6 keeps its EDID
    send(device, frame("03 02 08 F0 08"));
    send(device, frame("03 0A 08"));  // IN8 back to the default
    // The default reads as 03. Built-in code 15 reads back as 0E, one less, and a copy of OUT B as
    // 10 hex, one above the 0F of OUT A that is checked below. IN6 never left the default and IN8
    // returned to it.
    const std::uint8_t expected[] = {0x03, 0x03, 0x0E, 0x03, 0x10, 0x03, 0x03, 0x03};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const std::string query = "01 0C 0" + std::to_string(n);
        char reply[32];
        std::snprintf(reply, sizeof reply, "01 0C %02X 00 %02X", n, expected[n - 1]);
        EXPECT_EQ(send(device, frame(query.c_str())), std::vector<std::string>{frame(reply)});
    }
    // A copy keeps the display's bytes themselves; a built-in EDID keeps only its code and no
    // bytes.
    EXPECT_EQ(device.edid().input(5).bytes, device.edid().displayEdid(2));
    EXPECT_EQ(device.edid().input(3), (InputEdid{InputEdid::Source::BuiltIn, 15, {}}));

    send(device, frame("03 03 01"));  // OUT A to all
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(device.edid().statusCode(n), 0x0F);
    send(device, frame("03 01 0A F0"));
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(device.edid().statusCode(n), 0x09);
}

// An EDID of `blocks` blocks (byte 126 = blocks - 1) with sound checksums, A5 5B inside it.
Bytes edidOf(int blocks, std::uint8_t fill) {
    Bytes edid(static_cast<std::size_t>(blocks) * 128, fill);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[20] = 0xA5;
    edid[21] = 0x5B;  // a frame's start inside the block must stay data
    edid[126] = static_cast<std::uint8_t>(blocks - 1);
    for (std::size_t at = 0; at < edid.size(); at += 128) {
        // Byte 127 of each block brings the block's sum to 0 modulo 256, so byte 126 must be set
        // before this loop. If the first 127 bytes already sum to 0, the cast cuts 0x100 to 00.
        const unsigned sum = std::accumulate(edid.begin() + at, edid.begin() + at + 127, 0u);
        edid[at + 127] = static_cast<std::uint8_t>(0x100 - sum % 256);
    }
    return edid;
}

// 00, the 256-byte image, 33 x 00; a 128-byte EDID leaves `rest` in the image's second half.
Bytes dataBlock(const Bytes& edid, std::uint8_t rest = 0x00) {
    Bytes block(290, 0x00);
    // The filler goes in before the EDID, which then overwrites the start of the image. With 128
    // bytes, block[1] to block[128] hold the EDID and block[129] to block[256] keep `rest`.
    std::fill(block.begin() + 1, block.begin() + 257, rest);
    std::copy(edid.begin(), edid.end(), block.begin() + 1);
    return block;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// AA says the matrix is ready for the block, 00 that it took it and FF that it did not; the
// payloads that answer a block also end in 01. The second byte is 07 for one input and 06 for all.
const std::string kReadyOne = frame("03 07 AA 00 00 00");
const std::string kReadyAll = frame("03 06 AA 00 00 00");
const std::string kDoneOne = frame("03 07 00 00 00 01");
const std::string kFailedOne = frame("03 07 FF 00 00 01");
const std::string kDoneAll = frame("03 06 00 00 00 01");
const std::string kStandby = "A5 5B 88 88 00 00 00 00 00 00 00 00 F0";

TEST(EdidModelDownload, OneInputTakesTheBlockThatFollowsTheAnnounce) {
    MatrixDevice device = edidDevice();
    FrameGatherer gatherer;
    const Bytes edid = edidOf(2, 0x42);
    EXPECT_EQ(exchange(device, gatherer, fromHex(frame("03 07 02 F0"))), std::vector<std::string>{kReadyOne});
    // The announce and the block in one read, the block split over two.
    const Bytes block = dataBlock(edid);
    // The announce and 100 of the 290 bytes: the gatherer has to hold these until the other 190
    // arrive.
    const Bytes first =
        concat({fromHex(frame("03 07 56 00 00 01")), Bytes(block.begin(), block.begin() + 100)});
    EXPECT_TRUE(exchange(device, gatherer, first).empty());
    EXPECT_GT(gatherer.held(), 0u);
    EXPECT_EQ(exchange(device, gatherer, Bytes(block.begin() + 100, block.end())),
              std::vector<std::string>{kDoneOne});
    EXPECT_EQ(gatherer.held(), 0u);
    EXPECT_EQ(gatherer.held(), 0u);
    EXPECT_EQ(device.edid().input(2), (InputEdid{InputEdid::Source::Downloaded, 0, edid}));
    EXPECT_EQ(device.edid().input(1).source, InputEdid::Source::Default);
    EXPECT_EQ(send(device, frame("01 0C 02")), std::vector<std::string>{frame("01 0C 02 00 17")});
}

TEST(EdidModelDownload, AllInputsKeepAsManyBlocksAsTheEdidHas) {
    MatrixDevice device = edidDevice();
    FrameGatherer gatherer;
    const Bytes edid = edidOf(1, 0x17);
    // The status query behind the block is answered only if exactly 290 bytes were taken as data;
    // one more would eat into its A5.
    const Bytes stream = concat({fromHex(frame("03 06 FE F0")), fromHex(frame("03 06 56 00 00 01")),
                                 dataBlock(edid, 0x99), fromHex(frame("01 0C 08"))});
    EXPECT_EQ(exchange(device, gatherer, stream),
              (std::vector<std::string>{kReadyAll, kDoneAll, frame("01 0C 08 00 17")}));
    // Byte 126 is 0, so 128 bytes are kept and the 99 filler behind them is dropped.
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(device.edid().input(n).bytes, edid) << n;
}

TEST(EdidModelDownload, ABlockTheMatrixCannotUseIsAnsweredFF) {
    struct Case {
        const char* what;
        Bytes edid;
    };
    Bytes badSum = edidOf(2, 0x42);
    // Byte 200 lies in the second block, 128 to 255, so the header and the first block's sum stay
    // intact and only the extension's checksum fails.
    badSum[200] ^= 0x01;
    Bytes badHeader = edidOf(1, 0x42);
    badHeader[0] = 0x01;
    Bytes threeBlocks = edidOf(2, 0x42);
    threeBlocks[126] = 2;
    const Case cases[] = {{"extension checksum", badSum}, {"header", badHeader}, {"count 2", threeBlocks}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MatrixDevice device = edidDevice();
        FrameGatherer gatherer;
        const Bytes stream =
            concat({fromHex(frame("03 07 04 F0")), fromHex(frame("03 07 56 00 00 01")), dataBlock(c.edid)});
        EXPECT_EQ(exchange(device, gatherer, stream), (std::vector<std::string>{kReadyOne, kFailedOne}));
        EXPECT_EQ(device.edid().input(4).source, InputEdid::Source::Default);
    }
}

TEST(EdidModelDownload, AnAnnounceWithoutADownloadCommandIsRefused) {
    MatrixDevice device = edidDevice();
    FrameGatherer gatherer;
    const Bytes stream = concat({fromHex(frame("03 07 56 00 00 01")), dataBlock(edidOf(1, 0x42))});
    EXPECT_EQ(exchange(device, gatherer, stream), std::vector<std::string>{kFailedOne});
    EXPECT_EQ(device.edid().input(1).source, InputEdid::Source::Default);
}

TEST(EdidModelDownload, Faults) {
    struct Case {
        const char* what;
        void (*arm)(MatrixDevice&);
        std::vector<std::string> replies;
        bool stored = false;
    };
    // Replies are in the order of the stream: the command, then the block. Key 03:07:03 matches
    // only the command for IN3, as the announce has 56 in that place; 03:07 matches both frames,
    // which gives two standby answers.
    const Case cases[] = {
        {"fails with FF",
         [](MatrixDevice& d) { d.faults().edidBlock.refused = true; },
         {kReadyOne, kFailedOne}},
        {"silent block", [](MatrixDevice& d) { d.faults().edidBlock.silent = true; }, {kReadyOne}},
        {"standby at the block",
         [](MatrixDevice& d) { d.faults().edidBlock.standby = true; },
         {kReadyOne, kStandby}},
        // The answer is lost, not the command: a block sent anyway is taken.
        {"silent download command",
         [](MatrixDevice& d) { d.faults(*FaultKey::parse("03:07:03")).silent = true; },
         {kDoneOne},
         true},
        {"standby at the download command",
         [](MatrixDevice& d) { d.faults(*FaultKey::parse("03:07")).standby = true; },
         {kStandby, kStandby}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MatrixDevice device = edidDevice();
        c.arm(device);
        FrameGatherer gatherer;
        const Bytes stream = concat(
            {fromHex(frame("03 07 03 F0")), fromHex(frame("03 07 56 00 00 01")), dataBlock(edidOf(1, 0x42))});
        EXPECT_EQ(exchange(device, gatherer, stream), c.replies);
        EXPECT_EQ(device.edid().input(3).source,
                  c.stored ? InputEdid::Source::Downloaded : InputEdid::Source::Default);
        // No fault may leave block bytes in the gatherer, where they would run into the next
        // command.
        EXPECT_EQ(gatherer.held(), 0u);
    }
}

TEST(EdidModel, InStandbyNothingChanges) {
    MatrixDevice device = edidDevice();
    device.state().standby = true;
    EXPECT_EQ(send(device, frame("03 02 0F F0 03")), std::vector<std::string>{kStandby});
    EXPECT_EQ(device.edid().input(3).source, InputEdid::Source::Default);
}

TEST(EdidModel, StartingEdidsFromTheCommandLine) {
    // Settings are parsed against a model because a copy is resolved at once into the bytes of
    // that display.
    const EdidModel model;
    struct Case {
        const char* text;
        std::optional<std::pair<int, InputEdid>> expected;
    };
    const Case cases[] = {
        {"3:default", std::make_pair(3, InputEdid{})},
        {"1:set:15", std::make_pair(1, InputEdid{InputEdid::Source::BuiltIn, 15, {}})},
        {"8:copy:2", std::make_pair(8, InputEdid{InputEdid::Source::Copied, 2, model.displayEdid(2)})},
        {"9:default", std::nullopt},
        {"1:set:16", std::nullopt},
        {"1:set:0", std::nullopt},
        {"1:copy:9", std::nullopt},
        {"1:user", std::nullopt},
        {"default", std::nullopt},
        {"1:set:", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Input 1 to 8, built-in code 1 to 15 and output 1 to 8 are accepted; a number outside
        // these or a missing field gives no setting.
        EXPECT_EQ(EdidModel::parseInputSetting(c.text, model), c.expected);
    }
}

TEST(EdidModel, DisplaysHaveSoundEdidsOfTheirOwn) {
    const EdidModel model;
    for (int output = 1; output <= 8; ++output) {
        SCOPED_TRACE(output);
        const Bytes& edid = model.displayEdid(output);
        ASSERT_EQ(edid.size(), 128u);
        EXPECT_EQ(std::accumulate(edid.begin(), edid.end(), 0u) % 256, 0u);
        // Byte 10 carries the output number, so the eight EDIDs differ and a copy can be told from
        // one of another output.
        EXPECT_EQ(edid[10], output);
    }
}

}  // namespace
}  // namespace tessaroute::sim
