/*
 * Plays an upgrade against the simulated matrix, from the start command over the blocks to the
 * reboot, and checks its answers, the data it stored and the parts it lists as written. Link joins
 * a device to a gatherer and collects what the device asks of its server: a wake-up time, a closed
 * connection, held replies. A part starts with a command, part 1 also needs two preparation
 * frames, and then each block is a header frame followed by 257 bytes of data. Time moves only
 * when a test changes `now` or passes a time to poll(), so quiet times and reboots need no real
 * waiting.
 */
#include <gtest/gtest.h>

#include "firmware/FirmwareCheck.h"
#include "firmware/UpgradeFrames.h"
#include "sim/FrameGatherer.h"
#include "sim/MatrixDevice.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::sim {
namespace {

using firmware::UpgradeCommand;
using tessaroute::testing::concat;
using tessaroute::testing::markedPart;
using tessaroute::testing::partData;

// A reply as the matrix sends it: payload bytes 2 onward, the rest zero, the checksum filled in.
std::string reply(const char* payload) {
    return toHex(CommandFrame::build(fromHex(payload)).view());
}

const std::string kAccepted1 = reply("20 01 AA");
const std::string kRefused1 = reply("20 01 44");
const std::string kPrepared = reply("20 01 00");
const std::string kAccepted2 = reply("20 02 AA");
const std::string kRefused2 = reply("20 02 44");
// Part 3 is accepted under 02 with FE, not under 03 with AA, so its answer differs from part 2's
// only in that byte.
const std::string kAccepted3 = reply("20 02 FE");
const std::string kBack = reply("01 01 01 00");
const std::string kStandby = reply("88 88");

// The last byte given here is the block's number. written() has FE where this has its third 00,
// and carries no block number.
std::string ack(int part, int block) {
    return toHex(CommandFrame::build({0x20, static_cast<std::uint8_t>(part), 0x00, 0x00, 0x00, 0x01, 0x01,
                                      0x00, static_cast<std::uint8_t>(block)})
                     .view());
}
std::string written(int part) {
    return toHex(
        CommandFrame::build({0x20, static_cast<std::uint8_t>(part), 0x00, 0x00, 0xFE, 0x00, 0x01}).view());
}

// The link as the simulator serves it: bytes through the device's gatherer into the model, on a
// clock the test moves.
struct Link {
    MatrixDevice device;
    FrameGatherer gatherer;
    std::int64_t now = 0;
    bool closed = false;
    bool held = false;  // some replies wait for the server to release them
    std::optional<std::int64_t> wake;

    std::vector<std::string> send(ByteView bytes) {
        std::vector<std::string> replies;
        gatherer.push(bytes);
        while (auto piece = gatherer.next()) {
            if (!piece->isFrame && !piece->isRaw) continue;
            const Response r = device.handle(piece->bytes, now);
            // Has to precede next(): the data frame can be in the same read as its header and
            // would otherwise be searched for frames.
            if (r.rawFollows) gatherer.expectRaw(r.rawFollows);
            // Keeps the last wake-up time asked for. A later response without one does not clear
            // it, so the tests ask poll() whether anything is still due.
            if (r.wakeAtMs) wake = r.wakeAtMs;
            // closed and held are only set here, never cleared, so they cover all sends so far; a
            // test that cares about one block checks them before and after it.
            closed |= r.closeConnection;
            held |= r.held;
            for (const auto& reply : r.replies) replies.push_back(toHex(reply));
        }
        return replies;
    }
    std::vector<std::string> send(UpgradeCommand command) {
        return send(firmware::upgradeFrame(command).view());
    }

    // One block as the upgrader sends it: header, then the data frame (here in one read).
    std::vector<std::string> block(const FirmwareImage& image, std::uint64_t dataStart, std::uint8_t part,
                                   std::size_t k, std::size_t n) {
        // k counts from 0 and n is the number of the last block, not how many there are; the two
        // together decide which header is used.
        const auto header =
            firmware::blockHeader(part, static_cast<std::uint8_t>(k), firmware::usesFinalHeader(k, n));
        Bytes bytes(header.view().begin(), header.view().end());
        const auto frame = image.dataFrame(dataStart, k);
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
        return send(bytes);
    }

