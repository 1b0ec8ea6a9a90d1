/*
 * Drives the EDID page against a simulated matrix over a serial and a TCP link, and checks
 * operations from both ends: the labels and notices on the page, the frames the matrix received
 * and the EDID data it then holds. Two fixtures each own a rig. The first finishes page entry
 * before a test starts; the second stops while the take-over is still pending, so that a test
 * decides when it falls within an operation. Page delays run on a virtual clock while frames
 * really travel, so where a delay starts on an answer, the test waits for that answer before it
 * advances the clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "e2e/E2eRig.h"
#include "edid/EdidCommands.h"
#include "edid/EdidImage.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::testing {
namespace {

using sim::InputEdid;

// The "EDID" page, reached through the main window after the link was opened on "General".
class EdidE2e : public ::testing::TestWithParam<LinkMode> {
  protected:
    void SetUp() override {
        // Done before the page is opened, so the entry read already finds IN2 on something other
        // than the 1080p entry IN1 shows; labels put on the wrong input would then be noticed.
        rig.device.edid().setInput(2, InputEdid{InputEdid::Source::BuiltIn, 10, {}});
        rig.connectOver(GetParam());
        // A fatal assertion inside connectOver leaves only that function, so SetUp has to ask
        // before it goes on to open a page on a link that never came up.
        if (!HasFatalFailure()) rig.openEdidPage();
    }
    EdidPage& page() { return rig.edid(); }
    bool idle() { return !page().busy() && !rig.popups.busy.shown(); }
    // Everything the matrix received since page entry.
    std::vector<std::string> receivedSince(std::size_t from) {
        // One copy of the trace, so that both iterators below belong to the same vector. The start
        // is clamped to its size: with 3 frames received and from = 5 the result is empty instead
        // of a range past the end.
        const auto all = rig.simReceived();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    E2eRig rig;
};

TEST_P(EdidE2e, EntryShowsTheMatrixStatusThenSetCopyAndStatusFollowIt) {
    EXPECT_EQ(page().inputLabel(1), "1080p,Stereo Audio 2.0");
    EXPECT_EQ(page().inputLabel(2), "4K2K,Stereo Audio 2.0");
    // One status query for each of the eight inputs; a resend or a second read at entry would make
    // this more than 8.
    EXPECT_EQ(rig.simReceivedOf(0x01, 0x0C).size(), 8u);
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();

    // "DVI 1920X1200 " to IN3.
    page().selectMode(14);
    // The page's selectors count from 0 while the labels, the simulator and the frames count
    // inputs from 1, so target 2 is IN3. The mode list is shifted in the same way: position 14 is
    // sent as 0x0F and held as built-in EDID 15.
    page().selectSetTarget(2);
    page().clickSet();
    // Being idle alone is not enough, since it says nothing about the label; waiting for both
    // shows that the page took over the new status as well.
    ASSERT_TRUE(waitFor([&] { return idle() && page().inputLabel(3) == "DVI 1920X1200"; }));
    EXPECT_EQ(rig.device.edid().input(3), (InputEdid{InputEdid::Source::BuiltIn, 15, {}}));
    // Comparing the whole list, not just its last entry, also proves that the set command went out
    // exactly once.
    EXPECT_EQ(rig.simReceivedOf(0x03, 0x02),
              std::vector<std::string>{toHex(CommandFrame::build({0x03, 0x02, 0x0F, 0xF0, 0x03}).view())});

    // HDMI OUT B to IN5.
    page().selectCopySource(1);
    page().selectCopyTarget(4);
    page().clickCopy();
    ASSERT_TRUE(waitFor([&] { return idle() && page().inputLabel(5) == "Copy HDMI OUT B"; }));
    EXPECT_EQ(rig.popups.notice.visibleText(), "Copy successfully!");
    EXPECT_EQ(rig.device.edid().input(5).bytes, rig.device.edid().displayEdid(2));
    // Lets the copy notice close. The next step waits for a notice to be shown, and one still open
    // from here would end that wait at once with the wrong text.
    rig.clock.advance(1500);

    // No display on HDMI OUT G: nothing is prepared.
    rig.device.state().outputConnected[6] = false;
    page().selectCopySource(6);
    page().clickCopy();
    ASSERT_TRUE(waitFor([&] { return rig.popups.notice.shown(); }));
    EXPECT_EQ(rig.popups.notice.visibleText(), "HDMI OUT G is not connected!");
    // One preparation came from the set and one from the successful copy, so the count stays at 2
    // when the copy from the unconnected output is turned down.
    EXPECT_EQ(rig.simReceivedOf(0x03, 0x08).size(), 2u);
    rig.clock.advance(1500);

    // The matrix changes behind the page's back; "Status" reads every input again.
    rig.device.edid().setInput(8, InputEdid{InputEdid::Source::Copied, 8, rig.device.edid().displayEdid(8)});
    page().clickStatus();
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(page().inputLabel(8), "Copy HDMI OUT H");
    // Goes through all eight inputs, so that a status read which mends IN8 but disturbs another
    // label fails too.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(page().inputLabel(n), edid::edidStatusName(rig.device.edid().statusCode(n))) << n;
    EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
}

TEST_P(EdidE2e, DownloadPutsTheFileIntoTheInputByteForByte) {
    const Bytes file = edid::readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin");
    ASSERT_EQ(file.size(), 256u);
    rig.files.contents["/edid/valve.BIN"] = file;
    rig.files.openAnswer = "/edid/valve.BIN";
    page().clickOpenFile();
    ASSERT_EQ(page().acceptedPath(), "/edid/valve.BIN");

    // Taken after page entry and after the file was opened, so that the exact comparison below
    // covers the download's own traffic only.
    const std::size_t before = rig.simReceived().size();
    page().selectDownloadTarget(3);
    page().clickDownload();
    const CommandFrame ready = CommandFrame::build({0x03, 0x07, 0xAA, 0x00, 0x00, 0x00});
    // The delay before the data block starts when the page takes in this answer. Advancing the
    // clock earlier would spend the time before the timer exists, and the block would not be sent.
    ASSERT_TRUE(waitFor([&] { return E2eRig::pageReceived(page(), ready); }));
    rig.clock.advance(edid::kDataBlockDelayMs);
    ASSERT_TRUE(waitFor([&] { return idle() && page().inputLabel(4) == "User define"; }));
    EXPECT_EQ(rig.popups.notice.visibleText(), "download successfully!");

    edid::EdidImage image;
    ASSERT_TRUE(image.load(file).accepted);
    const auto block = edid::buildEdidDataBlock(image);
    // The order is part of the check: preparation, announcing IN4, announcing the data, the block
    // itself, then the status query for IN4. The last byte of a command frame brings the sum of
    // all its bytes to 0 modulo 256: A5 + 5B + 03 + 08 + F0 is 0x1FB, so 05 follows.
    const std::vector<std::string> expected = {
        "A5 5B 03 08 F0 00 00 00 00 00 00 00 05", "A5 5B 03 07 04 F0 00 00 00 00 00 00 02",
        "A5 5B 03 07 56 00 00 01 00 00 00 00 9F", toHex(ByteView(block)),
        "A5 5B 01 0C 04 00 00 00 00 00 00 00 EF",
    };
    EXPECT_EQ(receivedSince(before), expected);
    EXPECT_EQ(rig.device.edid().input(4), (InputEdid{InputEdid::Source::Downloaded, 0, file}));
}

TEST_P(EdidE2e, AFailedDownloadAndAnUnansweredSetEndInTheirNotices) {
    rig.files.contents["/edid/dell.bin"] = edid::readEdidFile("Dell-DELA021-26180F706DE5.bin");
    rig.files.openAnswer = "/edid/dell.bin";
    page().clickOpenFile();
    // Has to be set before the click, because the matrix decides on the refusal when the data
    // block reaches it.
    rig.device.faults().edidBlock.refused = true;
    page().selectDownloadTarget(edid::kAllInputs);
    page().clickDownload();
    ASSERT_TRUE(waitFor([&] {
        return E2eRig::pageReceived(page(), CommandFrame::build({0x03, 0x06, 0xAA}));
    }));
    rig.clock.advance(200);
    ASSERT_TRUE(waitFor([&] { return idle(); }));
    EXPECT_EQ(rig.popups.notice.visibleText(), "download failed!");
    // IN1 still has its default source, so a refused block changed nothing there although all
    // inputs were the target.
    EXPECT_EQ(rig.device.edid().input(1).source, InputEdid::Source::Default);
    rig.clock.advance(1500);

    rig.device.faults(*sim::FaultKey::parse("03:08")).silent = true;
    page().clickSet();
    // The failed download already sent one preparation, so the second one belongs to this set and
    // the third, after 5000 ms of silence, is its only resend.
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedOf(0x03, 0x08).size() == 2; }));
    rig.clock.advance(5000);
    ASSERT_TRUE(waitFor([&] { return rig.simReceivedOf(0x03, 0x08).size() == 3; }));
    rig.clock.advance(5000);
    // Needs no waiting: the second time-out fires within the clock's advance, not on anything the
    // link delivers.
    EXPECT_EQ(rig.popups.notice.visibleText(), "Time out!");
    EXPECT_TRUE(idle());
}

INSTANTIATE_TEST_SUITE_P(Links, EdidE2e, ::testing::Values(LinkMode::Serial, LinkMode::Tcp), linkName);

// An operation the operator starts at about the time of page entry (the take-over 150 ms after the
// click on the "EDID" label), against the matrix: it does what it was asked, ends in its own
// notice, and the labels end showing what the matrix holds.
enum class AtEntry { DownloadAnnounced, SetAllInputs, DefaultOneInput, CopyOneInput, DownloadDuringRead };

struct AtEntryRow {
    AtEntry what;
    const char* name;
    const char* notice;  // nullptr: none
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name with a
// failure; without it the struct would appear as raw bytes.
void PrintTo(const AtEntryRow& row, std::ostream* out) {
    *out << row.name;
}

constexpr AtEntryRow kAtEntryRows[] = {
    {AtEntry::DownloadAnnounced, "DownloadAnnouncedAtEntry", EdidPage::kDownloadSucceeded},
    {AtEntry::SetAllInputs, "SetAllInputsAtEntry", nullptr},
    {AtEntry::DefaultOneInput, "DefaultOneInputAtEntry", nullptr},
    {AtEntry::CopyOneInput, "CopyOneInputAtEntry", EdidPage::kCopySucceeded},
    {AtEntry::DownloadDuringRead, "DownloadDuringTheEntryRead", EdidPage::kDownloadSucceeded},
};

class EdidAtEntryE2e : public ::testing::TestWithParam<std::tuple<LinkMode, AtEntryRow>> {
  protected:
    // Repeats the steps of page entry by hand but leaves the clock alone. The label click shows
    // the page at once, while the take-over stays pending until a test calls entry().
    void SetUp() override {
        rig.device.edid().setInput(2, InputEdid{InputEdid::Source::BuiltIn, 10, {}});
        rig.connectOver(std::get<0>(GetParam()));
        if (HasFatalFailure()) return;
        rig.files.contents["/edid/valve.BIN"] = file;
        rig.files.openAnswer = "/edid/valve.BIN";
        rig.logic.onPageLabelClicked(PageId::Edid);
        ASSERT_EQ(rig.host.shown, PageId::Edid);
        if (rig.state.tcp()) {
            ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
        }
        page().clickOpenFile();
        ASSERT_EQ(page().acceptedPath(), "/edid/valve.BIN");
    }
    EdidPage& page() { return rig.edid(); }
    void entry() { rig.clock.advance(MainWindowLogic::kTakeOverDelayMs); }
    // A failed assertion here returns only from this helper; the test itself looks for the failure
    // after its switch.
    void waitForReady() {
        const CommandFrame ready = CommandFrame::build({0x03, 0x07, 0xAA, 0x00, 0x00, 0x00});
        ASSERT_TRUE(waitFor([&] { return E2eRig::pageReceived(page(), ready); }));
    }
    bool labelsShowTheMatrix() {
        for (int n = 1; n <= 8; ++n)
            if (page().inputLabel(n) != edid::edidStatusName(rig.device.edid().statusCode(n))) return false;
        return true;
    }

    const Bytes file = edid::readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin");
    E2eRig rig;
};

TEST_P(EdidAtEntryE2e, TheOperationAndTheEntryReadBothHappen) {
    const AtEntryRow& row = std::get<1>(GetParam());
    auto& matrix = rig.device.edid();
    // Set by each case and called after the switch, so the lambdas may refer only to the fixture
    // and to locals declared outside the switch.
    std::function<bool()> done;
    switch (row.what) {
        case AtEntry::DownloadAnnounced:  // entry falls between the data announce and the block
            page().selectDownloadTarget(3);
            page().clickDownload();
            waitForReady();
            entry();
            // entry() has used up 150 ms of the block's delay, so only the rest is added: with a
            // delay of 200 ms that is 50 ms, and the block falls due exactly here.
            rig.clock.advance(edid::kDataBlockDelayMs - MainWindowLogic::kTakeOverDelayMs);
            done = [&] { return matrix.input(4) == InputEdid{InputEdid::Source::Downloaded, 0, file}; };
            break;
        case AtEntry::SetAllInputs:  // entry before the preparation is answered
            page().selectMode(14);
            page().selectSetTarget(edid::kAllInputs);
            page().clickSet();
            entry();
            done = [&] {
                for (int n = 1; n <= 8; ++n)
                    if (matrix.input(n) != InputEdid{InputEdid::Source::BuiltIn, 15, {}}) return false;
                return true;
            };
            break;
        case AtEntry::DefaultOneInput:
            page().selectMode(edid::kDefaultEdidMode);
            // Target 1 is IN2, which SetUp put on built-in EDID 10, so going back to the default
            // is a real change and cannot pass by doing nothing.
            page().selectSetTarget(1);
            page().clickSet();
            entry();
            done = [&] { return matrix.input(2).source == InputEdid::Source::Default; };
            break;
        case AtEntry::CopyOneInput:  // entry before the source's connection is answered
            page().selectCopySource(1);
            page().selectCopyTarget(4);
            page().clickCopy();
            entry();
            done = [&] { return matrix.input(5).source == InputEdid::Source::Copied; };
            break;
        case AtEntry::DownloadDuringRead:  // the first status query is out when the download starts
            entry();
            page().selectDownloadTarget(3);
            page().clickDownload();
            waitForReady();
            rig.clock.advance(edid::kDataBlockDelayMs);
            done = [&] { return matrix.input(4).source == InputEdid::Source::Downloaded; };
            break;
    }
    ASSERT_FALSE(HasFatalFailure());
    // The matrix may hold the result while the entry read is still filling labels, so all three
    // conditions must be true at the same moment.
    EXPECT_TRUE(waitFor([&] { return done() && !page().busy() && labelsShowTheMatrix(); }))
        << "notice: \"" << rig.popups.notice.text() << "\", IN2 shows \"" << page().inputLabel(2) << "\"";
    if (row.notice)
        EXPECT_EQ(rig.popups.notice.visibleText(), row.notice);
    else
        EXPECT_FALSE(rig.popups.notice.shown()) << rig.popups.notice.text();
    // Frames may still be under way when the wait above ends. The labels and the idle state are
    // checked again afterwards, so a late query or answer that upsets them is caught.
    rig.waitForSimToCatchUp();
    EXPECT_TRUE(labelsShowTheMatrix());
    EXPECT_FALSE(page().busy());
    EXPECT_FALSE(rig.popups.busy.shown());
    EXPECT_FALSE(page().operationTimersRunning());
    EXPECT_FALSE(page().timers().isRunning(edid::kProgressTimer));
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());

    // Every data block followed its announce with nothing between them.
    edid::EdidImage image;
    ASSERT_TRUE(image.load(file).accepted);
    const std::string block = toHex(ByteView(edid::buildEdidDataBlock(image)));
    const auto received = rig.simReceived();
    for (std::size_t i = 0; i < received.size(); ++i) {
        // rfind with position 0 tests for a prefix. Rows without a download send no such announce,
        // and the loop then has nothing to check.
        if (received[i].rfind("A5 5B 03 07 56", 0) == 0) {
            ASSERT_LT(i + 1, received.size());
            // Compares as a bool so that a failure does not print two whole blocks. The 38
            // characters shown are 13 bytes in hex with the 12 spaces between them, the length of
            // one command frame.
            EXPECT_TRUE(received[i + 1] == block) << "after the announce: " << received[i + 1].substr(0, 38);
        }
    }
}

// Two links times five rows gives ten tests. The generator joins both parts, as in
// Tcp_SetAllInputsAtEntry, because GoogleTest requires names that are unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Links, EdidAtEntryE2e,
                         ::testing::Combine(::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                                            ::testing::ValuesIn(kAtEntryRows)),
                         [](const auto& info) {
                             const LinkMode mode = std::get<0>(info.param);
                             return std::string(mode == LinkMode::Tcp ? "Tcp" : "Serial") + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tessaroute::testing
