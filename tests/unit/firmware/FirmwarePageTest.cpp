/*
 * Drives the firmware page as a user and a matrix would, on simulated links, files, timers and
 * clock: files are opened or merged, keys typed and upgrades started, and replies come from
 * hand-made frames or a virtual matrix. A file goes from the fake files through the page's key and
 * checks to the upgrader, which sends it over the serial port or TCP while the test moves the
 * clock. The link has to be up before an upgrade can start, and the take-over step is what asks
 * the matrix for the device line.
 */
#include <gtest/gtest.h>

#include <functional>

#include "firmware/FirmwarePage.h"
#include "support/FirmwareFiles.h"
#include "support/VirtualMatrix.h"

namespace tessaroute::testing {
namespace {

using namespace firmware;

// Takes just the payload; what a frame adds around it comes from CommandFrame::build, so the tests
// need not spell it out.
CommandFrame frame(std::initializer_list<std::uint8_t> payload) {
    return CommandFrame::build(payload);
}

// The page on the link rig, serial link open on COM3 unless a test switches to TCP.
class FirmwarePageTest : public ::testing::Test {
  protected:
    // Moves the clock one millisecond at a time and stops at the first one where the condition
    // holds, so that a test can act in the middle of an upgrade. The result is false when the
    // limit runs out first.
    bool advanceUntil(const std::function<bool()>& done, int limitMs = 30'000) {
        for (int i = 0; i < limitMs && !done(); ++i) rig.clock.advance(1);
        return done();
    }

    // Stores the scrambled file, makes its path the answer of the open dialog and then clicks. The
    // key is the one the file is written with, not the one the page reads with, so passing another
    // key gives a file that the page cannot make sense of yet.
    void load(const Bytes& plain, const std::string& path = "/fw/new.fw", std::uint8_t key = kScrambleKey) {
        files.contents[path] = firmwareFile(plain, key);
        files.openAnswer = path;
        page.openFileClicked();
    }
    // Switches the shared state to TCP, starts the page's connection and then completes it, since
    // the fake link waits for the test to say how an attempt ends.
    void useTcp() {
        rig.state.mode = LinkMode::Tcp;
        rig.state.linkUp = true;
        page.link().connectTcp(&page);
        rig.tcp.completeConnect();
    }
    std::vector<std::string> serialSent() const { return rig.serial.writtenHex(); }
    std::pair<int, int> lastNotification() const {
        // The pair of -1 tells that nothing was posted, and keeps back() from being called on an
        // empty list.
        return rig.mainWindow.notifications.empty() ? std::pair{-1, -1} : rig.mainWindow.notifications.back();
    }