    // Every block of a part, in order; the replies to the last one.
    std::vector<std::string> blocks(const FirmwareImage& image, const firmware::PartPlan& plan) {
        // The last number is the length divided by 256, rounded down: 600 bytes end at block 2,
        // 100 bytes at block 0, and 256 bytes at block 1.
        const std::size_t n = firmware::lastBlock(plan.dataLength);
        const auto partByte = firmware::markerOfPart(plan.part).blockPart;
        std::vector<std::string> last;
        for (std::size_t k = 0; k <= n; ++k) {
            last = block(image, plan.dataStart, partByte, k, n);
            if (k < n) {
                // Each block before the last must get its own acknowledgement and nothing else;
                // the last one's replies differ by test and are returned.
                EXPECT_EQ(last, std::vector<std::string>{ack(plan.part, static_cast<int>(k))}) << k;
            }
        }
        return last;
    }
};

using Replies = std::vector<std::string>;

// Data that holds a frame lead-in (and for part 1 a boundary pair), which a data frame must carry
// untouched.
Bytes awkwardData(std::size_t n, const char* inset = "A5 5B 20 01 AA") {
    // The inset replaces bytes 3 onward; the length stays n, which must leave room for it.
    Bytes data = partData(n);
    const Bytes lead = fromHex(inset);
    std::copy(lead.begin(), lead.end(), data.begin() + 3);
    return data;
}

TEST(FirmwareModel, UpgradesPart1AndComesBackAfterItsReboot) {
    const Bytes data = awkwardData(600, "A5 5B 20 01 AA A4 5B");
    const FirmwareImage image(markedPart(1, data));
    const auto plan = firmware::checkFirmware(image).parts.at(0);
    Link link;
    EXPECT_EQ(link.send(UpgradeCommand::StartPart1), Replies{kAccepted1});
    EXPECT_EQ(link.send(UpgradeCommand::FirstPreparation), Replies{kPrepared});
    EXPECT_EQ(link.send(UpgradeCommand::SecondPreparation), Replies{kPrepared});
    EXPECT_EQ(link.blocks(image, plan), (Replies{ack(1, 2), written(1)}));

    const Bytes& got = link.device.firmware().received(1);
    // 600 bytes travel in three blocks of 256, so 768 are stored; the last 168 are fill and are
    // not compared with the data.
    ASSERT_EQ(got.size(), 3u * 256u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 600), data);
    EXPECT_EQ(link.device.firmware().written(), std::vector<int>{1});

    // Rebooting: nothing is answered until the pause is over.
    const int pause = link.device.firmware().timing().rebootMs + link.device.firmware().timing().blockMs;
    // The sends so far were all at time 0, and the pause is the time for the last block plus the
    // reboot. One millisecond before its end the query still gets no answer.
    link.now += pause - 1;
    EXPECT_TRUE(link.send(UpgradeCommand::DeviceQuery).empty());
    link.now += 1;
    EXPECT_EQ(link.send(UpgradeCommand::DeviceQuery), Replies{kBack});
}

// A header whose data frame never came: the matrix takes the next 257 bytes as that data, so a
// start frame sent in their place is swallowed, not answered.
TEST(FirmwareModel, StandbyAfterAHeaderStillTakesTheNextBytesAsItsData) {
    const FirmwareImage image(markedPart(2, partData(600)));
    const auto part = firmware::checkFirmware(image).parts.at(0);
    for (const bool dataSent : {true, false}) {
        SCOPED_TRACE(dataSent ? "data sent" : "no data");
        Link link;
        link.device.firmware().timing() = FirmwareTiming::atOnce();
        // The value is a block number: block 0 passes, and the header of block 1 is answered with
        // standby while its data is still expected.
        link.device.faults().firmware.standbyAfterHeader = 1;
        EXPECT_EQ(link.send(UpgradeCommand::StartPart2), Replies{kAccepted2});
        EXPECT_EQ(link.block(image, part.dataStart, 2, 0, 2), Replies{ack(2, 0)});
        const auto header = firmware::blockHeader(2, 1, false);
        EXPECT_EQ(link.send(header.view()), Replies{kStandby});
        if (dataSent) {
            const auto frame = image.dataFrame(part.dataStart, 1);
            EXPECT_TRUE(link.send(frame.view()).empty()) << "taken, not acknowledged";
        }
        // After the data the gatherer is back to frames and the start is accepted. Without it, the
        // start counts towards the 257 bytes, which it is too short to fill, so nothing is handled
        // or answered.
        const Replies start = link.send(UpgradeCommand::StartPart2);
        EXPECT_EQ(start, dataSent ? Replies{kAccepted2} : Replies{}) << "a start in the data's place is data";
    }
}

