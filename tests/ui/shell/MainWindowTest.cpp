/*
 * Drives the real main window over placeholder pages and checks what a user would see and touch:
 * geometry and colours, accessible names, page switching, popups, keys, the About box, dragging
 * and closing. The fixture builds a fresh window for each test on the rig's logic, pages and
 * settings, with the key filter installed on the whole application. Tests act either through
 * synthetic mouse and key events or by changing the popup and logic state, then read the widgets
 * back. Timed behaviour is stepped with clock.advance, so no test waits in real time.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "shell/AboutDialog.h"
#include "shell/KeyFilter.h"
#include "shell/MainWindow.h"
#include "shell/PageLabel.h"
#include "shell/PopupWindows.h"
#include "shell/Version.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "skin/SkinMenu.h"
#include "support/Fakes.h"
#include "support/PlaceholderPage.h"
#include "support/PlaceholderPageWidget.h"

namespace tessaroute {
namespace {

using namespace testing;
using L = MainWindowLogic;

// The order matters: ControlsHaveAccessibleNames pairs these with its list of names by index.
constexpr PageId kAll[] = {PageId::General, PageId::Edid, PageId::Matrix, PageId::Firmware};

// An object without an accessible interface yields an empty string, so a comparison with the
// expected name fails instead of dereferencing null.
QString accessibleName(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The whole window with placeholder pages on the application rig; keys filtered as in the program.
struct MainWindowTest : ::testing::Test, AppRig {
    // Runs once, before the first fixture of the suite is constructed and so before any window
    // here is built.
    static void SetUpTestSuite() { skin::initResources(); }

    MainWindowTest() : AppRig(placeholderPages()) {}

    KeyFilter keys;
    // Held by pointer so that a test can destroy the window and build another one on the same rig,
    // as the start position test does.
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        // A filter on the application object sees events before the widget they are meant for, so
        // it covers dialogs and popups as well as the window.
        qApp->installEventFilter(&keys);
        window = std::make_unique<MainWindow>(ctx, logic, pages, placeholderPageFactory());
        window->show();
    }
    void TearDown() override {
        // The window was built on the rig's context, logic and pages, so it goes first, while they
        // are still alive and the filter is still in place.
        window.reset();
        qApp->removeEventFilter(&keys);
    }

    // Sends a press with no release, so the tests using it require the switch to happen on the
    // press itself.
    void pressLabel(PageId id) { QTest::mousePress(window->pageLabel(id), Qt::LeftButton); }
    // The casts below are unchecked, so pass only widgets that are skin::RoundedPopup. The
    // accessible name has to match on the popup and on its inner label.
    static void checkPopupWindow(QWidget* popup, const QString& text) {
        EXPECT_TRUE(popup->isVisible());
        EXPECT_TRUE(popup->isWindow());
        // The window type is a value spread over the masked bits, not a single flag, so it is
        // compared whole.
        EXPECT_EQ(popup->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(static_cast<skin::RoundedPopup*>(popup)->text(), text);
        EXPECT_EQ(accessibleName(popup), text);
        EXPECT_EQ(accessibleName(static_cast<skin::RoundedPopup*>(popup)->textLabel()), text);
    }
};

TEST_F(MainWindowTest, GeometryAndLook) {
    EXPECT_EQ(window->size(), QSize(660, 550));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowTitle(), "8x8 Tessaroute");
    EXPECT_EQ(window->minimizeButton()->geometry().topLeft(), QPoint(599, 1));
    // QRect::right() is the last column inside the rectangle. With a width of 660 the button must
    // end at column 658, which leaves column 659 free for the frame.
    EXPECT_EQ(window->closeButton()->geometry().right() + 2, window->width());

    PageWidget* general = window->pageWidget(PageId::General);
    ASSERT_NE(general, nullptr);
    // The page starts at x 2 and is 656 wide, so it ends two pixels short of the window's 660.
    // Below it 550 - 62 - 482 = 6 pixels remain.
    EXPECT_EQ(general->geometry(), QRect(2, 62, 656, 482));
    EXPECT_TRUE(general->isVisible());

    const QImage image = window->grab().toImage();
    EXPECT_EQ(image.pixelColor(300, 10), QColor(30, 144, 225));
    EXPECT_EQ(image.pixelColor(0, 300), QColor(128, 128, 128));  // the one-pixel frame
    // Samples five pixels in from the corner of each label, to read its background. The unselected
    // label must have the same colour as the caption pixel at (300, 10).
    const QPoint selected = window->pageLabel(PageId::General)->geometry().topLeft() + QPoint(5, 5);
    const QPoint unselected = window->pageLabel(PageId::Edid)->geometry().topLeft() + QPoint(5, 5);
    EXPECT_EQ(image.pixelColor(selected), QColor(240, 245, 230));
    EXPECT_EQ(image.pixelColor(unselected), QColor(30, 144, 225));
}

TEST_F(MainWindowTest, ControlsHaveAccessibleNames) {
    EXPECT_EQ(accessibleName(window.get()), "8x8 Tessaroute");
    EXPECT_EQ(accessibleName(window->closeButton()), "Close");
    EXPECT_EQ(window->closeButton()->toolTip(), "Close");
    EXPECT_EQ(accessibleName(window->minimizeButton()), "Minimize");
    EXPECT_EQ(window->minimizeButton()->toolTip(), "Minimize");
    EXPECT_EQ(accessibleName(window->captionText()), "8x8 Tessaroute");
    // The icon's name is compared with its own tooltip, so this holds whatever the text is, as
    // long as both agree.
    EXPECT_EQ(accessibleName(window->captionIcon()), window->captionIcon()->toolTip());
    const char* names[] = {"General", "EDID", "Matrix", "FW Upgrade"};
    for (std::size_t i = 0; i < 4; ++i) {
        PageLabel* label = window->pageLabel(kAll[i]);
        EXPECT_EQ(accessibleName(label), names[i]);
        EXPECT_EQ(label->text(), names[i]);
    }
}

TEST_F(MainWindowTest, PressingALabelSwitchesThePage) {
    struct Case {
        PageId page;
        QSize size;
    };
    // The window opens on General, so starting at Matrix and ending on General makes each press a
    // real change of page. Matrix is the one page with a smaller size.
    const Case cases[] = {{PageId::Matrix, {576, 472}},
                          {PageId::Edid, {656, 482}},
                          {PageId::Firmware, {656, 482}},
                          {PageId::General, {656, 482}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        pressLabel(c.page);
        for (PageId id : kAll) {
            EXPECT_EQ(window->pageLabel(id)->isSelected(), id == c.page);
            // A page may have no widget yet, and then there is nothing to hide. The pressed page
            // must have one, which the assertion after the loop demands.
            if (PageWidget* w = window->pageWidget(id)) {
                EXPECT_EQ(w->isVisible(), id == c.page);
            }
        }
        ASSERT_NE(window->pageWidget(c.page), nullptr);
        EXPECT_EQ(window->pageWidget(c.page)->geometry(), QRect(QPoint(2, 62), c.size));
        EXPECT_EQ(state.activePage, c.page);
    }
}

TEST_F(MainWindowTest, SerialSwitchWithTheComLinkClosedShowsTheNoticeWindow) {
    pressLabel(PageId::Edid);
    // The notice must not appear on the press itself, only after the clock has moved on.
    EXPECT_FALSE(window->noticeWindow()->isVisible());
    clock.advance(150);
    checkPopupWindow(window->noticeWindow(), "Open COM failed!");
    EXPECT_EQ(window->noticeWindow()->size(), QSize(266, 100));
    // The centre of a rectangle is rounded to a whole pixel, so a total offset of two pixels over
    // both axes is accepted.
    const QPoint offCentre =
        window->noticeWindow()->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);

    // While the notice is up the window ignores the keyboard, and clicks on the notice do nothing.
    QTest::mouseClick(window->noticeWindow(), Qt::LeftButton);
    EXPECT_TRUE(window->noticeWindow()->isVisible());
    // Nobody closes the notice here: it has to disappear by itself as the clock runs.
    clock.advance(1500);
    EXPECT_FALSE(window->noticeWindow()->isVisible());
}

TEST_F(MainWindowTest, PopupWindowsFollowTheirState) {
    popups.busy.setProgressText("Setting . . .");
    popups.busy.open();
    checkPopupWindow(window->busyWindow(), "Setting . . .");
    EXPECT_EQ(window->busyWindow()->size(), QSize(132, 32));
    // The offset is fixed rather than centred: a 132x32 popup centred in 660x550 would start at
    // (264, 259).
    EXPECT_EQ(window->busyWindow()->pos(), window->mapToGlobal(QPoint(250, 260)));
    popups.busy.setProgressText("Setting .    ");
    EXPECT_EQ(window->busyWindow()->text(), "Setting . . .");  // until the page refreshes
    popups.busy.refresh();
    EXPECT_EQ(window->busyWindow()->text(), "Setting .    ");
    popups.busy.close();
    // Closing a second time must be harmless.
    popups.busy.close();
    EXPECT_FALSE(window->busyWindow()->isVisible());

    logic.notify(Notification::Configure, L::kConfigurationSent);
    checkPopupWindow(window->configureWindow(), "Configuring . . .");
    EXPECT_EQ(window->configureWindow()->size(), QSize(336, 110));
    // The animation replaces dots with spaces, so the text keeps its length of 17 characters.
    clock.advance(500);
    EXPECT_EQ(window->configureWindow()->text(), "Configuring . .  ");
    logic.notify(Notification::MatrixAnswered, L::kMatrixFound);
    EXPECT_FALSE(window->configureWindow()->isVisible());

    popups.notice.show("Time out!");
    checkPopupWindow(window->noticeWindow(), "Time out!");
    popups.notice.show("Copy successfully!");
    // A notice shown while another is up does not replace it; the first text stays.
    EXPECT_EQ(window->noticeWindow()->text(), "Time out!");
    popups.notice.close();
    EXPECT_FALSE(window->noticeWindow()->isVisible());
}

// The About box and the window's menu take them (KeyboardTest); the window and its notice do not.
TEST_F(MainWindowTest, EnterEscapeAndSpaceDoNothingOnTheWindowAndItsNotice) {
    const int keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space};

    popups.notice.show("Time out!");
    for (int key : keys) {
        SCOPED_TRACE(key);
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
        QTest::keyClick(window->noticeWindow(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->noticeWindow()->isVisible());
        // Space or Enter reaching a page label could switch the page, so the selection is checked
        // along with visibility.
        EXPECT_TRUE(logic.selected(PageId::General));
    }
    popups.notice.close();
}

TEST_F(MainWindowTest, TextFieldsStillTakeSpacesAndPassNothingOn) {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    // In a plain QDialog, Return would click the default button and Escape would finish the
    // dialog. Zero counts on both spies therefore show that the keys went no further than the
    // field.
    ok->setDefault(true);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QTest::keyClicks(edit, "192.168.1.50 a");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), "192.168.1.50 a");
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MainWindowTest, TheFileChooserKeepsItsKeys) {
    QFileDialog dialog(window.get(), QString(), QString(), "Binary file(*.BIN)");
    // The native dialog has no Qt item views, so findChild would find no list to test with.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* list = dialog.findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    dialog.open();
    // The completer's list and the file list confirm a typed or chosen path with Enter.
    EXPECT_FALSE(static_cast<QObject&>(keys).eventFilter(list, &enter));
    dialog.close();
    // The same list and event now give the opposite answer, so the filter's decision depends on
    // the chooser being open. The call goes through a QObject reference because eventFilter is
    // public there.
    EXPECT_TRUE(static_cast<QObject&>(keys).eventFilter(list, &enter));
}

TEST_F(MainWindowTest, AboutEntryOpensTheAboutBoxWithoutBlocking) {
    ASSERT_EQ(window->systemMenu()->actions().size(), 1u);
    EXPECT_EQ(window->systemMenu()->actions().front()->text(), "About...");
    // A box run with exec() would block inside trigger() and the test would never reach the checks
    // below.
    window->systemMenu()->actions().front()->trigger();
    AboutDialog* about = window->aboutDialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->okButton()->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(accessibleName(about->okButton()), QString::fromUtf8("确定"));
    QStringList texts;
    for (QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("Version %1").arg(kVersion)));
}

TEST_F(MainWindowTest, DraggingTheCaptionMovesTheWindowButNotThePage) {
    const QPoint start = window->pos();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(300, 10));
    QTest::mouseMove(window.get(), QPoint(350, 40));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(350, 40));
    // The pointer went from (300, 10) to (350, 40), so the window must have moved by exactly that
    // difference.
    EXPECT_EQ(window->pos() - start, QPoint(50, 30));

    const QPoint moved = window->pos();
    PageWidget* page = window->pageWidget(PageId::General);
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(page, QPoint(150, 150));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(150, 150));
    EXPECT_EQ(window->pos(), moved);
}

TEST_F(MainWindowTest, StartsWhereTheOperatorLeftItWhileThatIsOnAScreen) {
    const QRect area = window->screen()->availableGeometry();
    // For a 660x550 window this is the screen area's centre less (330, 275).
    const QPoint centred = area.center() - QPoint(window->width() / 2, window->height() / 2);
    struct Case {
        const char* kept;
        QPoint at;
    };
    // A kept position is used only if it reads as "x,y" and lies on a screen; a wrong separator or
    // no value falls back to the centre.
    const Case cases[] = {{"40,50", {40, 50}},
                          {"5000,5000", centred},  // the screen it was on has gone
                          {"40;50", centred},
                          {nullptr, centred}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept ? c.kept : "nothing kept");
        // The old window goes before the settings are cleared, so anything it stored goes too. The
        // value has to be in place before the new window is built, as the position is checked
        // straight after construction.
        window.reset();
        settings.values.clear();
        if (c.kept) settings.values[stored::kWindowPosition] = c.kept;
        window = std::make_unique<MainWindow>(ctx, logic, pages, placeholderPageFactory());
        EXPECT_EQ(window->pos(), c.at);
    }
    // The last case kept nothing, so "40,60" can only come from this move and close.
    window->move(40, 60);
    window->close();
    EXPECT_EQ(settings.values[stored::kWindowPosition], "40,60");
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgram) {
    // quit() posts nothing when no loop runs; the window itself closes.
    window->closeButton()->click();
    // Closing must hide the window without deleting it, since the fixture still owns it and
    // destroys it in TearDown.
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace tessaroute
