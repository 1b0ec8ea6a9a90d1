/*
 * Runs the firmware upgrader on a virtual clock against a fake serial port, with either the
 * simulated matrix or the test itself answering, and checks the frames, timing, messages and
 * outcomes. Frames the upgrader writes land in the port's record; reply bytes go back through the
 * collector to handleReply, and timer expiries reach onTimer or close the notice. A test sets
 * faults or lost frames before it starts the upgrade and then moves the clock by hand, since time
 * passes in no other way. A rig serves at most one upgrade: its counters are not reset, so a new
 * case builds a new rig.
 */
#include <gtest/gtest.h>

#include <functional>

#include "firmware/FirmwareUpgrader.h"
#include "link/FrameCollector.h"
#include "page/TimedNotice.h"
#include "support/FirmwareFiles.h"
#include "support/VirtualMatrix.h"

namespace tessaroute::testing {
namespace {

using namespace firmware;

// The upgrader with a page of its own making: frames go to a fake port with the simulated
// matrix's model behind it, replies come back through a collector, the notice closes on timer 55.
class UpgraderRig : public UpgradeHost {
  public:
    // Both handlers capture this, so a rig has to stay where it was built; helpers take it by
    // reference.
    UpgraderRig() {
        port.open(3, {});
        port.setByteHandler([this](std::uint8_t b, int) {
            // The collector hands out a frame only on the byte that completes one; the bytes
            // before it cause no call.
            if (auto r = collector.feed(b); r.frame) upgrader.handleReply(r.frame->frame);
        });
        timers->setHandler([this](int id) {
            // One Timers object serves both the notice and the upgrader's guards, so the id
            // decides. Closing the notice also sets off what the upgrader left in
            // whenNoticeClosed, such as the line that follows a time-out.
            if (id == kNoticeTimer)
                notice.close();
            else
                upgrader.onTimer(id);
        });
    }

    void sendFrame(const CommandFrame& frame) override { port.write(frame.view()); }
    void sendRaw(ByteView bytes) override { port.write(bytes); }
    void appendMessage(const std::string& line) override { messages += line; }
    // Keeps the text for the test and also opens the real notice, so that its closing takes
    // virtual time. `notices` is a history: an entry stays after its notice has closed.
    void showNotice(const std::string& text, int ms) override {
        notices.push_back(text);
        notice.show(text, ms);
    }
    bool noticeShowing() const override { return popups.notice.shown(); }
    void whenNoticeClosed(std::function<void()> then) override { popups.notice.whenClosed(std::move(then)); }
    void showMessageBox(const std::string& text) override { boxes.push_back(text); }
    void notifyIdle() override { ++idle; }
    void upgradeChanged() override {}
    // Outcomes are appended, not overwritten, so an upgrade that reported two ends would show as a
    // size other than 1.
    void upgradeEnded(OutcomeKind kind, const std::string& detail) override {
        outcomes.emplace_back(kind, detail);
    }

    // An image that cannot be sent has already failed when this returns; the other results need
    // the clock to be advanced afterwards.
    void run(const Bytes& plain) {
        upgrader.setImage(FirmwareImage(plain));
        upgrader.begin();
    }
    // Written frames and data frames, in hex, since `from`.
    std::vector<std::string> writes(std::size_t from = 0) const {
        // With `from` set to the record's size before a step, the list holds just what that step
        // wrote.
        std::vector<std::string> out;
        for (std::size_t i = from; i < port.written.size(); ++i) out.push_back(toHex(port.written[i]));
        return out;
    }
    int countOf(const CommandFrame& frame) const {
        int n = 0;
        for (const Bytes& w : port.written) n += w == Bytes(frame.view().begin(), frame.view().end());
        return n;
    }
    // The count runs from the rig's creation, so a doubled notifyIdle makes this false, and so
    // does an upgrade that failed without ever running.
    bool endedIdle() const { return !upgrader.running() && upgrader.upgradeEnabled() && idle == 1; }