TEST(FirmwareModel, NeverWrittenAcknowledgesEveryBlockButReportsNothing) {
    const FirmwareImage image(markedPart(2, partData(600)));
    const auto part = firmware::checkFirmware(image).parts.at(0);
    Link link;
    link.device.firmware().timing() = FirmwareTiming::atOnce();
    link.device.faults().firmware.neverWritten = true;
    EXPECT_EQ(link.send(UpgradeCommand::StartPart2), Replies{kAccepted2});
    // Block 2 ends the 600 bytes, and its acknowledgement stands without the written report that
    // would otherwise follow.
    EXPECT_EQ(link.blocks(image, part), Replies{ack(2, 2)});
    EXPECT_TRUE(link.device.firmware().written().empty());
}

TEST(FirmwareModel, Part2ThenPart3) {
    const FirmwareImage image(concat({markedPart(2, awkwardData(300)), markedPart(3, partData(256, 4))}));
    const auto parts = firmware::checkFirmware(image).parts;
    ASSERT_EQ(parts.size(), 2u);
    Link link;
    link.device.firmware().timing() = FirmwareTiming::atOnce();
    EXPECT_EQ(link.send(UpgradeCommand::StartPart2), Replies{kAccepted2});
    EXPECT_EQ(link.blocks(image, parts[0]), (Replies{ack(2, 1), written(2)}));
    EXPECT_EQ(link.send(UpgradeCommand::DeviceQuery), Replies{kBack});  // rebooted at once
    EXPECT_EQ(link.send(UpgradeCommand::StartPart3), Replies{kAccepted3});
    // Exactly 256 bytes still run to block 1, so this part covers a length that is a whole
    // multiple of a block.
    EXPECT_EQ(link.blocks(image, parts[1]), (Replies{ack(3, 1), written(3)}));

    const auto& fw = link.device.firmware();
    EXPECT_EQ(fw.written(), (std::vector<int>{2, 3}));
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        // Only the part's own bytes are compared, since the stored size is rounded up to whole
        // blocks.
        const auto want = image.bytes().subspan(p.dataStart, p.dataLength);
        const Bytes& got = fw.received(p.part);
        ASSERT_EQ(got.size(), p.blocks() * 256);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    }
}

