#include <gtest/gtest.h>

#include "e2e/E2eRig.h"
#include "firmware/FirmwarePage.h"
#include "support/FirmwareFiles.h"

namespace tessaroute::testing {
namespace {

using namespace firmware;

// The 256-byte blocks a part goes as, padding included, as the matrix keeps them.
Bytes blocksOf(const PartPlan& plan, const FirmwareImage& image) {
    Bytes out;
    for (std::size_t k = 0; k < plan.blocks(); ++k) {
        const auto block = image.block(plan.dataStart, k);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The "FW Upgrade" page against the simulated matrix, reached through the main window after the
// link was opened on "General". The page's timers run on the virtual clock, moved on in small steps
// while the real link carries the frames.
class FirmwareE2e : public ::testing::TestWithParam<LinkMode> {
  protected:
    void SetUp() override {
        rig.device.firmware().timing() = sim::FirmwareTiming::atOnce();
        rig.device.firmware().timing().lastBlockQuietMs = 20;
        rig.connectOver(GetParam());
        if (HasFatalFailure()) return;
        rig.logic.onPageLabelClicked(PageId::Firmware);
        if (rig.state.tcp()) {
            ASSERT_TRUE(waitFor([&] { return rig.state.socketConnected; }));
        }
        rig.clock.advance(MainWindowLogic::kTakeOverDelayMs);
        ASSERT_TRUE(waitFor([&] { return !page().deviceLine().empty(); }));
        EXPECT_EQ(page().deviceLine(), "Device: HDMI MATRIX 8x8          Version: 1.2");
    }
    FirmwarePage& page() { return rig.pages.get<FirmwarePage>(PageId::Firmware); }

    void load(const Bytes& plain) {
        rig.files.contents["/fw/e2e.fw"] = firmwareFile(plain);
        rig.files.openAnswer = "/fw/e2e.fw";
        page().openFileClicked();
        ASSERT_EQ(page().upgrader().image().length(), plain.size());
    }
    // Lets the link carry what is due, then moves the page's clock on by `stepMs`, until `done`.
    bool drive(const std::function<bool()>& done, int stepMs = 10, int steps = 6000) {
        for (int i = 0; i < steps && !done(); ++i) {
            waitFor(done, 2);
            if (!done()) rig.clock.advance(stepMs);
        }
        return done();
    }
    bool upgradeEnded() { return !page().busy(); }

    // The matrix received every part of the file as it stands.
    void expectReceived(const Bytes& plain) {
        const FirmwareImage image(plain);
        const auto check = checkFirmware(image);
        ASSERT_EQ(check.verdict, Verdict::Ready);
        for (const PartPlan& plan : check.parts) {
            SCOPED_TRACE(plan.part);
            EXPECT_EQ(toHex(rig.device.firmware().received(plan.part)), toHex(blocksOf(plan, image)));
        }
    }

    E2eRig rig;
};

TEST_P(FirmwareE2e, AFullUpgradeLeavesTheFilesPartsInTheMatrix) {
    // Over TCP the matrix closes the link while it reboots, and the page connects again.
    rig.device.faults().firmware.closeAtReboot = rig.state.tcp();
    const Bytes plain = concat({markedPart(2, partData(1500)), markedPart(3, partData(700, 3))});
    load(plain);
    page().upgradeClicked();
    ASSERT_TRUE(page().busy());
    ASSERT_TRUE(drive([&] { return upgradeEnded(); })) << page().messages();
    EXPECT_TRUE(page().messages().ends_with("System reboot ok\r\nFirmware upgrade Successfully\r\n"))
        << page().messages();
    expectReceived(plain);
    EXPECT_EQ(rig.device.firmware().written(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(rig.logic.pageButtonsEnabled());
}

TEST_P(FirmwareE2e, ALostAcknowledgementIsRecoveredByTheResend) {
    rig.device.faults().firmware.loseAck = 2;
    const Bytes plain = markedPart(1, partData(1500));
    load(plain);
    page().upgradeClicked();
    ASSERT_TRUE(drive([&] { return upgradeEnded(); })) << page().messages();
    EXPECT_TRUE(page().messages().ends_with("Firmware upgrade Successfully\r\n")) << page().messages();
    expectReceived(plain);
    // Block 2's acknowledgement was lost: its header went again with the resend.
    EXPECT_EQ(rig.simReceivedCount(hexOf(blockHeader(0x01, 2, false))), 2);
}

TEST_P(FirmwareE2e, AMatrixThatNeverComesBackFailsAt24Seconds) {
    rig.device.faults().firmware.neverReturn = true;
    load(markedPart(1, partData(600)));
    page().upgradeClicked();
    ASSERT_TRUE(drive([&] { return page().upgrader().rebooting(); }));
    const std::int64_t from = rig.clock.now();
    ASSERT_TRUE(drive([&] { return rig.popups.notice.text() == notice::kTimeOut; }, 100, 400));
    EXPECT_GE(rig.clock.now() - from, 24'000 - 100);
    EXPECT_LE(rig.clock.now() - from, 24'000 + 100);
    ASSERT_TRUE(drive([&] { return upgradeEnded(); }, 100, 100));
    EXPECT_TRUE(
        page().messages().ends_with("System rebooting,Please wait...\r\nWrite to Part_1.1.0.0 failed\r\n"))
        << page().messages();
    EXPECT_EQ(rig.simReceivedCount(hexOf(upgradeFrame(UpgradeCommand::DeviceQuery))), 1 + 1 + 8)
        << "the connect's device read, the take-over's query and eight in the reboot wait";
    EXPECT_TRUE(page().upgradeEnabled());
}

// Standby reported right after a block header, before its data frame: the matrix still takes the
// next 257 bytes as that data. The page sends the data frame, so the next "Upgrade" is understood.
TEST_P(FirmwareE2e, StandbyBetweenAHeaderAndItsDataKeepsTheMatrixFramingAligned) {
    rig.device.faults().firmware.standbyAfterHeader = 1;
    const Bytes plain = markedPart(2, partData(900));
    load(plain);
    page().upgradeClicked();
    ASSERT_TRUE(drive([&] { return upgradeEnded(); })) << page().messages();
    EXPECT_TRUE(page().messages().ends_with("Matrix is in standby mode: upgrade stopped\r\n"))
        << page().messages();
    rig.waitForSimToCatchUp();
    EXPECT_FALSE(rig.device.firmware().expectsData());
    rig.clock.advance(notice::kStandbyNoticeMs);

    page().upgradeClicked();
    ASSERT_TRUE(drive([&] { return upgradeEnded(); })) << page().messages();
    EXPECT_TRUE(page().messages().ends_with("Firmware upgrade Successfully\r\n")) << page().messages();
    expectReceived(plain);
}

INSTANTIATE_TEST_SUITE_P(Links, FirmwareE2e, ::testing::Values(LinkMode::Serial, LinkMode::Tcp),
                         [](const auto& info) { return info.param == LinkMode::Serial ? "Serial" : "Tcp"; });

}  // namespace
}  // namespace tessaroute::testing
