/*
 * Tests the firmware page, its merge window and the question asked when the program is closed
 * during an upgrade. Files are put in a fake file store and opened by a click; the page reads them
 * with the key in the edit and reports in the messages box. Upgrades run on a virtual clock, so
 * nothing proceeds until a test advances it. In the page tests a simulated matrix answers on the
 * port; in the closing tests none is attached, which keeps the upgrade waiting and the page busy
 * for as long as the question is open.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "firmware/FirmwareMergeWindow.h"
#include "firmware/FirmwarePageWidget.h"
#include "shell/MainWindow.h"
#include "shell/ProgramPageWidgets.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "support/FirmwareFiles.h"
#include "support/VirtualMatrix.h"
#include "support/TextColour.h"

namespace tessaroute {
namespace {

using namespace testing;

// The program's pages on fakes, in serial mode on an open COM3.
struct SerialAppRig : AppRig {
    // Base constructors run first, so the skin's resources and the link state are ready before a
    // fixture builds its widgets.
    SerialAppRig() {
        skin::initResources();
        setLink(state, LinkMode::Serial, true);
    }
};

// The page widget, the simulated matrix's model behind the page's port.
struct FirmwareWidgetTest : ::testing::Test, SerialAppRig {
    FirmwareWidgetTest() {
        state.activePage = PageId::Firmware;
        widget = std::make_unique<FirmwarePageWidget>(pages.get<FirmwarePage>(PageId::Firmware));
        // The simulated matrix is attached to the port the rig made last and runs on the tests'
        // own clock. It therefore answers during clock.advance and not before.
        matrix = std::make_unique<VirtualMatrix>(clock, *serialPorts.last());
        widget->show();
    }
    // Scrambles the plain data, stores it and answers the file dialog with its path. The click
    // reads the file at once, so its report can be checked right after.
    void choose(const std::string& path, const Bytes& plain) {
        files.contents[path] = firmwareFile(plain);
        files.openAnswer = path;
        QTest::mouseClick(widget->openButton(), Qt::LeftButton);
    }
    QString messages() const { return widget->messagesBox()->toPlainText(); }

    std::unique_ptr<FirmwarePageWidget> widget;
    std::unique_ptr<VirtualMatrix> matrix;
};

TEST_F(FirmwareWidgetTest, EveryControlHasAnAccessibleNameAndTheBarItsValue) {
    QWidget* controls[] = {widget->pathEdit(),    widget->openButton(),    widget->keyEdit(),
                           widget->progressBar(), widget->upgradeButton(), widget->messagesBox(),
                           widget->clearButton(), widget->mergeButton(),   widget->deviceLine()};
    for (QWidget* w : controls) {
        // Qt keeps and owns these interfaces; they must not be deleted here.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << w->metaObject()->className();
    }
    choose("/fw/a.fw", markedPart(2, partData(2000)));
    QTest::mouseClick(widget->upgradeButton(), Qt::LeftButton);
    // Long enough for some blocks to be answered, so the bar has a value to report. It counts data
    // bytes, hence the maximum of 2000 for a part of 2000.
    clock.advance(1000);
    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(widget->progressBar())->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_GT(value->currentValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 2000);
}

TEST_F(FirmwareWidgetTest, AnUpgradeAsTheOperatorSeesIt) {
    choose("/fw/a.fw", markedPart(1, partData(3000)));
    EXPECT_EQ(widget->pathEdit()->text(), QStringLiteral("/fw/a.fw"));
    EXPECT_TRUE(messages().startsWith(QStringLiteral("A5 5A Part_1.1.0.0: 3000 data bytes, 12 blocks\n")));

    QTest::mouseClick(widget->upgradeButton(), Qt::LeftButton);
    // The controls are locked by the click itself, before the clock has moved, so a second start
    // or another file cannot get in.
    EXPECT_FALSE(widget->upgradeButton()->isEnabled());
    EXPECT_FALSE(widget->openButton()->isEnabled());
    EXPECT_FALSE(widget->keyEdit()->isEnabled());
    EXPECT_EQ(widget->progressBar()->maximum(), 3000);
    // Stops part way: the value must lie strictly between 0 and 3000, which a bar that jumps from
    // empty to full would fail. The next advance is far longer and lets the upgrade finish.
    clock.advance(700);
    const int midway = widget->progressBar()->value();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 3000);
    clock.advance(20'000);
    EXPECT_EQ(widget->progressBar()->value(), 3000);
    EXPECT_TRUE(widget->upgradeButton()->isEnabled());
    EXPECT_TRUE(
        messages().endsWith(QStringLiteral("System reboot ok\nPart_1.1.0.0 upgrading complete\n"
                                           "Firmware upgrade Successfully\n")));
}

// The device line read before a loss stays, faded and said to be stale, until it is read again.
TEST_F(FirmwareWidgetTest, TheDeviceLineReadBeforeALossIsShownFaded) {
    FirmwarePage& page = pages.get<FirmwarePage>(PageId::Firmware);
    page.takeOver();
    clock.advance(1000);
    // Stops here if nothing was read, since an empty line would pass the comparisons below without
    // proving anything.
    ASSERT_FALSE(page.deviceLine().empty());
    QLabel* line = widget->deviceLine();
    const QString read = line->text();
    const QColor current = textColour(line);
    EXPECT_EQ(line->accessibleDescription(), "");

    page.linkLost(LinkLoss::Serial);
    EXPECT_EQ(line->text(), read);
    EXPECT_NE(textColour(line), current);
    EXPECT_EQ(line->accessibleDescription(), "stale: read before the link was lost");

    // Reading the device again, not just time passing, is what takes the fading away.
    page.takeOver();
    clock.advance(1000);
    EXPECT_EQ(textColour(line), current);
    EXPECT_EQ(line->accessibleDescription(), "");
}

TEST_F(FirmwareWidgetTest, MessagesGoInAtTheCaretAndClearEmptiesThem) {
    choose("/fw/a.fw", markedPart(2, partData(300)));
    QTextCursor start = widget->messagesBox()->textCursor();
    start.movePosition(QTextCursor::Start);
    // textCursor() returns a copy, so moving it has no effect until it is set back.
    widget->messagesBox()->setTextCursor(start);  // the operator clicked at the top
    choose("/fw/b.fw", markedPart(1, partData(100)));
    EXPECT_TRUE(messages().startsWith(QStringLiteral("A5 5A Part_1.1.0.0: 100 data bytes")));
    // The second report went in above the first, which now follows a line break instead of opening
    // the text.
    EXPECT_TRUE(messages().contains(QStringLiteral("\nA4 5B Part_2.1.0.0: 300 data bytes")));
    QTest::mouseClick(widget->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(messages().isEmpty());
    // Clear has to empty the page's own record too, not just the box.
    EXPECT_TRUE(widget->logic().messages().empty());
}

TEST_F(FirmwareWidgetTest, TheKeyEditReadsTheFileAgain) {
    const std::string path = "/fw/other.fw";
    // Scrambled with 0x33 while the edit still holds C7, so the first reading uses the wrong key.
    // Typing 33 makes the page read the same file again without another click on Open.
    files.contents[path] = firmwareFile(markedPart(2, partData(300)), 0x33);
    files.openAnswer = path;
    QTest::mouseClick(widget->openButton(), Qt::LeftButton);
    EXPECT_EQ(widget->keyEdit()->text(), QStringLiteral("C7"));
    widget->keyEdit()->selectAll();
    QTest::keyClicks(widget->keyEdit(), QStringLiteral("33"));
    EXPECT_EQ(widget->logic().scrambleKey(), 0x33);
    EXPECT_TRUE(messages().contains(QStringLiteral("A4 5B Part_2.1.0.0: 300 data bytes")));
}

TEST_F(FirmwareWidgetTest, MergeFwOpensItsOwnModelessWindow) {
    // The merge window is created at the first click, so the pointer is null until then.
    EXPECT_EQ(widget->mergeWindow(), nullptr);
    QTest::mouseClick(widget->mergeButton(), Qt::LeftButton);
    FirmwareMergeWindow* merge = widget->mergeWindow();
    ASSERT_NE(merge, nullptr);
    EXPECT_TRUE(merge->isWindow());
    EXPECT_TRUE(merge->isVisible());
    EXPECT_EQ(merge->windowModality(), Qt::NonModal);
    EXPECT_FALSE(merge->versionBox(FirmwareMerger::kPanel3, 0)->isEnabled());

    files.contents["/fw/main.bin"] = partData(400);
    files.openAnswer = "/fw/main.bin";
    QTest::mouseClick(merge->openButton(FirmwareMerger::kMain), Qt::LeftButton);
    EXPECT_EQ(merge->pathBox(FirmwareMerger::kMain)->text(), QStringLiteral("/fw/main.bin"));
    // Merging works with just the main file chosen. The result is written beside it in /fw, its
    // version box is filled with 0, and the outcome is reported in the page's messages, not in the
    // merge window.
    QTest::mouseClick(merge->mergeButton(), Qt::LeftButton);
    EXPECT_EQ(merge->versionBox(FirmwareMerger::kMain, 0)->text(), QStringLiteral("0"));
    EXPECT_EQ(files.contents.count("/fw/Kavren88_mm0.0.fw"), 1u);
    EXPECT_TRUE(
        messages().endsWith(QStringLiteral("Firmware merged complete,save to file:/fw/Kavren88_mm0.0.fw\n")));
}

// A key refused stays said under the key and beside "Merge", whole, until the key is typed again.
TEST_F(FirmwareWidgetTest, AnInvalidKeyIsSaidBesideItUntilTypedAgain) {
    QTest::mouseClick(widget->mergeButton(), Qt::LeftButton);
    FirmwareMergeWindow* merge = widget->mergeWindow();
    ASSERT_NE(merge, nullptr);
    widget->keyEdit()->selectAll();
    // G is not a hexadecimal digit. The edit takes it, and the refusal comes when the key is used.
    QTest::keyClicks(widget->keyEdit(), QStringLiteral("G"));
    QTest::mouseClick(merge->mergeButton(), Qt::LeftButton);
    EXPECT_FALSE(popups.notice.shown());
    for (QLabel* line : {widget->keyRefusalLine(), merge->refusalLine()}) {
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(line->text().startsWith(QString::fromLatin1(FirmwarePage::kInvalidKey)));
        // The text must fit its label, and the label must lie inside its parent; either check
        // alone could pass with the words cut off.
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
        EXPECT_TRUE(line->parentWidget()->rect().contains(line->geometry()));
    }
    EXPECT_EQ(widget->keyEdit()->accessibleDescription(), QString::fromLatin1(FirmwarePage::kInvalidKey));
    // A minute passes to show that the refusal does not time out. Typing a valid key clears it in
    // both windows.
    clock.advance(60'000);
    EXPECT_TRUE(widget->keyRefusalLine()->isVisible());
    widget->keyEdit()->selectAll();
    QTest::keyClicks(widget->keyEdit(), QStringLiteral("C7"));
    EXPECT_FALSE(widget->keyRefusalLine()->isVisible());
    EXPECT_FALSE(merge->refusalLine()->isVisible());
}

// Closing the program mid-upgrade asks first, without a nested event loop.
struct CloseDuringUpgradeTest : ::testing::Test, SerialAppRig {
    // Builds the whole main window, because closing passes through it. There is no simulated
    // matrix here, so the announce that starts an upgrade stays unanswered.
    CloseDuringUpgradeTest() {
        window = std::make_unique<MainWindow>(ctx, logic, pages, programPageWidgets());
        window->show();
    }
    std::unique_ptr<MainWindow> window;
};

// The answer buttons of the open close question.
QAbstractButton* answerButton(QMessageBox* question, const char* text) {
    // Matches the exact text on the button and gives null if there is none, so callers check
    // before they click.
    for (QAbstractButton* b : question->buttons())
        if (b->text() == QString::fromLatin1(text)) return b;
    return nullptr;
}

TEST_F(CloseDuringUpgradeTest, CloseEndsTheProgramAtOnce) {
    logic.onPageLabelClicked(PageId::Firmware);
    clock.advance(150);
    FirmwarePage& page = pages.get<FirmwarePage>(PageId::Firmware);
    files.contents["/fw/a.fw"] = firmwareFile(markedPart(2, partData(300)));
    files.openAnswer = "/fw/a.fw";
    page.openFileClicked();
    page.upgradeClicked();
    // Without a running upgrade the close would ask nothing, and the rest of the test would have
    // no question to answer.
    ASSERT_TRUE(page.busy());

    // close() returns while the question is still open, which is why the test can go on to find it
    // and click.
    window->close();
    QMessageBox* question = window->closeQuestion();
    ASSERT_NE(question, nullptr);
    QAbstractButton* close = answerButton(question, "Close");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(window->isVisible()) << "the window went with the answer";
    EXPECT_TRUE(logic.closeQuestion().empty());
    EXPECT_EQ(window->closeQuestion(), nullptr);
}

// The upgrade the question warned of ends (a standby report) while it is open: the question goes,
// and the program stays.
TEST_F(CloseDuringUpgradeTest, TheQuestionGoesWhenTheUpgradeEnds) {
    logic.onPageLabelClicked(PageId::Firmware);
    clock.advance(150);
    FirmwarePage& page = pages.get<FirmwarePage>(PageId::Firmware);
    files.contents["/fw/a.fw"] = firmwareFile(markedPart(2, partData(300)));
    files.openAnswer = "/fw/a.fw";
    page.openFileClicked();
    page.upgradeClicked();
    ASSERT_TRUE(page.busy());
    window->close();
    // A guarded pointer, because the question may be deleted when the upgrade ends. The check
    // below accepts it either gone or hidden.
    QPointer<QMessageBox> question = window->closeQuestion();
    ASSERT_TRUE(question && question->isVisible());

    const CommandFrame standby = CommandFrame::build({0x88, 0x88});
    // The frame goes in byte by byte, as a serial port delivers it, with 3 for the open COM3.
    for (std::uint8_t b : standby.view()) page.onSerialByte(b, 3);
    ASSERT_FALSE(page.busy());
    EXPECT_TRUE(!question || !question->isVisible());
    EXPECT_TRUE(logic.closeQuestion().empty());
    EXPECT_TRUE(window->isVisible());
    // Nothing runs now: the next close asks nothing.
    EXPECT_TRUE(logic.closeWarning().empty());
}

TEST_F(CloseDuringUpgradeTest, CancelKeepsTheProgramAndTheUpgradeRunning) {
    logic.onPageLabelClicked(PageId::Firmware);
    clock.advance(150);
    FirmwarePage& page = pages.get<FirmwarePage>(PageId::Firmware);
    files.contents["/fw/a.fw"] = firmwareFile(markedPart(2, partData(300)));
    files.openAnswer = "/fw/a.fw";
    page.openFileClicked();
    page.upgradeClicked();
    ASSERT_TRUE(page.busy());

    window->close();
    // The close event was refused for now: the window stays until the question is answered.
    EXPECT_TRUE(window->isVisible());
    QMessageBox* question = window->closeQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->text(), QString::fromLatin1(FirmwarePage::kCloseWarning));
    ASSERT_EQ(question->buttons().size(), 2);
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* b : question->buttons())
        if (b->text() == QStringLiteral("Cancel")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    clock.advance(3000);  // the upgrade goes on meanwhile: the announce is resent
    // Three seconds on, the upgrade is still at its first phase and has not given up, so the busy
    // check after Cancel tests the answer and not a timeout.
    EXPECT_EQ(page.upgrader().phase(), FirmwareUpgrader::Phase::Announced);
    cancel->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(logic.closeQuestion().empty());
    EXPECT_TRUE(page.busy());
}

}  // namespace
}  // namespace tessaroute