TEST(FirmwareModel, ASingleBlockPartIsWrittenWhenNoFurtherHeaderComes) {
    const FirmwareImage image(markedPart(2, partData(100)));
    Link link;
    link.send(UpgradeCommand::StartPart2);
    // Block 0 could have others behind it, so it is only acknowledged; the part counts as finished
    // when no header follows within the quiet time.
    EXPECT_EQ(link.block(image, 2, 0x02, 0, 0), Replies{ack(2, 0)});
    ASSERT_TRUE(link.wake);
    const auto& timing = link.device.firmware().timing();
    // The block was sent at time 0, so the due time is just blockMs + lastBlockQuietMs.
    EXPECT_EQ(*link.wake, timing.blockMs + timing.lastBlockQuietMs);
    EXPECT_TRUE(link.device.poll(*link.wake - 1).empty());
    const auto late = link.device.poll(*link.wake);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(toHex(late[0]), written(2));
    // The report is given once; polling again later yields nothing.
    EXPECT_TRUE(link.device.poll(*link.wake + 5000).empty());

    // A second block cancels it.
    Link multi;
    const FirmwareImage two(markedPart(2, partData(300)));
    multi.send(UpgradeCommand::StartPart2);
    multi.block(two, 2, 0x02, 0, 1);
    multi.block(two, 2, 0x02, 1, 1);
    // 300 bytes make two blocks. Block 1 is the last and finishes the part by itself, so no report
    // is left for poll() and the part is listed once.
    EXPECT_TRUE(multi.device.poll(100'000).empty());
    EXPECT_EQ(multi.device.firmware().written(), std::vector<int>{2});
}

TEST(FirmwareModel, Faults) {
    const FirmwareImage image(markedPart(2, partData(600)));
    const std::string corruptAck = toHex(corruptChecksum(fromHex(ack(2, 1))));
    struct Case {
        const char* what;
        FirmwareFaults faults;
        Replies block1;       // replies to block 1
        Replies block1Again;  // to its resend
        bool closed = false;
        bool held = false;  // block 1's replies wait; block 0's do not
    };
    // The number in a fault is the block it strikes. A lost acknowledgement fails once and the
    // resend gets one, while a silent one also leaves the resend without an answer.
    const Case kCases[] = {
        {"lost acknowledgement", {.loseAck = 1}, {}, {ack(2, 1)}},
        {"silent acknowledgement", {.silentAck = 1}, {}, {}},
        {"corrupted acknowledgement", {.corruptAck = 1}, {corruptAck}, {ack(2, 1)}},
        {"held acknowledgement", {.holdAck = 1}, {ack(2, 1)}, {ack(2, 1)}, false, true},
        {"standby mid-transfer", {.standbyAt = 1}, {kStandby}, {}},
        {"vanish mid-transfer", {.vanishAt = 1}, {}, {}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Link link;
        link.device.faults().firmware = c.faults;
        EXPECT_EQ(link.send(UpgradeCommand::StartPart2), Replies{kAccepted2});
        EXPECT_EQ(link.block(image, 2, 0x02, 0, 2), Replies{ack(2, 0)});
        // held is never cleared, so it must still be false here for the check below to speak of
        // block 1.
        EXPECT_FALSE(link.held);
        EXPECT_EQ(link.block(image, 2, 0x02, 1, 2), c.block1);
        link.now += 7000;
        EXPECT_EQ(link.block(image, 2, 0x02, 1, 2), c.block1Again);
        EXPECT_EQ(link.closed, c.closed);
        EXPECT_EQ(link.held, c.held);
        // A faulted block is still written, and the part goes on to its end.
        if (c.closed || c.faults.standbyAt >= 0) continue;
        EXPECT_EQ(link.block(image, 2, 0x02, 2, 2), (Replies{ack(2, 2), written(2)}));
        // The resent block must take the place of its first copy. If it were added behind it,
        // block 2 would land at byte 768 instead of 512 and the comparison would fail.
        const auto want = image.bytes().subspan(2, 600);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), link.device.firmware().received(2).begin()));
    }
}