    // Members are built in the order they are declared, and the page is given the rig and the
    // files when it is built, so it has to stay the last of the three.
    LinkRig rig{LinkMode::Serial, true, PageId::Firmware};
    FakeFiles files;
    FirmwarePage page{rig.services(), rig.serial, *rig.timers, files};
};

TEST_F(FirmwarePageTest, TheDeviceLineFromTypeSizeAndVersion) {
    // The questions go out one at a time: the reply to the type question sends the size question,
    // and the reply to that sends the version question. The order of the replies below is
    // therefore fixed.
    page.takeOver();
    EXPECT_TRUE(page.querySent());
    EXPECT_EQ(serialSent(), std::vector<std::string>{hexOf(frame({0x01, 0x01}))});
    rig.serial.receive(frame({0x01, 0x01, 0x01}));
    EXPECT_EQ(serialSent().back(), hexOf(frame({0x01, 0x02})));
    rig.serial.receive(frame({0x01, 0x02, 0x08, 0x00, 0x08}));
    EXPECT_EQ(serialSent().back(), hexOf(frame({0x01, 0x03})));
    // The size bytes 08 00 08 read as 8x8, and the version bytes 01 00 02 as 1.2.
    rig.serial.receive(frame({0x01, 0x03, 0x01, 0x00, 0x02}));
    EXPECT_EQ(page.deviceLine(), "Device: HDMI MATRIX 8x8          Version: 1.2");
    EXPECT_FALSE(page.deviceLineStale());
    // Lost, the line stays as read but stale until the version is read again.
    page.linkLost(LinkLoss::Serial);
    EXPECT_EQ(page.deviceLine(), "Device: HDMI MATRIX 8x8          Version: 1.2");
    EXPECT_TRUE(page.deviceLineStale());

    // An unlisted type keeps the text, which a size reply prefixes again (at the next entry).
    page.onPageLabelClicked(PageId::Firmware);
    page.takeOver();
    rig.serial.receive(frame({0x01, 0x01, 0x09}));
    rig.serial.receive(frame({0x01, 0x02, 0x04, 0x00, 0x04}));
    rig.serial.receive(frame({0x01, 0x03, 0x02, 0x00, 0x00}));
    EXPECT_EQ(page.deviceLine(), "Device: Device: HDMI MATRIX 8x8 4x4          Version: 2.0");
    EXPECT_FALSE(page.deviceLineStale());
}

TEST_F(FirmwarePageTest, FramesOverTcpWholeSplitAndSeveralInOneRead) {
    useTcp();
    page.takeOver();
    // Two whole frames in one read must both be handled, in order, or the version reply that
    // follows would come too early.
    rig.tcp.receive(joined({frame({0x01, 0x01, 0x02}), frame({0x01, 0x02, 0x08, 0x00, 0x04})}));
    const auto version = frame({0x01, 0x03, 0x03, 0x00, 0x01});
    // The first five bytes are kept without any effect on the line, which appears once the rest
    // completes the frame.
    rig.tcp.receive(version.view().first(5));
    EXPECT_EQ(page.deviceLine(), "");
    rig.tcp.receive(version.view().subspan(5));
    EXPECT_EQ(page.deviceLine(), "Device: HDBT MATRIX 8x4          Version: 3.1");
}

TEST_F(FirmwarePageTest, OverTcpStandbyNeedsTheQueryAndUpgradeRepliesNeedUpgrade) {
    useTcp();
    // Over TCP a standby report is ignored until the page has sent its query; the same frame after
    // the take-over brings up the notice.
    rig.tcp.receive(frame({0x88, 0x88}));
    EXPECT_FALSE(rig.popups.notice.shown()) << "no query sent yet";
    page.takeOver();
    rig.tcp.receive(frame({0x88, 0x88}));
    EXPECT_EQ(rig.popups.notice.text(), notice::kStandby);
    rig.popups.notice.close();

    load(markedPart(2, partData(300)));
    page.upgradeClicked();
    ASSERT_TRUE(page.upgrader().running());
    page.onPageLabelClicked(PageId::General);  // any page switch clears the flag
    EXPECT_FALSE(page.upgradeRepliesAllowed());
    // The upgrade reply is dropped because the page switch cleared the flag, so the upgrader stays
    // in the phase it had before.
    rig.tcp.receive(frame({0x20, 0x02, 0xAA}));
    EXPECT_EQ(page.upgrader().phase(), FirmwareUpgrader::Phase::Announced);
}

TEST_F(FirmwarePageTest, ChoosingAFileByItsEnding) {
    struct Case {
        const char* path;
        bool loads;
    };
    // Endings are matched with their case: .fw and .BIN load, while .FW and .bin do not. The merge
    // slots are the other way round and want .bin.
    constexpr Case kCases[] = {{"/fw/a.fw", true},
                               {"/fw/a.BIN", true},
                               {"/fw/a.FW", false},
                               {"/fw/a.bin", false},
                               {"/fw/a.fwx", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        // A fresh page for each path, so that a file loaded earlier cannot pass for one loaded
        // now.
        PageRig r{PageId::Firmware};
        FakeFiles f;
        FirmwarePage p{r.services(), r.serial, *r.timers, f};
        f.contents[c.path] = firmwareFile(markedPart(1, partData(300)));
        f.openAnswer = c.path;
        p.openFileClicked();
        EXPECT_EQ(f.filters, std::vector<std::string>{FirmwarePage::kFirmwareFilter});
        // An ending that is not taken leaves the page as if nothing was chosen: no path, no
        // message and no image.
        EXPECT_EQ(p.filePath(), c.loads ? c.path : "");
        EXPECT_EQ(p.messages().empty(), !c.loads);
        EXPECT_EQ(p.upgrader().image().length(), c.loads ? 302u : 0u);
    }
}

TEST_F(FirmwarePageTest, LoadingListsThePartsAndARefusedFileLeavesNothingToSend) {
    load(concat({markedPart(2, partData(600)), markedPart(3, partData(300, 2))}));
    EXPECT_EQ(page.messages(),
              "A4 5B Part_2.1.0.0: 600 data bytes, 3 blocks\r\n"
              "A3 5C Part 3: 300 data bytes, 2 blocks\r\n"
              "Transfer time at 115200 baud: 0.8 s, not counting the reboots\r\n");
    // 602 + 302 bytes, with both markers included.
    EXPECT_EQ(page.upgrader().image().length(), 904u);

    page.clearClicked();
    // The bad pair sits behind 2 + 300 bytes, at offset 302. The good part ahead of it is still
    // listed, but the refusal drops the whole image, part 2 included.
    load(concat({markedPart(2, partData(300)), Bytes{0xA4, 0x5C}, partData(10)}), "/fw/bad.fw");
    EXPECT_EQ(page.messages(),
              "A4 5B Part_2.1.0.0: 300 data bytes, 2 blocks\r\n"
              "Refused: A4 5C at offset 302 ends Part_2.1.0.0 but starts no part\r\n");
    EXPECT_EQ(rig.popups.notice.text(), kRefusedNotice);
    EXPECT_EQ(page.filePath(), "/fw/bad.fw");
    EXPECT_TRUE(page.upgrader().image().empty());

    rig.clock.advance(1500);
    // Without an image, Upgrade ends in the failure notice, with no byte on the wire and without
    // the page turning busy.
    page.upgradeClicked();
    EXPECT_EQ(rig.popups.notice.text(), FirmwareUpgrader::kUpgradeFailed);
    EXPECT_TRUE(rig.serial.written.empty());
    EXPECT_FALSE(page.busy());
}

// After A was loaded, B fails to load for any reason: nothing of A is left to send, the path box
// tells why, and "Upgrade" says why it cannot start.
TEST_F(FirmwarePageTest, AFailedLoadLeavesNoImage) {
    using P = FileRead::Problem;
    struct Case {
        const char* what;
        std::optional<FileRead> read;  // nothing: B's contents, `file`
        Bytes file;
        const char* key;  // typed before B is opened
        const char* pathBox;
        bool unreadable;
        const char* notice;  // nullptr: the message box of a file that cannot be opened
    };
    // 3 << 30 is 3,221,225,472 bytes, reported by size alone. An empty file is refused here,
    // although the check of an empty image merely finds no part. The unreadable flag is set for
    // files that could not be opened; a file that is too large, empty or fails its checks is
    // refused without it.
    const Case kCases[] = {
        {"an invalid key",
         {},
         firmwareFile(markedPart(2, partData(50))),
         "G",
         "b.fw refused: Invalid scramble key!",
         false,
         FirmwarePage::kInvalidKey},
        {"a named pipe",
         FileRead::refused(P::NotRegular, 0, "a named pipe"),
         {},
         nullptr,
         "b.fw refused: a named pipe, not a regular file",
         true,
         nullptr},
        {"a device",
         FileRead::refused(P::NotRegular, 0, "a character device"),
         {},
         nullptr,
         "b.fw refused: a character device, not a regular file",
         true,
         nullptr},
        {"missing", FileRead::refused(P::Missing), {}, nullptr, "b.fw refused: no such file", true, nullptr},
        {"3 GB",
         FileRead::tooLarge(3ULL << 30),
         {},
         nullptr,
         "b.fw refused: 3221225472 bytes, more than 200000",
         false,
         kRefusedNotice},
        {"empty", {}, Bytes{}, nullptr, "b.fw refused: Refused: the file is empty", false, kRefusedNotice},
        {"its checks",
         {},
         firmwareFile(concat({markedPart(2, partData(300)), Bytes{0xA4, 0x5C}})),
         nullptr,
         "b.fw refused: Refused: A4 5C at offset 302 ends Part_2.1.0.0 but starts no part",
         false,
         kRefusedNotice},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        LinkRig r{LinkMode::Serial, true, PageId::Firmware};
        FakeFiles f;
        FirmwarePage p{r.services(), r.serial, *r.timers, f};
        // File A loads first, so that there is an old image which a failed load of B could leave
        // behind.
        f.contents["/fw/a.fw"] = firmwareFile(markedPart(2, partData(300)));
        f.openAnswer = "/fw/a.fw";
        p.openFileClicked();
        ASSERT_EQ(p.upgrader().image().length(), 302u);
        EXPECT_EQ(p.pathBox(), "/fw/a.fw");

        // The key is spoiled after A was read, so it affects B and not the image that is already
        // loaded.
        if (c.key) p.setKeyText(c.key);
        if (c.read)
            f.refusals["/fw/b.fw"] = *c.read;
        else
            f.contents["/fw/b.fw"] = c.file;
        f.openAnswer = "/fw/b.fw";
        p.openFileClicked();
        // The limit goes along with the read request, which lets the reader answer with a size
        // instead of the contents.
        EXPECT_EQ(f.limits.at("/fw/b.fw"), kFileCapacity);
        EXPECT_TRUE(p.upgrader().image().empty());
        // The path is kept although the load failed; it is the path box that shows the reason in
        // its place.
        EXPECT_EQ(p.filePath(), "/fw/b.fw");
        EXPECT_EQ(p.pathBox(), c.pathBox);
        EXPECT_EQ(p.fileUnreadable(), c.unreadable);
        if (c.notice == FirmwarePage::kInvalidKey) {
            // Beside the key until it is typed again, not in a notice that closes by itself.
            EXPECT_EQ(p.keyRefusal(), c.notice);
            EXPECT_FALSE(r.popups.notice.shown());
        } else if (c.notice) {
            EXPECT_EQ(r.popups.notice.text(), c.notice);
        } else {
            EXPECT_TRUE(r.popups.messageBox.shown());
        }
        // Closed here so that the notice checked after the click on Upgrade is the one that click
        // raised.
        r.popups.notice.close();
        r.popups.messageBox.close();

        p.upgradeClicked();
        EXPECT_TRUE(r.serial.written.empty()) << "nothing of A.fw goes";
        EXPECT_FALSE(p.busy());
        // The message repeats the path box text, so the reason for the failed load is still told
        // at the moment it matters.
        EXPECT_TRUE(p.messages().ends_with(std::string("Nothing to upgrade: ") + c.pathBox + "\r\n"))
            << p.messages();
        EXPECT_EQ(r.popups.notice.text(), FirmwareUpgrader::kUpgradeFailed);
    }
}

// One digit is no key: typing "C7" applies C7 once, never 0C on the way; a file refused for want
// of a key is read once a key is typed.
TEST_F(FirmwarePageTest, AKeyIsAppliedOnceWithTwoDigits) {
    const Bytes plain = markedPart(2, partData(300));
    files.contents["/fw/k.fw"] = firmwareFile(plain, 0xC7);
    // 5A is valid and gets applied. Clearing the field or typing one digit makes the field invalid
    // but leaves 5A as both the applied and the saved key.
    page.setKeyText("5A");
    page.setKeyText("");
    page.setKeyText("C");
    EXPECT_FALSE(page.keyValid());
    EXPECT_EQ(page.scrambleKey(), 0x5A);
    EXPECT_EQ(rig.settings.values.at("firmware/key"), "5A");

    files.openAnswer = "/fw/k.fw";
    // With an invalid key in the field the file is not read with the old key 5A. It is refused,
    // but its path is remembered for when a key is typed.
    page.openFileClicked();
    EXPECT_EQ(page.pathBox(), "k.fw refused: Invalid scramble key!");
    EXPECT_EQ(page.keyRefusal(), FirmwarePage::kInvalidKey);
    // Merging needs a valid key as well, so it stops with the same text beside the field and no
    // notice.
    page.mergeClicked();
    EXPECT_EQ(page.keyRefusal(), FirmwarePage::kInvalidKey);
    EXPECT_FALSE(rig.popups.notice.shown());
    page.clearClicked();
    // Two digits make a key, which is saved and at once used to read the file that was refused
    // before, without another click on open.
    page.setKeyText("C7");
    EXPECT_EQ(page.keyRefusal(), "");
    EXPECT_EQ(page.scrambleKey(), 0xC7);
    EXPECT_EQ(rig.settings.values.at("firmware/key"), "C7");
    EXPECT_EQ(page.upgrader().image().length(), plain.size());
    EXPECT_EQ(page.pathBox(), "/fw/k.fw");
    const std::string once = page.messages();
    EXPECT_EQ(once.rfind("A4 5B Part_2.1.0.0: 300 data bytes", 0), 0u);
    page.setKeyText("C7");
    // 0xC7 is another spelling of the key already applied, so what decides about reading again is
    // the value and not the text.
    page.setKeyText("0xC7");
    EXPECT_EQ(page.messages(), once) << "the same key reads nothing again";
}

TEST_F(FirmwarePageTest, TheBarStartsAtZeroForANewFile) {
    VirtualMatrix matrix(rig.clock, rig.serial);
    load(markedPart(2, partData(700)));
    page.upgradeClicked();
    rig.clock.advance(20'000);
    ASSERT_TRUE(page.messages().ends_with(FirmwareUpgrader::kSuccess));
    // The bar ends at the 700 data bytes of the part, without the two marker bytes.
    ASSERT_EQ(page.progressPosition(), 700);
    // Loading is what puts the bar back to zero; no new upgrade has to be started for it.
    load(markedPart(2, partData(100)), "/fw/next.fw");
    EXPECT_EQ(page.progressPosition(), 0);
}

// The merge panel's slots are read with their own bound; a slot whose file was not read merges
// nothing of the file before it.
TEST_F(FirmwarePageTest, ASlotImageThatIsNotReadLeavesTheSlotEmpty) {
    files.contents["/fw/main.bin"] = partData(400);
    files.openAnswer = "/fw/main.bin";
    page.openImageClicked(FirmwareMerger::kMain);
    // Slots are read with the slot limit, which is smaller than the limit for a firmware file.
    EXPECT_EQ(files.limits.at("/fw/main.bin"), FirmwareMerger::kSlotCapacity);
    ASSERT_TRUE(page.merger().present(FirmwareMerger::kMain));

    // The second choice fails for the same slot that holds the first image, so an image left over
    // from before would be noticed.
    files.refusals["/fw/pipe.bin"] = FileRead::refused(FileRead::Problem::NotRegular, 0, "a named pipe");
    files.openAnswer = "/fw/pipe.bin";
    page.openImageClicked(FirmwareMerger::kMain);
    EXPECT_TRUE(rig.popups.messageBox.shown());
    EXPECT_EQ(page.merger().pathBox(FirmwareMerger::kMain),
              "pipe.bin refused: a named pipe, not a regular file");
    EXPECT_TRUE(page.merger().image(FirmwareMerger::kMain).empty());
    page.mergeClicked();
    // Had the old main image survived in its slot, the merge would have written it under this
    // name.
    EXPECT_EQ(files.contents.count("/fw/Kavren88_mm0.0.fw"), 0u) << "nothing merged under the new name";
}

// The matrix's type before the upgrade, from the take-over's query, against its answer after the
// reboot.
TEST_F(FirmwarePageTest, ATypeChangedByTheUpgradeIsSaidInMessages) {
    VirtualMatrix matrix(rig.clock, rig.serial);
    page.takeOver();
    // Ten milliseconds are enough for the virtual matrix to answer the questions of the take-over,
    // so the type before the upgrade is known.
    rig.clock.advance(10);
    ASSERT_FALSE(page.deviceLine().empty());
    load(markedPart(2, partData(700)));
    page.upgradeClicked();
    // Changed after the start of the upgrade, so the page first meets the new type in the answer
    // after the reboot. The line about it has to come between the reboot line and the success
    // line.
    matrix.device.state().typeCode = 2;
    rig.clock.advance(20'000);
    EXPECT_TRUE(
        page.messages().ends_with("System reboot ok\r\n"
                                  "The matrix reports device type 02 (HDBT MATRIX) after the reboot, 01 "
                                  "(HDMI MATRIX) before\r\n"
                                  "Firmware upgrade Successfully\r\n"))
        << page.messages();
}

// Standby reported between a block header and its data frame: the data frame still goes, so the
// matrix, which takes the bytes after a header as its data, does not swallow the next start.
TEST_F(FirmwarePageTest, StandbyAfterABlockHeaderSendsItsDataFrame) {
    VirtualMatrix matrix(rig.clock, rig.serial);
    matrix.device.faults().firmware.standbyAfterHeader = 1;
    // 700 data bytes make three blocks, so block 1 is neither the first nor the last, and its
    // header is not the final one.
    const Bytes plain = markedPart(2, partData(700));
    load(plain);
    page.upgradeClicked();
    ASSERT_TRUE(advanceUntil([&] { return rig.popups.notice.shown(); }));
    EXPECT_EQ(rig.popups.notice.text(), notice::kStandby);
    EXPECT_FALSE(page.busy());
    // Block 1 of the data that begins at offset 2, that is image bytes 258 to 513, with the check
    // byte in front.
    const BlockDataFrame data = FirmwareImage(plain).dataFrame(2, 1);
    // Checked with ASSERT because the next step indexes the write before the last one.
    ASSERT_GE(rig.serial.written.size(), 2u);
    EXPECT_EQ(toHex(rig.serial.written[rig.serial.written.size() - 2]),
              toHex(blockHeader(0x02, 1, false).view()));
    EXPECT_EQ(toHex(rig.serial.written.back()), toHex(data.view()));
    EXPECT_FALSE(matrix.device.firmware().expectsData()) << "the matrix took it as the block's data";
}

TEST_F(FirmwarePageTest, AnotherMakersKeyReadsTheFileAgain) {
    const Bytes plain = markedPart(2, partData(300));
    // The file is written with 5A while the page still holds its default key, so it loads as bytes
    // that start with no marker.
    load(plain, "/fw/other.fw", 0x5A);
    EXPECT_NE(page.upgrader().image().bytes().front(), 0xA4);
    page.clearClicked();
    // Text that is no key is just marked as invalid. The valid key that follows makes the page
    // read the same path again, without another click on open.
    page.setKeyText("zz");
    EXPECT_FALSE(page.keyValid());
    page.setKeyText("5a");
    EXPECT_TRUE(page.keyValid());
    EXPECT_EQ(page.scrambleKey(), 0x5A);
    EXPECT_EQ(page.upgrader().image().bytes().size(), plain.size());
    EXPECT_EQ(page.upgrader().image().at(0), 0xA4);
    EXPECT_EQ(page.messages().rfind("A4 5B Part_2.1.0.0: 300 data bytes", 0), 0u);
}

TEST_F(FirmwarePageTest, TheKeyIsKeptForTheNextRun) {
    // Text that is no key is not saved. A valid key is saved in capitals, even when it was typed
    // in small letters.
    page.setKeyText("zz");
    EXPECT_FALSE(rig.settings.values.count("firmware/key"));
    page.setKeyText("5a");
    EXPECT_EQ(rig.settings.values.at("firmware/key"), "5A");

    // A second page on the same settings plays the part of the next run. It takes the saved key
    // when it is built and hands it to its merger too, so that loading and merging agree on the
    // key.
    FirmwarePage next{rig.services(), rig.serial, *rig.timers, files};
    EXPECT_EQ(next.keyText(), "5A");
    EXPECT_EQ(next.scrambleKey(), 0x5A);
    EXPECT_EQ(next.merger().scrambleKey(), 0x5A);
    const Bytes plain = markedPart(2, partData(300));
    files.contents["/fw/other.fw"] = firmwareFile(plain, 0x5A);
    files.openAnswer = "/fw/other.fw";
    next.openFileClicked();
    EXPECT_EQ(next.upgrader().image().at(0), 0xA4);

    // A value that is no key is left out: the page starts with its own.
    rig.settings.values["firmware/key"] = "5A5A";
    // 5A5A has four digits, so the saved value is passed over as a whole rather than cut down to
    // two.
    FirmwarePage fresh{rig.services(), rig.serial, *rig.timers, files};
    EXPECT_EQ(fresh.scrambleKey(), kScrambleKey);
}

TEST(FirmwarePageCreation, OpensThePortOnlyOnAnOpenComLink) {
    struct Case {
        LinkMode mode;
        int comPort;
        bool comOpen;
        bool opens;
    };
    // The page opens its port while it is being built, for a serial link whose port is already
    // open. The rows with a closed port and the row in TCP mode leave it shut.
    constexpr Case kCases[] = {{LinkMode::Serial, 3, true, true},
                               {LinkMode::Serial, 3, false, false},
                               {LinkMode::Serial, 0, false, false},
                               {LinkMode::Tcp, 3, true, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "COM" << c.comPort << (c.comOpen ? " open" : " closed"));
        PageRig rig{PageId::Firmware};
        FakeFiles files;
        rig.state.mode = c.mode;
        rig.state.comPortNumber = c.comPort;
        rig.state.comOpen = c.comOpen;
        FirmwarePage page{rig.services(), rig.serial, *rig.timers, files};
        EXPECT_EQ(rig.serial.isOpen(), c.opens);
        // Building the page stays quiet in each of these cases, even where no port could be
        // opened.
        EXPECT_FALSE(rig.popups.notice.shown());
    }
}

TEST_F(FirmwarePageTest, UpgradeChecksTheLinkFirst) {
    load(markedPart(1, partData(300)));
    // With no port present, the page cannot open its port again after letting it go, so Upgrade
    // stops at the link check.
    rig.serial.presentPorts.clear();
    page.releaseSerial();
    page.upgradeClicked();
    EXPECT_EQ(rig.popups.notice.text(), notice::kOpenComFailed);
    // The request stays noted although no upgrade runs, so this flag alone does not mean that the
    // page is busy.
    EXPECT_TRUE(page.upgradeAsked());
    EXPECT_FALSE(page.busy());

    rig.popups.notice.close();
    // TCP mode without a connection is stopped by the same check, with a notice of its own and
    // nothing sent.
    rig.state.mode = LinkMode::Tcp;
    page.upgradeClicked();
    EXPECT_EQ(rig.popups.notice.text(), notice::kConnectFailed);
    EXPECT_TRUE(rig.tcp.sent.empty());
}

TEST_F(FirmwarePageTest, AnUpgradeOverSerialWithTheDeviceAnswerRoutedToTheUpgrader) {
    VirtualMatrix matrix(rig.clock, rig.serial);
    page.takeOver();
    rig.clock.advance(10);
    load(markedPart(2, partData(700)));
    page.upgradeClicked();
    // While the upgrade runs, opening a file and starting another upgrade are both shut off, and
    // closing has a warning to show.
    EXPECT_TRUE(page.busy());
    EXPECT_EQ(page.closeWarning(), FirmwarePage::kCloseWarning);
    EXPECT_FALSE(page.openEnabled());
    EXPECT_FALSE(page.upgradeEnabled());
    // Kept for comparison: the matrix is asked again after the reboot, and that answer must not
    // change the line.
    const std::string deviceLine = page.deviceLine();
    // Twenty simulated seconds cover the three blocks, the reboot and the question that confirms
    // it.
    rig.clock.advance(20'000);
    EXPECT_TRUE(page.messages().ends_with("System reboot ok\r\nFirmware upgrade Successfully\r\n"));
    EXPECT_EQ(page.deviceLine(), deviceLine) << "the reboot answer is the upgrader's";
    // The value 0 goes with the end of the busy state, and it has to be the last notification
    // posted.
    EXPECT_EQ(lastNotification(), std::pair(static_cast<int>(Notification::PageBusy), 0));
    EXPECT_FALSE(page.busy());
    EXPECT_TRUE(page.closeWarning().empty());
    EXPECT_TRUE(page.upgradeEnabled());
    EXPECT_EQ(page.progressPosition(), 700);
}

// After a successful upgrade the device line shows the version the new firmware reports, on
// either link; the page is idle again and its answer is the page's, not the upgrader's.
TEST_F(FirmwarePageTest, ASuccessfulUpgradeReadsTheVersionAgain) {
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "serial");
        PageRig r{PageId::Firmware};
        r.state.comOpen = true;
        r.state.comPortNumber = 3;
        FakeFiles f;
        FirmwarePage p{r.services(), r.serial, *r.timers, f};
        // The two runs differ just in how the link is bound; the steps and the expected texts
        // after that are shared.
        if (tcp) {
            r.state.mode = LinkMode::Tcp;
            r.state.linkUp = true;
            p.link().connectTcp(&p);
            r.tcp.completeConnect();
        } else {
            p.link().bindSerial();
        }
        std::unique_ptr<VirtualMatrix> matrix = tcp ? std::make_unique<VirtualMatrix>(r.clock, r.tcp)
                                                    : std::make_unique<VirtualMatrix>(r.clock, r.serial);
        p.takeOver();
        r.clock.advance(10);
        ASSERT_EQ(p.deviceLine(), "Device: HDMI MATRIX 8x8          Version: 1.2");
        f.contents["/fw/new.fw"] = firmwareFile(markedPart(2, partData(700)), kScrambleKey);
        f.openAnswer = "/fw/new.fw";
        p.openFileClicked();
        p.upgradeClicked();
        ASSERT_TRUE(p.busy());
        // Raised after the upgrade has started, so 1.3 can reach the device line just by reading
        // the version again afterwards.
        matrix->device.state().versionMinor = 3;
        // Stops at the first millisecond in which the page is idle. The ten that follow leave time
        // for the device questions to be answered.
        for (int i = 0; i < 20'000 && p.busy(); ++i) r.clock.advance(1);
        ASSERT_TRUE(p.messages().ends_with("Firmware upgrade Successfully\r\n"));
        r.clock.advance(10);
        EXPECT_EQ(p.deviceLine(), "Device: HDMI MATRIX 8x8          Version: 1.3");
        EXPECT_FALSE(p.busy());
        EXPECT_EQ(r.mainWindow.notifications.back(), std::pair(static_cast<int>(Notification::PageBusy), 0));
        ASSERT_FALSE(r.mainWindow.outcomes.empty());
        EXPECT_EQ(r.mainWindow.outcomes.back().kind, OutcomeKind::Done);
        EXPECT_FALSE(r.popups.busy.shown());
    }
}

// An upgrade started after the switch and before the take-over step: the step sends nothing beside
// it, and over TCP a standby report still ends it.
TEST_F(FirmwarePageTest, TheTakeOverDuringAnUpgradeLeavesItAlone) {
    for (const LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "tcp" : "serial");
        LinkRig r{mode, true, PageId::Firmware};
        FakeFiles f;
        FirmwarePage p{r.services(), r.serial, *r.timers, f};
        r.bindTcp(p);
        f.contents["/fw/new.fw"] = firmwareFile(markedPart(1, partData(700)));
        f.openAnswer = "/fw/new.fw";
        // The click on the label starts the switch, and the take-over comes later as a step of its
        // own. The upgrade is started in the gap between the two.
        p.onPageLabelClicked(PageId::Firmware);
        p.openFileClicked();
        p.upgradeClicked();
        // What has gone out on the link under test, so that the same checks serve both modes.
        const auto wire = [&] { return mode == LinkMode::Tcp ? r.tcp.sentHex() : r.serial.writtenHex(); };
        const auto announced = wire();
        // The single frame is the announcement of the upgrade; a device question from the
        // take-over would be a second one.
        ASSERT_EQ(announced.size(), 1u);
        const int opens = r.serial.openCalls;
        p.takeOver();
        EXPECT_EQ(wire(), announced);
        // The port must not be opened again either, since a serial upgrade is already using it.
        EXPECT_EQ(r.serial.openCalls, opens);
        const CommandFrame standby = frame({0x88, 0x88});
        if (mode == LinkMode::Tcp)
            r.tcp.receive(standby);
        else
            r.serial.receive(standby);
        // Over TCP a standby report is otherwise ignored until the device query was sent. No query
        // went out here, so the skipped one must not shut the report out while an upgrade runs.
        EXPECT_EQ(r.popups.notice.text(), notice::kStandby);
        EXPECT_FALSE(p.busy());
    }
}

TEST_F(FirmwarePageTest, StandbyEndsTheUpgradeWithALine) {
    VirtualMatrix matrix(rig.clock, rig.serial);
    matrix.device.faults().firmware.standbyAt = 1;
    load(markedPart(1, partData(1000)));
    page.upgradeClicked();
    rig.clock.advance(5000);
    EXPECT_EQ(rig.popups.notice.text(), notice::kStandby);
    EXPECT_TRUE(page.messages().ends_with("Matrix is in standby mode: upgrade stopped\r\n"));
    EXPECT_FALSE(page.busy());
    EXPECT_TRUE(page.upgradeEnabled());
    EXPECT_EQ(lastNotification(), std::pair(static_cast<int>(Notification::PageBusy), 0));
    // No timer of the upgrade may be left over to fire into an idle page. The timer of the notice
    // is left out because the notice has just been raised.
    for (int id = 1; id <= 79; ++id)
        if (id != kNoticeTimer) {
            EXPECT_FALSE(rig.timers->isRunning(id)) << id;
        }
}

TEST_F(FirmwarePageTest, OverTcpTheRebootWaitReconnectsAndGoesOn) {
    useTcp();
    VirtualMatrix matrix(rig.clock, rig.tcp);
    // The matrix drops the link when it reboots, so the page has to reconnect by itself in the
    // middle of the upgrade.
    matrix.device.faults().firmware.closeAtReboot = true;
    const Bytes plain = concat({markedPart(2, partData(600)), markedPart(3, partData(300, 3))});
    load(plain);
    page.upgradeClicked();
    // The checks below count attempts from here: one when the link closes, a second after the
    // refusal, and a third for the reboot after part 3.
    const std::size_t connects = rig.tcp.connects.size();
    // Both halves are needed: the wait for the reboot has begun, and the link is really down.
    ASSERT_TRUE(advanceUntil([&] { return page.upgrader().rebooting() && !rig.tcp.connected; }));
    EXPECT_EQ(rig.tcp.connects.size(), connects + 1) << "reconnected when the matrix closed the link";
    EXPECT_TRUE(page.busy());

    // Refused twice: the query waits for a connection, which each 3 s tick asks for again.
    rig.tcp.completeConnect(1);
    rig.clock.advance(3000);
    EXPECT_EQ(rig.tcp.connects.size(), connects + 2);
    rig.tcp.completeConnect(0);
    // Part 3 follows, and its reboot closes the link again.
    ASSERT_TRUE(advanceUntil([&] { return rig.tcp.connects.size() == connects + 3; }));
    rig.tcp.completeConnect(0);
    rig.clock.advance(100);
    EXPECT_TRUE(page.messages().ends_with("Firmware upgrade Successfully\r\n")) << page.messages();
    // Both parts reached the matrix in file order, although the link was lost after each of them.
    EXPECT_EQ(matrix.device.firmware().written(), (std::vector<int>{2, 3}));
}

TEST_F(FirmwarePageTest, OverTcpAMatrixThatNeverComesBackFailsAt24Seconds) {
    useTcp();
    VirtualMatrix matrix(rig.clock, rig.tcp);
    matrix.device.faults().firmware.closeAtReboot = true;
    load(markedPart(2, partData(300)));
    page.upgradeClicked();
    ASSERT_TRUE(advanceUntil([&] { return page.upgrader().rebooting() && !rig.tcp.connected; }));
    // Eight ticks of 3 s make the 24 s. Each attempt is refused, so the query finds no connection
    // to go out on.
    for (int tick = 0; tick < 8; ++tick) {
        rig.tcp.completeConnect(1);
        rig.clock.advance(3000);
    }
    EXPECT_EQ(rig.popups.notice.text(), notice::kTimeOut);
    // The notice comes first and the failure line later; 1.5 s on, the line is there and the page
    // is free again.
    rig.clock.advance(1500);
    EXPECT_TRUE(page.messages().ends_with("Write to Part_2.1.0.0 failed\r\n"));
    EXPECT_FALSE(page.busy());
}

TEST_F(FirmwarePageTest, TheLinkLostMidTransferEndsTheUpgradeAtOnce) {
    {
        SCOPED_TRACE("TCP");
        useTcp();
        load(markedPart(2, partData(300)));
        page.upgradeClicked();
        // The clock is not moved after this, so the upgrade has to end in the same step in which
        // the link reports its loss, not at a later timeout.
        rig.tcp.peerCloses();
        EXPECT_FALSE(page.busy());
        EXPECT_EQ(rig.popups.notice.text(), "The matrix closed the connection.");
        EXPECT_TRUE(page.messages().ends_with("The matrix closed the TCP link: upgrade stopped\r\n"));
    }
    {
        SCOPED_TRACE("serial");
        // A second rig is needed because the page of the fixture is on TCP by now.
        LinkRig r{LinkMode::Serial, true, PageId::Firmware};
        FakeFiles f;
        FirmwarePage p{r.services(), r.serial, *r.timers, f};
        f.contents["/a.fw"] = firmwareFile(markedPart(2, partData(300)));
        f.openAnswer = "/a.fw";
        p.openFileClicked();
        p.upgradeClicked();
        ASSERT_TRUE(p.busy());
        p.releaseSerial();  // the main window's answer to a failed port
        EXPECT_FALSE(p.busy());
        EXPECT_TRUE(p.messages().ends_with("The COM link was lost: upgrade stopped\r\n"));
    }
}

TEST_F(FirmwarePageTest, MergedFileIsWrittenThroughTheFilesAndUpgradesAsItsParts) {
    // The images lie in different folders, and the merged file goes into the folder of the IR
    // image, which is the later slot.
    files.contents["/fw/slave.bin"] = partData(500, 4);
    files.contents["/ir/ir.bin"] = partData(200, 5);
    files.openAnswer = "/fw/slave.bin";
    page.openImageClicked(FirmwareMerger::kSlave1);
    files.openAnswer = "/ir/ir.bin";
    page.openImageClicked(FirmwareMerger::kIr2);
    EXPECT_EQ(files.filters,
              (std::vector<std::string>{FirmwarePage::kImageFilter, FirmwarePage::kImageFilter}));
    page.mergeClicked();
    const std::string out = "/ir/Kavren88_ms0.0_ir0.0.fw";
    ASSERT_EQ(files.contents.count(out), 1u);
    EXPECT_TRUE(page.messages().ends_with("Firmware merged complete,save to file:" + out + "\r\n"));
    // A slot that went into the merge shows version 0, while the box of a slot that was not chosen
    // stays empty.
    EXPECT_EQ(page.versionBox(FirmwareMerger::kSlave1, 1), "0");
    EXPECT_EQ(page.versionBox(FirmwareMerger::kMain, 0), "");

    page.clearClicked();
    files.openAnswer = out;
    page.openFileClicked();
    // Opened on the same page, the merged file is unscrambled again into the slave image as part 2
    // and the IR image as part 3.
    EXPECT_EQ(toHex(page.upgrader().image().bytes()),
              toHex(concat({markedPart(2, partData(500, 4)), markedPart(3, partData(200, 5))})));

    // The slots are still filled, so this merge gets as far as writing, and the failed write has
    // to show in the message box.
    files.writable = false;
    page.mergeClicked();
    EXPECT_TRUE(rig.popups.messageBox.shown());
}

}  // namespace
}  // namespace tessaroute::testing
