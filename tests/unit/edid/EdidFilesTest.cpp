/*
 * Choosing an EDID file and sending it to the matrix are driven through an EdidPage on fakes, with
 * the answers played in by hand. A chosen file is either refused, leaving the earlier one loaded,
 * or copied into the page's image and written to the sent pane. A download then sends a prepare
 * frame, a command and a header, each after the right answer, and 200 ms after the header the raw
 * data block. Its result frame ends the operation and, on success, starts the status queries.
 * Every step depends on the one before, so the tests must feed answers and clock time in that
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "edid/EdidDecoder.h"
#include "unit/edid/EdidHarness.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute {
namespace {

using edid::edid;
using edid::readEdidFile;
using edid::withChecksums;
using testing::EdidHarness;
using Wire = std::vector<std::string>;

// Shown for a wrong size, header or checksum. An extension count of 2 is refused without a notice,
// and an unreadable file has its own text.
constexpr const char* kWrongFile = "Please select the correct EDID file!";

// Works on a copy, so the source stays usable for other cases. Checksums are not recomputed:
// unless the result goes through withChecksums, a changed byte also breaks its block's sum.
Bytes changed(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The bytes as the sent pane writes them, line breaks aside (they carry on from earlier sends).
std::string traced(ByteView bytes) {
    // The pane puts a space after the last byte too, so consecutive sends join up without running
    // two bytes together.
    return toHex(bytes) + " ";
}
std::string withoutLineBreaks(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n")) text.erase(at, 2);
    return text;
}

// The constructor plays a page entry with all eight status answers and clears the wire, so each
// test starts idle and counts only its own frames. The harness is in its default serial mode.
struct EdidFiles : ::testing::Test {
    EdidFiles() { h.enter(); }

    // The operator chooses `path` in the file chooser.
    void choose(const std::string& path, std::optional<Bytes> contents) {
        // With nullopt no contents are stored, so a path not used before reads as a missing file.
        if (contents) h.files.contents[path] = *contents;
        h.files.openAnswer = path;
        page.clickOpenFile();
    }
    // Needed between cases that share a page: a notice still on show would fail the next case that
    // expects none.
    void closeNotice() { h.clock.advance(1500); }

    EdidHarness h;
    // Bound to the page that h owns, so h must stay declared before it.
    EdidPage& page = *h.page;
};

// An empty openAnswer plays the cancelled chooser.
TEST_F(EdidFiles, TheChooserAsksForBinaryFilesAndACancelChangesNothing) {
    h.files.openAnswer.reset();
    page.clickOpenFile();
    EXPECT_EQ(h.files.filters, std::vector<std::string>{"Binary file(*.BIN)"});
    EXPECT_TRUE(page.acceptedPath().empty());
    EXPECT_FALSE(h.popups.notice.shown());
}

TEST_F(EdidFiles, AcceptedAndRefusedFiles) {
    const Bytes first = edid(256, 0x11, 1);
    choose("/edid/first.bin", first);
    ASSERT_EQ(page.acceptedPath(), "/edid/first.bin");

    const Bytes good256 = edid(256, 0x33, 1);
    struct Case {
        const char* what;
        std::optional<Bytes> file;  // nothing: the file cannot be read
        bool accepted;
        // How many leading bytes of the file the sent pane must show; looked at for accepted files
        // only.
        std::size_t traced;
        const char* notice;  // nullptr: none
        // The text after "refused: " in the summary; looked at for refused files only.
        const char* reason;
    };
    // Each bad file should fail for one reason. Byte 126 is the extension count, so setting it to
    // 2 needs new checksums, or the sum would be wrong as well. Raising byte 127 by one makes the
    // base block sum to 1 instead of 0 modulo 256. The bad header breaks that sum too, and the
    // expected reason shows that the header is reported first.
    const Case cases[] = {
        {"128 bytes", edid(128, 0x22, 0), true, 128, nullptr, ""},
        {"256 bytes", good256, true, 256, nullptr, ""},
        {"real 256-byte file", readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin"), true, 256, nullptr, ""},
        {"extension count 2", withChecksums(changed(good256, 126, 2)), false, 0, nullptr,
         "extension count 2: more than one extension block"},
        {"255 bytes", Bytes(255, 0x00), false, 0, kWrongFile, "255 bytes: an EDID file has 128 or 256 bytes"},
        {"257 bytes", edid(257, 0x00, 1), false, 0, kWrongFile,
         "257 bytes: an EDID file has 128 or 256 bytes"},
        {"bad header", changed(good256, 0, 0x01), false, 0, kWrongFile, "not an EDID: bad header"},
        {"base block sums to 1", changed(good256, 127, static_cast<std::uint8_t>(good256[127] + 1)), false, 0,
         kWrongFile, "checksum of block 0 is wrong"},
        {"real 384-byte file", readEdidFile("Goldstar-GSM5BBF-4D30BF3F9ED5.bin"), false, 0, kWrongFile,
         "384 bytes: an EDID file has 128 or 256 bytes"},
        {"unreadable", std::nullopt, false, 0, "Cannot read the EDID file!", "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the first file.
        choose("/edid/first.bin", first);
        // Loading the first file was traced as well; without this its bytes would stand before
        // those of the case.
        h.page->link().trace().clearSent();
        const std::string path = std::string("/edid/") + c.what + ".BIN";
        const auto before = page.image().bytes();
        choose(path, c.file);
        if (c.notice)
            EXPECT_EQ(h.popups.notice.visibleText(), c.notice);
        else
            EXPECT_FALSE(h.popups.notice.shown());
        closeNotice();
        if (c.accepted) {
            EXPECT_EQ(page.acceptedPath(), path);
            EXPECT_EQ(withoutLineBreaks(h.page->link().trace().sentText()),
                      traced(ByteView(*c.file).first(c.traced)));
            // Compares only the file's own length: after a 128-byte file the image still has
            // further bytes behind it.
            EXPECT_TRUE(std::equal(c.file->begin(), c.file->end(), page.image().bytes().begin()));
            EXPECT_EQ(page.fileView().summary, edid::decodeEdid(*c.file).summary());
            EXPECT_FALSE(page.fileView().refused);
            continue;
        }
        // A refusal leaves path and image as they were, so a download would still send the first
        // file.
        EXPECT_EQ(page.acceptedPath(), "/edid/first.bin");
        EXPECT_EQ(page.image().bytes(), before);
        EXPECT_TRUE(h.page->link().trace().sentText().empty());
        // The details of the file still loaded no longer stand beside the refusal.
        EXPECT_EQ(page.fileView().details, "");
        EXPECT_TRUE(page.fileView().refused);
        EXPECT_EQ(page.fileView().summary, std::string(c.what) + ".BIN refused: " + c.reason);
    }
}

TEST_F(EdidFiles, WhatARealFileDescribesIsShownBesideItsPath) {
    choose("/edid/Dell.bin", readEdidFile("Dell-DELA021-26180F706DE5.bin"));
    const edid::EdidInfo info = edid::decodeEdid(readEdidFile("Dell-DELA021-26180F706DE5.bin"));
    EXPECT_EQ(page.fileView().summary, info.summary());
    EXPECT_EQ(page.fileView().details, info.longForm());
    // The two comparisons above would also hold if the decoder returned empty text; this one
    // demands real content.
    EXPECT_NE(page.fileView().summary.find("DELA021"), std::string::npos) << page.fileView().summary;
}

TEST_F(EdidFiles, DownloadWithoutAFileAsksForOne) {
    page.clickDownload();
    EXPECT_EQ(h.popups.notice.visibleText(), "Select the file!");
    // Not even the prepare frame goes out without a file.
    EXPECT_TRUE(h.wire().empty());
    EXPECT_FALSE(page.busy());
}

TEST_F(EdidFiles, DownloadToOneInputOnTheWire) {
    const Bytes file = edid(256, 0x5A, 1);
    choose("/edid/a.bin", file);
    // Targets count from 0, so 3 is IN4: the command carries 04 and the status query afterwards
    // asks for input 4.
    page.selectDownloadTarget(3);
    page.clickDownload();
    EXPECT_EQ(h.popups.busy.visibleText(), "Downloading . . .");
    EXPECT_EQ(h.wire(), Wire{EdidHarness::kPrepare});
    h.fromMatrix(EdidHarness::prepareDone());
    // The last byte brings the frame's sum to 0 modulo 256: A5 + 5B + 03 + 07 + 04 + F0 gives FE
    // in the low byte, and 02 completes it.
    EXPECT_EQ(h.lastSent(), "A5 5B 03 07 04 F0 00 00 00 00 00 00 02");
    h.fromMatrix({0x03, 0x07, 0xAA, 0x00, 0x00, 0x00});
    EXPECT_EQ(h.lastSent(), "A5 5B 03 07 56 00 00 01 00 00 00 00 9F");
    // One millisecond short of the wait, only prepare, command and header have gone; the block is
    // the fourth send.
    h.clock.advance(199);
    EXPECT_EQ(h.sentCount(), 3u);
    h.clock.advance(1);
    ASSERT_EQ(h.sentCount(), 4u);
    const Bytes block = h.tcpMode() ? h.tcp.sent.back() : h.serial.written.back();
    // One zero byte, 256 image bytes and 33 zero bytes make 290. The block has no A5 5B start, so
    // it is read as raw bytes from the transport.
    ASSERT_EQ(block.size(), 290u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), block.begin() + 1));
    EXPECT_TRUE(std::all_of(block.end() - 33, block.end(), [](std::uint8_t b) { return b == 0; }));
    const std::string trace = withoutLineBreaks(h.page->link().trace().sentText());
    // Only the end is compared, because the pane already holds the loaded file and the three
    // frames.
    EXPECT_TRUE(trace.ends_with(traced(block))) << "the block is traced";

    h.fromMatrix({0x03, 0x07, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(4));
    EXPECT_EQ(h.popups.notice.visibleText(), "download successfully!");
    EXPECT_FALSE(page.busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
    EXPECT_EQ(h.busyNotifications(), std::vector<int>{0});
}

// All inputs use command 06 where a single input uses 07, and success starts a chain that asks for
// the next input only once the current one has answered.
TEST_F(EdidFiles, DownloadToAllInputsThenEveryStatus) {
    choose("/edid/a.bin", edid(128, 0x21, 0));
    page.selectDownloadTarget(edid::kAllInputs);
    page.clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    EXPECT_EQ(h.lastSent(), EdidHarness::hex({0x03, 0x06, 0xFE, 0xF0}));
    h.fromMatrix({0x03, 0x06, 0xAA});
    EXPECT_EQ(h.lastSent(), "A5 5B 03 06 56 00 00 01 00 00 00 00 A0");
    h.clock.advance(200);
    h.fromMatrix({0x03, 0x06, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(page.operationKind(), EdidPage::OperationKind::StatusChain);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(h.lastSent(), EdidHarness::statusQuery(n));
        h.fromMatrix(EdidHarness::statusReply(n, 0x17));
        EXPECT_EQ(page.inputLabel(n), "User define");
    }
}

TEST_F(EdidFiles, ASmallFileAfterALargeOneSendsTheOldExtension) {
    const Bytes big = edid(256, 0x11, 1);
    const Bytes small = edid(128, 0x22, 0);
    choose("/edid/big.bin", big);
    choose("/edid/small.bin", small);
    page.clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix({0x03, 0x07, 0xAA});
    h.clock.advance(200);
    const Bytes block = h.serial.written.back();
    ASSERT_EQ(block.size(), 290u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), block.begin() + 1));
    // A 128-byte file replaces only the first half of the image. Bytes 128 to 255 stay from the
    // larger file and land at 129 in the block, behind its leading zero.
    EXPECT_TRUE(std::equal(big.begin() + 128, big.end(), block.begin() + 129));
}

TEST_F(EdidFiles, TheBlockHoldsTheImageAsItWasAtTheReadyAnswer) {
    const Bytes a = edid(256, 0x11, 1);
    const Bytes b = edid(256, 0x44, 1);
    choose("/edid/a.bin", a);
    page.clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix({0x03, 0x07, 0xAA});
    // Chosen during the 200 ms wait: the page takes the file, but the block was already filled at
    // the ready answer.
    choose("/edid/b.bin", b);
    h.clock.advance(200);
    const Bytes block = h.serial.written.back();
    EXPECT_TRUE(std::equal(a.begin(), a.end(), block.begin() + 1));
}

TEST_F(EdidFiles, ResultsOfADownload) {
    struct Case {
        std::uint8_t result;
        const char* notice;  // nullptr: none
        bool statusQuery;
    };
    // The code is the third payload byte. Only 00 leads to a status query, and a code other than
    // 00 and FF ends the download silently.
    const Case cases[] = {
        {0x00, "download successfully!", true},
        {0xFF, "download failed!", false},
        {0xAA, nullptr, false},  // byte 7 = 01 makes it a result, not a ready answer
        {0x05, nullptr, false},
    };
    choose("/edid/a.bin", edid(128, 0x21, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        page.clickDownload();
        h.fromMatrix(EdidHarness::prepareDone());
        h.fromMatrix({0x03, 0x07, 0xAA});
        h.clock.advance(200);
        // Leaves on the wire only what the result itself brings.
        h.clearWire();
        h.fromMatrix({0x03, 0x07, c.result, 0x00, 0x00, 0x01});
        if (c.notice)
            EXPECT_EQ(h.popups.notice.visibleText(), c.notice);
        else
            EXPECT_FALSE(h.popups.notice.shown());
        EXPECT_EQ(h.wire(), c.statusQuery ? Wire{EdidHarness::statusQuery(1)} : Wire{});
        EXPECT_FALSE(page.busy());
        EXPECT_FALSE(h.popups.busy.shown());
        EXPECT_FALSE(h.anyExchangeTimer());
        closeNotice();
    }
}

TEST_F(EdidFiles, NoResultAfterTheBlockIsAFullTimeOutAndTheBlockGoesOnce) {
    choose("/edid/a.bin", edid(128, 0x21, 0));
    page.clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix({0x03, 0x07, 0xAA});
    h.clock.advance(200);
    const std::size_t sent = h.sentCount();
    // The 5000 ms count from the sending of the block, and unlike the command the block is not
    // repeated when they run out.
    h.clock.advance(4999);
    EXPECT_TRUE(page.busy());
    h.clock.advance(1);
    EXPECT_EQ(h.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(h.sentCount(), sent);
}

TEST_F(EdidFiles, UnansweredDownloadCommandIsResentOnce) {
    choose("/edid/a.bin", edid(128, 0x21, 0));
    page.selectDownloadTarget(edid::kAllInputs);
    page.clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.clearWire();
    // The first 5000 ms bring one resend, the second 5000 ms the time-out, so an unanswered
    // command gives up after 10000 ms.
    h.clock.advance(5000);
    EXPECT_EQ(h.wire(), Wire{EdidHarness::hex({0x03, 0x06, 0xFE, 0xF0})});
    h.clock.advance(5000);
    EXPECT_EQ(h.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(page.busy());
}

TEST(EdidDownloadOverTcp, ALinkDownWhenTheBlockIsDueEndsTheDownload) {
    EdidHarness h(LinkMode::Tcp);
    h.enter();
    h.files.contents["/a.bin"] = edid(128, 0x21, 0);
    h.files.openAnswer = "/a.bin";
    h.page->clickOpenFile();
    h.page->clickDownload();
    h.fromMatrix(EdidHarness::prepareDone());
    h.fromMatrix({0x03, 0x07, 0xAA});
    // The page gets no linkLost call, so it can notice the loss only when the block is due. It
    // must check the connection before sending, hence no send while down.
    h.state.socketConnected = false;  // gone without a close event
    h.clock.advance(200);
    EXPECT_EQ(h.tcp.sendsWhileDown, 0);
    EXPECT_EQ(h.popups.notice.visibleText(), "The matrix closed the connection.");
    EXPECT_FALSE(h.page->busy());
    EXPECT_FALSE(h.popups.busy.shown());
    EXPECT_FALSE(h.anyExchangeTimer());
    EXPECT_EQ(h.busyNotifications(), std::vector<int>{0});
}

}  // namespace
}  // namespace tessaroute