// A fault at the block that ends a part keeps the part from being reported written, except a lost
// acknowledgement, which loses only the acknowledgement.
TEST(FirmwareModel, FaultsAtTheLastBlockOfAPart) {
    const FirmwareImage image(markedPart(2, partData(300)));
    struct Case {
        const char* what;
        FirmwareFaults faults;
        Replies last;  // replies to the last block
        std::vector<int> written;
        bool closed = false;
    };
    const Case kCases[] = {
        {"lost acknowledgement", {.loseAck = 1}, {written(2)}, {2}},
        {"standby", {.standbyAt = 1}, {kStandby}, {}},
        {"vanish", {.vanishAt = 1}, {}, {}, true},
        {"never written", {.neverWritten = true}, {ack(2, 1)}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Link link;
        link.device.faults().firmware = c.faults;
        link.send(UpgradeCommand::StartPart2);
        EXPECT_EQ(link.block(image, 2, 0x02, 0, 1), Replies{ack(2, 0)});
        EXPECT_EQ(link.block(image, 2, 0x02, 1, 1), c.last);
        EXPECT_EQ(link.device.firmware().written(), c.written);
        EXPECT_EQ(link.closed, c.closed);
        // Without a part written there is no reboot: the matrix answers at once, unless it vanished.
        if (c.written.empty() && !c.closed) {
            // The clock has not moved and the timing is not set to atOnce(), so an answer here
            // shows that no reboot began.
            EXPECT_EQ(link.send(UpgradeCommand::DeviceQuery), Replies{kBack});
        }
    }
}

// Without its acknowledgement a single block is not taken as the whole part once the link is quiet:
// the matrix waits for it again.
TEST(FirmwareModel, AnUnacknowledgedSingleBlockIsNotWrittenWhenQuiet) {
    const FirmwareImage image(markedPart(2, partData(100)));
    for (const bool resent : {false, true}) {
        SCOPED_TRACE(resent ? "lost once" : "never acknowledged");
        Link link;
        if (resent)
            link.device.faults().firmware.loseAck = 0;
        else
            link.device.faults().firmware.silentAck = 0;
        link.send(UpgradeCommand::StartPart2);
        EXPECT_TRUE(link.block(image, 2, 0x02, 0, 0).empty());
        // No wake-up time is asked for, as the quiet time starts only with an acknowledgement.
        EXPECT_FALSE(link.wake);
        EXPECT_TRUE(link.device.poll(100'000).empty());
        if (!resent) continue;
        link.now = 100'000;
        // The resend is acknowledged, which starts the quiet time; from there the part is finished
        // as any single block is.
        EXPECT_EQ(link.block(image, 2, 0x02, 0, 0), Replies{ack(2, 0)});
        ASSERT_TRUE(link.wake);
        EXPECT_EQ(link.device.poll(*link.wake), std::vector<Bytes>{fromHex(written(2))});
    }
}

TEST(FirmwareModel, RefusalsAndUnansweredCommands) {
    struct Case {
        const char* what;
        FirmwareFaults faults;
        UpgradeCommand command;
        Replies replies;
    };
    // Parts 1 and 2 are refused by separate switches. A preparation frame counts only after part
    // 1's start, so before it there is no answer.
    const Case kCases[] = {
        {"refuse part 1", {.refusePart1 = true}, UpgradeCommand::StartPart1, {kRefused1}},
        {"refuse part 2", {.refusePart2 = true}, UpgradeCommand::StartPart2, {kRefused2}},
        {"part 1 still accepted", {.refusePart2 = true}, UpgradeCommand::StartPart1, {kAccepted1}},
        {"part 4 is not answered", {}, UpgradeCommand::StartPart4, {}},
        {"no preparation before part 1", {}, UpgradeCommand::FirstPreparation, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Link link;
        link.device.faults().firmware = c.faults;
        EXPECT_EQ(link.send(c.command), c.replies);
    }
}

TEST(FirmwareModel, TakesNoBlockBeforeItsPartIsPrepared) {
    const FirmwareImage image(markedPart(1, partData(100)));
    Link link;
    link.send(UpgradeCommand::StartPart1);
    link.send(UpgradeCommand::FirstPreparation);
    // The header is not taken, so its data frame is read as ordinary bytes and answers nothing.
    EXPECT_TRUE(link.block(image, 2, 0x01, 0, 0).empty());
    // The ignored block did not upset the preparation: the second frame completes it and the same
    // block is then taken.
    link.send(UpgradeCommand::SecondPreparation);
    EXPECT_EQ(link.block(image, 2, 0x01, 0, 0), Replies{ack(1, 0)});
}

TEST(FirmwareModel, ADataFrameThatDoesNotCheckIsNotAcknowledged) {
    Link link;
    link.send(UpgradeCommand::StartPart2);
    const auto header = firmware::blockHeader(0x02, 0, false);
    Bytes bytes(header.view().begin(), header.view().end());
    auto frame = FirmwareImage(markedPart(2, partData(10))).dataFrame(2, 0);
    // Flips one bit without adjusting the checksum, so the frame no longer checks.
    frame.bytes[9] ^= 0x01;
    bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
    EXPECT_TRUE(link.send(bytes).empty());
    EXPECT_TRUE(link.device.firmware().received(2).empty());
    EXPECT_EQ(link.send(UpgradeCommand::DeviceQuery), Replies{kBack});  // back to frames
}

TEST(FirmwareModel, NeverComingBack) {
    const FirmwareImage image(markedPart(2, partData(300)));
    Link link;
    link.device.faults().firmware.neverReturn = true;
    link.send(UpgradeCommand::StartPart2);
    link.block(image, 2, 0x02, 0, 1);
    EXPECT_EQ(link.block(image, 2, 0x02, 1, 1), (Replies{ack(2, 1), written(2)}));
    // Ten minutes on the device's clock. The part was reported as written, so the missing return
    // is what keeps the query unanswered.
    link.now += 600'000;
    EXPECT_TRUE(link.send(UpgradeCommand::DeviceQuery).empty());
}

}  // namespace
}  // namespace tessaroute::sim
