// Where the keyboard is, on every control: each control the keyboard reaches by Tab shows a frame
// in the program's focus colour (its own, or the program-wide one), or, where a page's style sheet
// frames it, looks different while it has the focus.
#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <set>

#include "console/TrafficConsoleWindow.h"
#include "console/TrafficLog.h"
#include "matrix/MatrixPageWidget.h"
#include "matrix/PresetPanel.h"
#include "names/NamesBook.h"
#include "names/NamesDialog.h"
#include "names/NamesEditor.h"
#include "shell/MainWindow.h"
#include "shell/PageLabel.h"
#include "shell/ProgramPageWidgets.h"
#include "skin/Colours.h"
#include "skin/Icons.h"
#include "skin/KeyboardFocus.h"
#include "skin/KeyboardFocusFrame.h"
#include "support/Fakes.h"

namespace tessaroute {
namespace {

using namespace testing;

QString describe(QWidget* w) {
    if (!w) return QStringLiteral("(nothing)");
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->accessibleName();
}

// Pixels of the focus colour in the control as drawn, with what lies over it.
int focusPixels(QWidget* w) {
    const QImage image = w->grab().toImage();
    const QColor want = skin::Colours::keyboardFocus();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                     std::abs(c.blue() - want.blue()) <
                 60;
        }
    return n;
}

struct FocusFrameTest : ::testing::Test, AppRig {
    static void SetUpTestSuite() { skin::initResources(); }

    skin::KeyboardFocusFrame frame;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        probe.present = {3};
        qApp->installEventFilter(&frame);
        window = std::make_unique<MainWindow>(ctx, logic, pages, programPageWidgets());
        show(window.get());
    }
    void TearDown() override {
        window.reset();
        qApp->removeEventFilter(&frame);
    }
    static void show(QWidget* w) {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // Tabs through `root` from `start` until the keyboard comes back, checking each stop; then
    // every control of `root` that Tab can reach was one of them.
    void tabThroughAndLook(QWidget* root, QWidget* start) {
        // Back and forth from `start`, so that the keyboard itself moved the focus.
        start->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        std::set<QWidget*> visited;
        for (int i = 0; i < 200; ++i) {
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            if (visited.count(now)) break;
            visited.insert(now);
            SCOPED_TRACE(describe(now).toStdString());
            QWidget* shown = now;
            while (shown->parentWidget() && shown->parentWidget()->focusProxy() == shown &&
                   !qobject_cast<QTabBar*>(shown))
                shown = shown->parentWidget();
            if (skin::KeyboardFocusFrame::framesItself(*shown) && !skin::drawsOwnKeyboardFocus(*shown)) {
                // A style sheet's own frame: the control looks different once the keyboard leaves.
                const QImage focused = shown->grab().toImage();
                QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
                EXPECT_NE(shown->grab().toImage(), focused);
                continue;
            }
            EXPECT_TRUE(skin::drawsOwnKeyboardFocus(*shown) || frame.framed() == shown);
            // A ring round the edge, not a speck: at least the length of one side.
            EXPECT_GE(focusPixels(shown), std::min(shown->width(), shown->height()));
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
        }
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()) &&
                static_cast<QAbstractScrollArea*>(w->parentWidget())->viewport() == w)
                continue;
            EXPECT_TRUE(visited.count(w)) << "Tab never reaches " << describe(w).toStdString();
        }
    }
};

TEST_F(FocusFrameTest, EveryControlOfEveryPageShowsWhereTheKeyboardIs) {
    for (PageId page : {PageId::General, PageId::Edid, PageId::Matrix, PageId::Firmware}) {
        SCOPED_TRACE(static_cast<int>(page));
        QTest::mousePress(window->pageLabel(page), Qt::LeftButton);
        QTest::mouseRelease(window->pageLabel(page), Qt::LeftButton);
        tabThroughAndLook(window.get(), window->pageLabel(page));
    }
}

TEST_F(FocusFrameTest, DialogsShowWhereTheKeyboardIs) {
    QTest::mousePress(window->pageLabel(PageId::Matrix), Qt::LeftButton);
    auto* matrix = window->findChild<MatrixPageWidget*>();
    ASSERT_NE(matrix, nullptr);
    matrix->presetPanel()->openOver(window.get());
    show(matrix->presetPanel());
    tabThroughAndLook(matrix->presetPanel(), matrix->presetPanel()->list());
    matrix->presetPanel()->close();

    FakeSettings namesSettings;
    NamesBook book{namesSettings,
                   [] { return MatrixIdentity{.mac = {}, .tcp = false, .address = {}, .comEntry = "COM3"}; }};
    book.refresh();
    NamesEditor editor{book, files};
    NamesDialog names{editor, nullptr};
    editor.open();
    show(&names);
    tabThroughAndLook(&names, names.inputEdit(1));
    names.close();

    console::TrafficLog log{[] { return std::int64_t{0}; }};
    console::TrafficConsoleWindow traffic(log, files);
    show(&traffic);
    tabThroughAndLook(&traffic, traffic.findChild<QTabBar*>());
}

// A click leaves no frame: it shows where the keyboard is only once the keyboard moved it.
TEST_F(FocusFrameTest, AClickLeavesNoFrame) {
    QTest::mousePress(window->pageLabel(PageId::Edid), Qt::LeftButton);
    QComboBox* list = nullptr;
    for (auto* c : window->findChildren<QComboBox*>())
        if (c->accessibleName() == "Set EDID Mode") list = c;
    ASSERT_NE(list, nullptr);
    QWidget* other = window->pageLabel(PageId::Edid);
    list->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(frame.framed(), nullptr);
    other->setFocus(Qt::MouseFocusReason);
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(frame.framed(), list);
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(frame.framed(), nullptr);
    list->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(frame.framed(), nullptr);
}

}  // namespace
}  // namespace tessaroute