    // Members are built in this order and take references to earlier ones: timers come from the
    // clock, the notice needs popups and timers, the upgrader needs timers, the matrix needs clock
    // and port. Moving one above what it uses would hand it an object that is not built yet.
    VirtualClock clock;
    std::unique_ptr<Timers> timers = clock.create();
    Popups popups;
    TimedNotice notice{popups.notice, *timers, kNoticeTimer};
    FakeSerialPort port;
    FrameCollector collector;
    // The rig goes in as host before the members declared below exist, so host calls that touch
    // them must wait until construction is over.
    FirmwareUpgrader upgrader{*timers, *this};
    VirtualMatrix matrix{clock, port};
    std::string messages;
    std::vector<std::string> notices;
    std::vector<std::string> boxes;
    int idle = 0;
    std::vector<std::pair<OutcomeKind, std::string>> outcomes;
};

// Advances the clock 1 ms at a time until `done` holds.
bool advanceUntil(UpgraderRig& rig, const std::function<bool()>& done, int limitMs = 60'000) {
    // Steps of 1 ms stop the clock in the very millisecond the condition turns true, so a test can
    // measure a wait from its start. A condition that already holds costs no time.
    for (int i = 0; i < limitMs && !done(); ++i) rig.clock.advance(1);
    // Asked once more, so reaching the limit gives false while a condition met on the last step
    // still counts.
    return done();
}

// Takes the payload only; in the built frame, payload byte 0 stands at index 2.
std::string frameHex(std::initializer_list<std::uint8_t> payload) {
    return toHex(CommandFrame::build(payload).view());
}

// The 256-byte blocks a part goes as, padding included, as the matrix keeps them.
Bytes blocksOf(const FirmwareImage& image, std::uint64_t dataStart, std::uint64_t length) {
    Bytes out;
    // The count is one more than the full blocks in the length: 100 bytes make 1, 600 make 3, and
    // 256 make 2, the second with no data of its own.
    for (std::size_t k = 0; k < blockCount(length); ++k) {
        const auto block = image.block(dataStart, k);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The image is 602 + 102 = 704 bytes, and part 1's data runs from offset 2 to the very end, so it
// has 702 bytes. They go as 3 blocks, 768 bytes with padding, while the bar counts the 702 without
// it.
TEST(FirmwareUpgrade, AFileStartingWithPart1GoesWholeAndEndsInSuccess) {
    UpgraderRig rig;
    // Later markers stay inside part 1.
    const Bytes plain = concat({markedPart(1, partData(600)), markedPart(2, partData(100, 2))});
    rig.run(plain);
    rig.clock.advance(20'000);

    EXPECT_EQ(rig.messages,
              "Upgrading Part_1.1.0.0...\r\n"
              "System rebooting,Please wait...\r\n"
              "System reboot ok\r\n"
              "Part_1.1.0.0 upgrading complete\r\n"
              "Firmware upgrade Successfully\r\n");
    const FirmwareImage image(plain);
    EXPECT_EQ(rig.matrix.device.firmware().received(1), blocksOf(image, 2, plain.size() - 2));
    // The marker inside part 1 has not started a part 2 of its own.
    EXPECT_EQ(rig.matrix.device.firmware().written(), std::vector<int>{1});
    EXPECT_TRUE(rig.endedIdle());
    EXPECT_EQ(rig.upgrader.progressMaximum(), static_cast<int>(plain.size() - 2));
    EXPECT_EQ(rig.upgrader.progressPosition(), rig.upgrader.progressMaximum());
    EXPECT_EQ(rig.upgrader.ends()[1], plain.size());

    // The order of the opening: start, 200 ms, both preparation commands, then block 0.
    const auto w = rig.writes();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], frameHex({0x20, 0x01, 0x01}));
    EXPECT_EQ(w[1], frameHex({0x20, 0x01, 0x80}));
    EXPECT_EQ(w[2], frameHex({0x20, 0x01, 0x10}));
    EXPECT_EQ(w[3], toHex(blockHeader(0x01, 0, false).view()));
}

// A final header is used only when the part has more than one block: 100 bytes go as block 0 with
// the ordinary header, while 256 and 600 bytes end on a final one.
TEST(FirmwareUpgrade, BlocksTheFinalHeaderAndThePadding) {
    struct Case {
        std::size_t data;
        std::vector<bool> finalHeaders;  // per block sent
    };
    const Case kCases[] = {{100, {false}}, {256, {false, true}}, {600, {false, false, true}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.data);
        UpgraderRig rig;
        const Bytes plain = markedPart(2, partData(c.data));
        rig.run(plain);
        rig.clock.advance(20'000);

        std::vector<bool> finals;
        // The record also holds commands and data frames. The size is tested first, so the indexed
        // bytes are read only in command-sized frames; byte 4 is 0xAA in an ordinary block header
        // and 0x56 in a final one.
        for (const Bytes& w : rig.port.written)
            if (w.size() == CommandFrame::kSize && w[2] == 0x20 && w[3] == 0x02 &&
                (w[4] == 0xAA || w[4] == 0x56)) {
                finals.push_back(w[4] == 0x56);
                // Compared after the push, so the first header must carry 0, the second 1: no
                // block is skipped or repeated.
                EXPECT_EQ(w[10], finals.size() - 1);
            }
        EXPECT_EQ(finals, c.finalHeaders);
        EXPECT_EQ(rig.matrix.device.firmware().received(2), blocksOf(FirmwareImage(plain), 2, c.data));
        EXPECT_NE(rig.messages.find("Part_2.1.0.0 upgrading complete\r\n"), std::string::npos);
        EXPECT_TRUE(rig.endedIdle());
    }
}

TEST(FirmwareUpgrade, Part3IsAnnouncedAfterPart2sRebootAndCompletes) {
    UpgraderRig rig;
    const Bytes plain = concat({markedPart(2, partData(700)), markedPart(3, partData(300, 3))});
    rig.run(plain);
    rig.clock.advance(20'000);

    const auto w = rig.writes();
    const auto part3 = std::find(w.begin(), w.end(), frameHex({0x20, 0x02, 0x03}));
    // Fatal, because the next check dereferences the element before this one. Part 2's frames come
    // earlier in the list, so there is one.
    ASSERT_NE(part3, w.end());
    // After the reboot answer to the device query.
    EXPECT_EQ(*(part3 - 1), frameHex({0x01, 0x01}));
    const FirmwareImage image(plain);
    EXPECT_EQ(rig.matrix.device.firmware().received(2), blocksOf(image, 2, 700));
    // Part 3's data begins at 704: 2 marker bytes, part 2's 700 data bytes, then part 3's own 2
    // marker bytes.
    EXPECT_EQ(rig.matrix.device.firmware().received(3), blocksOf(image, 704, 300));
    EXPECT_EQ(rig.matrix.device.firmware().written(), (std::vector<int>{2, 3}));
    EXPECT_EQ(rig.messages,
              "Upgrading Part_2.1.0.0...\r\n"
              "Part_2.1.0.0 upgrading complete\r\n"
              "System rebooting,Please wait...\r\n"
              "System reboot ok\r\n"
              "Upgrading Part 3...\r\n"
              "Part 3 upgrading complete\r\n"
              "System rebooting,Please wait...\r\n"
              "System reboot ok\r\n"
              "Firmware upgrade Successfully\r\n");
    EXPECT_TRUE(rig.endedIdle());
}

// In both images part 2 is sent, written and rebooted before the stop is reported, so it counts as
// written although the upgrade fails. Offset 302 is 2 marker bytes plus 300 data bytes.
TEST(FirmwareUpgrade, WhatEndsAnUpgradeAfterAReboot) {
    struct Case {
        const char* name;
        Bytes plain;
        const char* line;
    };
    const Case kCases[] = {
        {"A4 5C boundary", concat({markedPart(2, partData(300)), Bytes{0xA4, 0x5C}, partData(50)}),
         "No firmware part starts with A4 5C at offset 302: upgrade stopped\r\n"},
        {"a repeated part", concat({markedPart(2, partData(300)), markedPart(2, partData(50))}),
         "A4 5B at offset 302 repeats Part_2.1.0.0: upgrade stopped\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        UpgraderRig rig;
        rig.run(c.plain);
        rig.clock.advance(20'000);
        EXPECT_EQ(rig.notices, std::vector<std::string>{"Upgrade failed!"});
        // Comparing the tail shows that the stop line comes straight after the reboot line and
        // that no success line follows it.
        EXPECT_TRUE(rig.messages.ends_with(std::string("System reboot ok\r\n") + c.line)) << rig.messages;
        EXPECT_TRUE(rig.endedIdle());
        EXPECT_EQ(rig.matrix.device.firmware().written(), std::vector<int>{2});
    }
}

// The clock is not moved: the failure shows within begin(). Since the upgrade never ran,
// notifyIdle is not called and idle stays 0, which is why endedIdle() does not fit here.
TEST(FirmwareUpgrade, NoPartMarkerFailsAtOnceAndSendsNothing) {
    for (const Bytes& plain : {Bytes{}, Bytes{0x00, 0x00, 0x11}, Bytes{0xA4, 0x5C, 0x11}}) {
        SCOPED_TRACE(toHex(plain));
        UpgraderRig rig;
        rig.run(plain);
        EXPECT_EQ(rig.notices, std::vector<std::string>{"Upgrade failed!"});
        EXPECT_TRUE(rig.port.written.empty());
        EXPECT_FALSE(rig.upgrader.running());
        EXPECT_TRUE(rig.upgrader.upgradeEnabled());
        EXPECT_EQ(rig.idle, 0);
        EXPECT_TRUE(rig.messages.empty());
    }
}

// The block number takes one byte: 65535 data bytes need 256 blocks, numbered 0 to 255, but 65536
// would need a block 256. Unlike an image without a marker, this refusal does call notifyIdle
// once.
TEST(FirmwareUpgrade, APartOfTheFullBlockRangeOrMoreIsRefusedBeforeAnythingIsSent) {
    UpgraderRig rig;
    rig.run(markedPart(1, partData(kPartDataLimit)));
    EXPECT_EQ(rig.notices, std::vector<std::string>{kRefusedNotice});
    EXPECT_TRUE(rig.port.written.empty());
    EXPECT_EQ(rig.messages, "Part_1.1.0.0 has 65536 data bytes, 65536 or more: nothing sent\r\n");
    EXPECT_TRUE(rig.endedIdle());
}

// Any device type answer after the reboot means the matrix is back; a type other than the one
// seen before the upgrade is said in "Messages".
TEST(FirmwareUpgrade, AnyDeviceTypeAfterTheRebootCountsAsBack) {
    struct Case {
        const char* what;
        std::optional<std::uint8_t> before;  // the type the page saw before the upgrade
        std::uint8_t after;
        const char* typeLine;  // nullptr: none
    };
    const Case kCases[] = {
        {"type 2, not seen before", std::nullopt, 2, nullptr},
        {"type 2 as before", 2, 2, nullptr},
        {"type 3 as before", 3, 3, nullptr},
        {"type 1, then type 2", 1, 2,
         "The matrix reports device type 02 (HDBT MATRIX) after the reboot, 01 (HDMI MATRIX) before\r\n"},
        {"an unlisted type", 1, 0x09,
         "The matrix reports device type 09 after the reboot, 01 (HDMI MATRIX) before\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        UpgraderRig rig;
        // The matrix has the later type from the start; the upgrader learns the earlier one only
        // through setDeviceType. Without that call there is nothing to compare with, so no type
        // line appears.
        rig.matrix.device.state().typeCode = c.after;
        if (c.before) rig.upgrader.setDeviceType(*c.before);
        rig.run(markedPart(2, partData(600)));
        ASSERT_TRUE(advanceUntil(rig, [&] { return !rig.upgrader.running(); }));
        EXPECT_TRUE(rig.notices.empty());
        EXPECT_EQ(rig.messages, std::string("Upgrading Part_2.1.0.0...\r\n"
                                            "Part_2.1.0.0 upgrading complete\r\n"
                                            "System rebooting,Please wait...\r\n"
                                            "System reboot ok\r\n") +
                                    (c.typeLine ? c.typeLine : "") + "Firmware upgrade Successfully\r\n");
        // A single query shows that an unexpected type is taken as an answer and does not lead to
        // asking again.
        EXPECT_EQ(rig.countOf(upgradeFrame(UpgradeCommand::DeviceQuery)), 1);
        EXPECT_TRUE(rig.endedIdle());
    }
}

// A matrix that acknowledges every block but never reports the part written: the wait for it is
// guarded, and ends with "Time out!" and a line of its own.
TEST(FirmwareUpgrade, APartNeverReportedWrittenTimesOut) {
    // One block and three blocks, so the wait is reached both after a lone ordinary header and
    // after a final one.
    for (std::size_t data : {std::size_t{100}, std::size_t{600}}) {
        SCOPED_TRACE(data);
        UpgraderRig rig;
        rig.matrix.device.faults().firmware.neverWritten = true;
        rig.run(markedPart(2, partData(data)));
        ASSERT_TRUE(
            advanceUntil(rig, [&] { return rig.upgrader.phase() == FirmwareUpgrader::Phase::AwaitWritten; }));
        const std::size_t sent = rig.port.written.size();
        // The clock stands at the millisecond the wait began, so this stops 1 ms short of the
        // guard's end and the next step trips it.
        rig.clock.advance(guardOf(Step::Written)->firstMs - 1);
        EXPECT_TRUE(rig.notices.empty());
        EXPECT_EQ(rig.upgrader.phase(), FirmwareUpgrader::Phase::AwaitWritten);
        rig.clock.advance(1);
        EXPECT_EQ(rig.notices, std::vector<std::string>{"Time out!"});
        EXPECT_EQ(rig.port.written.size(), sent) << "nothing to resend";
        // The message line and the end of the upgrade are held back until the notice closes, so
        // its time has to pass first.
        rig.clock.advance(notice::kNoticeMs);
        EXPECT_TRUE(rig.messages.ends_with("Time out: Part_2.1.0.0 was not reported written\r\n"))
            << rig.messages;
        EXPECT_TRUE(rig.endedIdle());
        // A guard left running would fire into an upgrade that is already over.
        EXPECT_TRUE(rig.clock.runningIds(*rig.timers).empty());
    }
}

TEST(FirmwareUpgrade, TheBarOfAPartOfNoDataBytesEndsFull) {
    UpgraderRig rig;
    rig.run(markedPart(2, Bytes{}));
    ASSERT_TRUE(advanceUntil(rig, [&] { return rig.upgrader.rebooting(); }));
    // Without this check, a maximum and a position both at 0 would pass the next line although
    // that bar is not full.
    EXPECT_GT(rig.upgrader.progressMaximum(), 0);
    EXPECT_EQ(rig.upgrader.progressPosition(), rig.upgrader.progressMaximum());
    ASSERT_TRUE(advanceUntil(rig, [&] { return !rig.upgrader.running(); }));
    EXPECT_TRUE(rig.messages.ends_with(FirmwareUpgrader::kSuccess));
}

// Standby between a block header and its data frame: the matrix takes the next bytes after a
// header as its data, so the data frame still goes, and the matrix's framing stays aligned.
TEST(FirmwareUpgrade, AStopInTheGapAfterAHeaderSendsItsDataFrameFirst) {
    struct Case {
        const char* what;
        bool flush;
        bool dataSent;
    };
    const Case kCases[] = {{"standby", true, true}, {"a lost link", false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        UpgraderRig rig;
        rig.run(markedPart(2, partData(600)));
        // The gap between a header and its data frame lasts 100 ms; stepping by 1 ms lets the test
        // stop inside it.
        ASSERT_TRUE(advanceUntil(rig, [&] {
            return rig.upgrader.phase() == FirmwareUpgrader::Phase::BlockGap &&
                   rig.upgrader.blockNumber() == 1;
        }));
        const Bytes header = rig.port.written.back();
        ASSERT_EQ(toHex(header), toHex(blockHeader(0x02, 1, false).view()));
        // With flush set, the outstanding data frame goes out within this call, before the clock
        // moves again; without it the header stays the last frame written.
        rig.upgrader.stop("stopped\r\n", OutcomeKind::Standby, c.flush);
        // Built afresh from an equal image, so the expected bytes do not depend on the upgrader's
        // own state. The arguments are part 2 and block 1.
        const BlockDataFrame frame = FirmwareImage(markedPart(2, partData(600))).dataFrame(2, 1);
        const Bytes data(frame.view().begin(), frame.view().end());
        EXPECT_EQ(rig.port.written.back() == data, c.dataSent);
        EXPECT_TRUE(rig.endedIdle());
        rig.clock.advance(1000);
        EXPECT_EQ(rig.port.written.back() == data, c.dataSent) << "nothing more goes";
    }
}

// The upgrader against a matrix that the test answers by hand: part 2 of 900 bytes, accepted,
// block 0's data frame sent.
class HandAnswered : public ::testing::Test {
  protected:
    // A failed ASSERT here makes gtest skip the test body, so each test can rely on block 0's data
    // frame being out and its acknowledgement being due.
    void SetUp() override {
        // Losing frames from the first one on keeps the simulated matrix silent, so replies come
        // only from the test.
        rig.matrix.loseFrom = [](ByteView) { return true; };
        rig.run(markedPart(2, partData(900)));
        reply({0x20, 0x02, 0xAA});
        rig.clock.advance(200);
        ASSERT_EQ(rig.port.written.back(), dataOf(0));
    }
    // Enters at the port, so the bytes pass through the collector on their way to the upgrader.
    // Tests that need handleReply's return value call it directly instead.
    void reply(std::initializer_list<std::uint8_t> payload) {
        rig.port.receive(CommandFrame::build(payload));
    }
    // byte6 is payload index 4, which is index 6 in the whole frame. The block number is payload
    // index 8, index 10 in the frame, the same place as in a block header.
    void ack(std::size_t k, std::uint8_t byte6 = 0x00) {
        reply({0x20, 0x02, 0x00, 0x00, byte6, 0x01, 0x01, 0x00, static_cast<std::uint8_t>(k)});
    }
    static std::string headerOf(std::size_t k) {
        return toHex(blockHeader(0x02, static_cast<std::uint8_t>(k), usesFinalHeader(k, kLastBlock)).view());
    }
    Bytes dataOf(std::size_t k) const {
        const BlockDataFrame frame = image.dataFrame(2, k);
        return Bytes(frame.bytes.begin(), frame.bytes.end());
    }

    // 900 bytes are 3 full blocks and 132 bytes more, so the blocks are 0 to 3 and block 3 gets
    // the final header.
    static constexpr std::size_t kLastBlock = 3;
    const FirmwareImage image{markedPart(2, partData(900))};
    UpgraderRig rig;
};

TEST_F(HandAnswered, AnAcknowledgementMayCarryAnyByte6AndNamesTheBlockBeforeTheNext) {
    // 0xFE is not among these: the part-written report has it at this place, and differs from an
    // acknowledgement in the bytes after it.
    constexpr std::uint8_t kByte6[] = {0x00, 0x5A, 0xFF};
    for (std::size_t k = 0; k < kLastBlock; ++k) {
        SCOPED_TRACE(k);
        const std::size_t before = rig.port.written.size();
        ack(k, kByte6[k]);
        // The next header goes out within the acknowledgement itself, with no clock step.
        EXPECT_EQ(rig.writes(before), std::vector<std::string>{headerOf(k + 1)});
        EXPECT_EQ(rig.upgrader.blockNumber(), static_cast<int>(k + 1));
        // The header's data frame after 100 ms, once.
        rig.clock.advance(99);
        EXPECT_EQ(rig.port.written.size(), before + 1);
        rig.clock.advance(1);
        ASSERT_EQ(rig.port.written.size(), before + 2);
        EXPECT_EQ(rig.port.written.back(), dataOf(k + 1));
    }
}

// A repeated acknowledgement (a slow matrix answering a block and its resend): in the gap after a
// header it sends nothing, since the matrix would take a second header as the block's data; once
// the data frame has gone, the next block goes again, header and data together.
TEST_F(HandAnswered, ARepeatedAcknowledgementNeverComesBetweenAHeaderAndItsData) {
    const std::size_t before = rig.port.written.size();
    ack(0);
    // Comes in the 100 ms gap after header 1, so it is dropped.
    ack(0);
    EXPECT_EQ(rig.writes(before), std::vector<std::string>{headerOf(1)});
    rig.clock.advance(100);
    // Block 1's data frame has gone by now, so this repeat brings block 1 again and does not move
    // on to block 2.
    ack(0);
    rig.clock.advance(100);
    const std::string data1 = toHex(dataOf(1));
    EXPECT_EQ(rig.writes(before), (std::vector<std::string>{headerOf(1), data1, headerOf(1), data1}));
    EXPECT_EQ(rig.upgrader.blockNumber(), 1);
    // Block 1 ends at byte 511 counted from 0, which is the position shown; sending the block
    // twice adds nothing.
    EXPECT_EQ(rig.upgrader.progressPosition(), 2 * 256 - 1);
}

TEST(FirmwareUpgrade, ALostAcknowledgementIsRecoveredByTheResend) {
    UpgraderRig rig;
    rig.matrix.device.faults().firmware.loseAck = 1;
    const Bytes plain = markedPart(1, partData(1000));
    rig.run(plain);
    // Longer than the usual 20 s, to leave room for the guard's wait before the resend, 7000 ms
    // for a block in the time-out table.
    rig.clock.advance(30'000);
    // The resent block is not kept twice: 1000 bytes give exactly 4 blocks, 1024 bytes.
    EXPECT_EQ(rig.matrix.device.firmware().received(1), blocksOf(FirmwareImage(plain), 2, 1000));
    EXPECT_TRUE(rig.messages.ends_with("Firmware upgrade Successfully\r\n"));
    EXPECT_TRUE(rig.endedIdle());
}

// Part 1's refusal shows as a notice, part 2's as a message box. Both end the upgrade at once,
// whereas a time-out waits for its notice to close.
TEST(FirmwareUpgrade, WriteRefusals) {
    {
        SCOPED_TRACE("part 1");
        UpgraderRig rig;
        rig.matrix.device.faults().firmware.refusePart1 = true;
        rig.run(markedPart(1, partData(300)));
        rig.clock.advance(100);
        EXPECT_EQ(rig.notices, std::vector<std::string>{"Write to Part_1.1.0.0 failed!"});
        EXPECT_EQ(rig.messages, "Upgrading Part_1.1.0.0...\r\nWrite to Part_1.1.0.0 failed\r\n");
        EXPECT_TRUE(rig.endedIdle());
        rig.clock.advance(10'000);
        EXPECT_EQ(rig.port.written.size(), 1u);  // no resend after the refusal
    }
    {
        SCOPED_TRACE("part 2: running is cleared too");
        UpgraderRig rig;
        rig.matrix.device.faults().firmware.refusePart2 = true;
        rig.run(markedPart(2, partData(300)));
        rig.clock.advance(100);
        EXPECT_EQ(rig.boxes, std::vector<std::string>{"Write to Part_2.1.0.0 failed"});
        EXPECT_EQ(rig.messages, "Upgrading Part_2.1.0.0...\r\nWrite to Part_2.1.0.0 failed\r\n");
        EXPECT_TRUE(rig.endedIdle());
    }
}

// Every guarded step of the table: the matrix goes silent at the step's first frame; the step
// resends once, then fails with "Time out!" and, once that has closed, its line.
TEST(FirmwareUpgrade, EveryTimeOutAsOneTable) {
    // The frame is captured by value because the predicate outlives this call. The four-iterator
    // std::equal compares lengths too, so a longer frame with the same start does not match.
    auto is = [](const CommandFrame& f) {
        return [f](ByteView w) { return std::equal(w.begin(), w.end(), f.view().begin(), f.view().end()); };
    };
    // k counts data frames from 0 over the whole upgrade, not within a part. In parts23, part 2's
    // 300 bytes go as 2 blocks, frames 0 and 1, so part 3's block 0 is frame 2 and its block 1 is
    // frame 3, hence isData(3).
    auto isData = [](std::size_t k) {
        // Copying a std::function copies its captures; the shared_ptr lets the row's predicate and
        // the copy in loseFrom use one count. The size test comes first so that other frames are
        // not counted.
        return [k, seen = std::make_shared<std::size_t>(0)](ByteView w) {
            return w.size() == BlockDataFrame::kSize && (*seen)++ == k;
        };
    };
    const Bytes part1 = markedPart(1, partData(900));
    const Bytes part2 = markedPart(2, partData(900));
    const Bytes parts23 = concat({markedPart(2, partData(300)), markedPart(3, partData(300, 3))});
    // `timer` is the id of the first wait, and the wait after the n-th resend runs on timer + n.
    // `waits` includes the first wait, so there are waits - 1 resends: one for the steps with 2,
    // seven for the reboot query, on ids 4 to 11. The first wait lasts firstMs and later ones
    // resendMs, so block 2 fails after 7000 + 8000 ms and the reboot after 8 * 3000 ms.
    struct Row {
        const char* name;
        Bytes plain;
        std::function<bool(ByteView)> lostFrom;
        int timer;
        int firstMs;
        int resendMs;
        int waits;
        int writesPerSend;  // a block resend is its header and data frame
        const char* line;
    };
    const Row kRows[] = {
        {"part 1 announce", part1, is(startFrame(1)), 15, 3000, 3000, 2, 1,
         "Write to Part_1.1.0.0 failed\r\n"},
        {"part 2 announce", part2, is(startFrame(2)), 17, 3000, 3000, 2, 1,
         "Upgrading Part_2.1.0.0 failed\r\n"},
        {"part 3 announce", parts23, is(startFrame(3)), 17, 3000, 3000, 2, 1, "Upgrading Part 3 failed\r\n"},
        {"part 4 announce", markedPart(4, partData(10)), is(startFrame(4)), 17, 3000, 3000, 2, 1,
         "Upgrading Part 4 failed\r\n"},
        {"first preparation", part1, is(upgradeFrame(UpgradeCommand::FirstPreparation)), 38, 3000, 3000, 2, 1,
         "Write to Part_1.1.0.0 failed\r\n"},
        {"second preparation", part1, is(upgradeFrame(UpgradeCommand::SecondPreparation)), 36, 4000, 4000, 2,
         1, "Write to Part_1.1.0.0 failed\r\n"},
        {"block 0 of part 1", part1, isData(0), 40, 7000, 7000, 2, 2, "Upgrading Part_1.1.0.0 failed\r\n"},
        {"block 0 of part 2", part2, isData(0), 40, 7000, 7000, 2, 2, "Upgrading Part_2.1.0.0 failed\r\n"},
        {"block 2 of part 1", part1, isData(2), 33, 7000, 8000, 2, 2, "Upgrading Part_1.1.0.0 failed\r\n"},
        {"block 2 of part 2", part2, isData(2), 33, 7000, 8000, 2, 2, "Upgrading Part_2.1.0.0 failed\r\n"},
        {"block 1 of part 3", parts23, isData(3), 33, 7000, 8000, 2, 2, "Upgrading Part 3 failed\r\n"},
        {"reboot of part 1", part1, is(upgradeFrame(UpgradeCommand::DeviceQuery)), 4, 3000, 3000, 8, 1,
         "Write to Part_1.1.0.0 failed\r\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        UpgraderRig rig;
        rig.matrix.loseFrom = row.lostFrom;
        rig.run(row.plain);
        ASSERT_TRUE(advanceUntil(rig, [&] { return rig.matrix.losing; }));
        // The loss happened in this very millisecond, so the waits below are measured from the
        // lost frame.
        EXPECT_EQ(rig.matrix.lostAt, rig.clock.now());
        EXPECT_TRUE(rig.timers->isRunning(row.timer));
        const Bytes lost = rig.port.written.back();
        std::size_t writes = rig.port.written.size();
        // Covers every wait but the last, which ends in the failure and not in a resend.
        for (int wait = 0; wait + 1 < row.waits; ++wait) {
            rig.clock.advance(wait == 0 ? row.firstMs - 1 : row.resendMs - 1);
            EXPECT_EQ(rig.port.written.size(), writes) << "wait " << wait;
            // The whole resend falls in this one millisecond. For a block that means header and
            // data frame together, without the 100 ms gap of a first sending.
            rig.clock.advance(1);
            ASSERT_EQ(rig.port.written.size(), writes + static_cast<std::size_t>(row.writesPerSend))
                << "wait " << wait;
            EXPECT_EQ(rig.port.written.back(), lost);
            EXPECT_TRUE(rig.timers->isRunning(row.timer + wait + 1));
            writes = rig.port.written.size();
        }
        rig.clock.advance((row.waits == 1 ? row.firstMs : row.resendMs) - 1);
        EXPECT_TRUE(rig.notices.empty());
        rig.clock.advance(1);
        EXPECT_EQ(rig.notices, std::vector<std::string>{"Time out!"});
        EXPECT_EQ(rig.port.written.size(), writes);
        // The line, the button and `running` wait for the notice to close.
        EXPECT_TRUE(rig.upgrader.running());
        EXPECT_FALSE(rig.messages.ends_with(row.line));
        rig.clock.advance(1500);
        EXPECT_TRUE(rig.messages.ends_with(row.line)) << rig.messages;
        EXPECT_TRUE(rig.endedIdle());
        // Outlasts even the reboot row's 24 s of waits, so a guard still running would show up as
        // another write.
        rig.clock.advance(30'000);
        EXPECT_EQ(rig.port.written.size(), writes);
    }
}

TEST(FirmwareUpgrade, StopEndsAtOnceAndDropsAFailureWaitingForItsNotice) {
    UpgraderRig rig;
    rig.matrix.loseFrom = [](ByteView) { return true; };
    rig.run(markedPart(2, partData(300)));
    // The announcement's two waits of 3000 ms are used up here, so the notice is showing and the
    // failure's line is held back behind it.
    rig.clock.advance(6000);
    ASSERT_EQ(rig.upgrader.phase(), FirmwareUpgrader::Phase::Failing);
    rig.upgrader.stop("stopped\r\n");
    EXPECT_TRUE(rig.endedIdle());
    rig.clock.advance(1500);  // the notice closes: nothing more
    // Had the held-back failure still run, its own line would follow "stopped".
    EXPECT_EQ(rig.messages, "Upgrading Part_2.1.0.0...\r\nstopped\r\n");
    EXPECT_EQ(rig.idle, 1);
}

// Each "Upgrade" ends with one outcome, however it ends.
TEST(FirmwareUpgrade, OneOutcomePerUpgrade) {
    struct Case {
        const char* name;
        std::function<void(UpgraderRig&)> run;
        OutcomeKind kind;
        const char* detail;
    };
    // A success gives the finished parts joined by a comma, a refusal the part refused, and a
    // time-out or a stop its message line without the line ending.
    const Case cases[] = {
        {"success", [](UpgraderRig& r) { r.run(markedPart(1, partData(300))); }, OutcomeKind::Done,
         "Part_1.1.0.0"},
        {"two parts",
         [](UpgraderRig& r) {
             Bytes plain = markedPart(2, partData(300));
             const Bytes third = markedPart(3, partData(300));
             plain.insert(plain.end(), third.begin(), third.end());
             r.run(plain);
         },
         OutcomeKind::Done, "Part_2.1.0.0, Part 3"},
        {"part 1 refused",
         [](UpgraderRig& r) {
             r.matrix.device.faults().firmware.refusePart1 = true;
             r.run(markedPart(1, partData(300)));
         },
         OutcomeKind::Refused, "Part_1.1.0.0"},
        {"part 2 refused",
         [](UpgraderRig& r) {
             r.matrix.device.faults().firmware.refusePart2 = true;
             r.run(markedPart(2, partData(300)));
         },
         OutcomeKind::Refused, "Part_2.1.0.0"},
        {"silent matrix",
         [](UpgraderRig& r) {
             r.matrix.loseFrom = [](ByteView) { return true; };
             r.run(markedPart(2, partData(300)));
         },
         OutcomeKind::TimedOut, "Upgrading Part_2.1.0.0 failed"},
        {"standby while failing",
         [](UpgraderRig& r) {
             r.matrix.loseFrom = [](ByteView) { return true; };
             r.run(markedPart(2, partData(300)));
             r.clock.advance(6000);
             r.upgrader.stop("standby\r\n", OutcomeKind::Standby);
         },
         OutcomeKind::Standby, "standby"},
        {"link lost",
         [](UpgraderRig& r) {
             r.run(markedPart(2, partData(3000)));
             // 3000 bytes make 12 blocks, so the transfer is still under way after 300 ms.
             r.clock.advance(300);
             // No kind is passed, so the expected LinkLost is the default of stop().
             r.upgrader.stop("lost\r\n");
         },
         OutcomeKind::LinkLost, "lost"},
        {"no image", [](UpgraderRig& r) { r.run(Bytes(16, 0x00)); }, OutcomeKind::NotSent,
         "no firmware part at the start of the image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgraderRig rig;
        c.run(rig);
        // Gives the slower cases time to finish, notice included, and would bring a second outcome
        // to light.
        rig.clock.advance(60'000);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        EXPECT_EQ(rig.outcomes[0].first, c.kind);
        EXPECT_EQ(rig.outcomes[0].second, c.detail);
        EXPECT_FALSE(rig.upgrader.running());
    }
}

// No upgrade runs: no reply of the upgrade's makes the upgrader send or change anything.
TEST(FirmwareUpgrade, RepliesWhileIdleAreNotTaken) {
    UpgraderRig rig;
    // The image is loaded but begin() is not called, so the replies are turned down for want of a
    // running upgrade, not of an image.
    rig.upgrader.setImage(FirmwareImage(markedPart(2, partData(300))));
    const std::initializer_list<std::uint8_t> replies[] = {
        {0x20, 0x01, 0xAA},
        {0x20, 0x02, 0xAA},
        {0x20, 0x01, 0x44},
        {0x20, 0x02, 0x44},
        {0x20, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00},
        {0x20, 0x02, 0x00, 0x00, 0xFE, 0x00, 0x01},
        {0x01, 0x01, 0x01, 0x00}};
    for (const auto& payload : replies)
        EXPECT_FALSE(rig.upgrader.handleReply(CommandFrame::build(payload)))
            << toHex(CommandFrame::build(payload).view());
    // Would set off a timer that one of the replies had started.
    rig.clock.advance(30'000);
    EXPECT_TRUE(rig.port.written.empty());
    EXPECT_TRUE(rig.outcomes.empty());
    EXPECT_TRUE(rig.messages.empty());
}

// After the last block's acknowledgement only "part written" is waited for: a late acknowledgement
// of an earlier block sends that block's successor nowhere.
TEST_F(HandAnswered, ALateAcknowledgementAfterTheLastBlockSendsNothing) {
    // The 100 ms let the next block's data frame go out before that block is acknowledged in turn.
    for (std::size_t k = 0; k <= kLastBlock; ++k) {
        ack(k);
        rig.clock.advance(100);
    }
    ASSERT_EQ(rig.upgrader.phase(), FirmwareUpgrader::Phase::AwaitWritten);
    const std::size_t before = rig.port.written.size();
    ack(1);
    ack(kLastBlock);
    rig.clock.advance(1000);
    EXPECT_EQ(rig.port.written.size(), before);
    EXPECT_EQ(rig.upgrader.phase(), FirmwareUpgrader::Phase::AwaitWritten);
}

// The reboot's device answer counts once; a second one, or one after the reboot wait failed, is
// nobody's.
TEST_F(HandAnswered, TheRebootAnswerCountsOnlyWhileTheRebootWaitRuns) {
    for (std::size_t k = 0; k <= kLastBlock; ++k) {
        ack(k);
        rig.clock.advance(100);
    }
    // The part-written report: it ends the wait for writing and starts the one for the reboot.
    reply({0x20, 0x02, 0x00, 0x00, 0xFE, 0x00, 0x01});
    ASSERT_TRUE(rig.upgrader.rebooting());
    reply({0x01, 0x01, 0x01, 0x00});
    EXPECT_TRUE(rig.endedIdle());
    const std::string messages = rig.messages;
    const std::size_t writes = rig.port.written.size();
    // The same frame that ended the upgrade just above is now turned down, because no upgrade is
    // running.
    EXPECT_FALSE(rig.upgrader.handleReply(CommandFrame::build({0x01, 0x01, 0x01, 0x00})));
    EXPECT_FALSE(rig.upgrader.handleReply(CommandFrame::build({0x20, 0x02, 0x00, 0x00, 0xFE, 0x00, 0x01})));
    EXPECT_EQ(rig.messages, messages);
    EXPECT_EQ(rig.port.written.size(), writes);
    EXPECT_EQ(rig.outcomes.size(), 1u);
}

// An acknowledgement after the block's final time-out has been shown ends nothing twice and sends
// nothing.
TEST_F(HandAnswered, AnAcknowledgementAfterTheBlocksTimeOutIsNotTaken) {
    // Block 0's guard has been running since its data frame went in SetUp, so 14 s use up both
    // waits of 7000 ms, while the notice, which takes 1500 ms to close, is still showing.
    rig.clock.advance(14'000);
    ASSERT_EQ(rig.upgrader.phase(), FirmwareUpgrader::Phase::Failing);
    const std::size_t writes = rig.port.written.size();
    ack(0);
    EXPECT_EQ(rig.port.written.size(), writes);
    rig.clock.advance(1500);
    EXPECT_TRUE(rig.endedIdle());
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].first, OutcomeKind::TimedOut);
}

}  // namespace
}  // namespace tessaroute::testing
