/*
 * Takes the backup window through one full round: write a backup, change a route on the simulated
 * matrix, compare, apply, and compare again. Each button starts a run in the panel and engine, and
 * settle() then drives that run by hand to its end before the labels are read.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "backup/BackupDialog.h"
#include "backup/BackupEngine.h"
#include "backup/BackupPanel.h"
#include "backup/KeptPresets.h"
#include "support/Fakes.h"
#include "support/ProgramRig.h"

namespace tessaroute {
namespace {

using namespace backup;

// The window over its logic, on the program's pages with a simulated matrix behind the socket.
struct BackupDialogTest : ::testing::Test, testing::ProgramRig {
    BackupDialogTest() : ProgramRig(LinkMode::Tcp) {}

    // Connects the socket, steps the engine and moves the fake clock until the panel is idle. The
    // 2000 rounds are a bound: a stuck run returns still busy, and the expectations after it fail
    // instead of the test hanging.
    void settle() {
        for (int i = 0; i < 2000 && panel.busy(); ++i) {
            AppRig::tcp.completeConnect();
            engine.advance();
            clock.advance(10);
        }
    }

    std::string path = "/rooms/room.json";
    MatrixNames kept;
    EdidDownloads downloads{settings, [] { return std::string("names/ip-127.0.0.1"); }};
    // Built in declaration order, since the engine is handed downloads, the panel the engine and
    // the dialog the panel. Names and presets that a restore would store are dropped here, so kept
    // stays as it was.
    BackupEngine engine{BackupEngine::Host{
        .logic = logic,
        .pages = pages,
        .downloads = downloads,
        .names = [this] { return kept; },
        .storeNames = [](const MatrixNames&) -> std::optional<std::string> { return std::nullopt; },
        .presets = [] { return keptPresets(nullptr); },
        .storePresets = [](const std::array<Preset, kPorts>&) {},
        .wake = {}}};
    BackupPanel panel{engine, files};
    BackupDialog dialog{panel, nullptr};
};

TEST_F(BackupDialogTest, ShowsTheStepsTheProgressAndTheFinalComparison) {
    EXPECT_FALSE(dialog.isVisible());
    panel.open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.applyButton()->isEnabled());

    files.saveAnswer = path;
    dialog.backupButton()->click();
    EXPECT_FALSE(dialog.restoreButton()->isEnabled()) << "one run at a time";
    settle();
    EXPECT_EQ(dialog.resultLabel()->text().toStdString(), "Written to " + path);
    EXPECT_EQ(dialog.progressBar()->value(), dialog.progressBar()->maximum());
    // Index 2 is output C; the file holds input 3 for it, so this makes exactly one difference.
    device(PageId::General).state().routes[2] = 6;
    files.openAnswer = path;
    // Restore only compares; the route changes back once Apply is pressed.
    dialog.restoreButton()->click();
    settle();
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("1 difference: Apply restores them"));
    EXPECT_TRUE(dialog.linesView()->toPlainText().contains(
        QStringLiteral("output C: input 6 here, input 3 in the file")));
    ASSERT_TRUE(dialog.applyButton()->isEnabled());
    dialog.applyButton()->click();
    settle();
    EXPECT_EQ(dialog.resultLabel()->text(), QStringLiteral("matches"));
    EXPECT_TRUE(dialog.linesView()->toPlainText().contains(QStringLiteral("output C: input 3: done")));
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    EXPECT_EQ(device(PageId::General).state().routes[2], 3);
}

}  // namespace
}  // namespace tessaroute
