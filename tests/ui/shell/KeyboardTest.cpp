#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "shell/AboutDialog.h"
#include "shell/KeyFilter.h"
#include "shell/MainWindow.h"
#include "shell/PageLabel.h"
#include "shell/PopupWindows.h"
#include "shell/ProgramPageWidgets.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "skin/SkinMenu.h"
#include "support/Fakes.h"

namespace tessaroute {
namespace {

using namespace testing;

QString nameOf(QWidget* w) {
    if (!w) return QStringLiteral("(nothing)");
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : w->objectName();
}

std::vector<std::string> names(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// The program's window with its real pages, keys filtered as in the program, driven from the
// keyboard alone; COM3 is present.
struct KeyboardTest : ::testing::Test, AppRig {
    static void SetUpTestSuite() { skin::initResources(); }

    KeyFilter keys;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        probe.present = {3};
        qApp->installEventFilter(&keys);
        window = std::make_unique<MainWindow>(ctx, logic, pages, programPageWidgets());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        qApp->removeEventFilter(&keys);
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // A key as the platform brings it: to an open popup, which holds the keyboard, else to the
    // active window, which hands it to the control the keyboard is on.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* popup = QApplication::activePopupWidget();
        QWindow* target = popup ? popup->windowHandle() : QGuiApplication::focusWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    // The names the keyboard visits with `count` presses of Tab (or Shift+Tab) from `start`.
    std::vector<std::string> tabThrough(QWidget* start, int count, bool backwards = false) {
        start->setFocus(Qt::TabFocusReason);
        QStringList visited{nameOf(focused())};
        for (int i = 0; i < count; ++i) {
            press(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            visited << nameOf(focused());
        }
        return names(visited);
    }
    QWidget* control(PageId page, const QString& name) {
        for (QWidget* w : window->pageWidget(page)->findChildren<QWidget*>())
            if (nameOf(w) == name && (w->focusPolicy() & Qt::TabFocus)) return w;
        ADD_FAILURE() << "no control named " << name.toStdString();
        return window.get();
    }
};

const QStringList kCaption = {"Menu", "Minimize", "Close", "General", "EDID", "Matrix", "FW Upgrade"};

TEST_F(KeyboardTest, TabMovesThroughTheControlsInReadingOrder) {
    // The General page in COM mode: the TCP frame's controls are disabled and passed over.
    const QStringList general = {"COM Control Mode",  "Port",   "Connect", "Enable Beep ",
                                 "Enable IR Control", "Status", "Clear"};
    EXPECT_EQ(tabThrough(window->captionIcon(), 14), names(kCaption + general + QStringList{"Menu"}));
    QStringList backwards = kCaption + general;
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(tabThrough(window->captionIcon(), 14, true), names(QStringList{"Menu"} + backwards));

    // The Matrix page row by row: outputs A to D, "Presets", "Refresh" and "Names..." at the end of that row,
    // then E to H.
    window->pageLabel(PageId::Matrix)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(logic.selected(PageId::Matrix));
    QStringList matrix;
    for (int k = 1; k <= 8; ++k) {
        const QString output = QStringLiteral("OUTPUT %1").arg(QChar('A' + k - 1));
        for (int n = 1; n <= 8; ++n) matrix << QStringLiteral("%1 input %2").arg(output).arg(n);
        matrix << output + " step down" << output + " step up";
        if (k == 4)
            matrix << "Presets"
                   << "Refresh"
                   << "Names...";
    }
    EXPECT_EQ(tabThrough(window->captionIcon(), 7 + 83), names(kCaption + matrix + QStringList{"Menu"}));
}

TEST_F(KeyboardTest, SpacePressesTheButtonTheBoxOrTheTabTheKeyboardIsOn) {
    // A list does not open on Space.
    QWidget* ports = control(PageId::General, "Port");
    ports->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), ports);
    press(Qt::Key_Space);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    QWidget* connect = control(PageId::General, "Connect");
    connect->setFocus(Qt::TabFocusReason);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        press(key);
        EXPECT_FALSE(state.comOpen) << "Enter and Escape stay swallowed on the pages";
    }
    press(Qt::Key_Space);
    EXPECT_TRUE(state.comOpen);

    QWidget* beep = control(PageId::General, "Enable Beep ");
    beep->setFocus(Qt::TabFocusReason);
    const auto written = serialPorts.made.at(0)->written.size();
    press(Qt::Key_Space);
    EXPECT_EQ(serialPorts.made.at(0)->written.size(), written + 1) << "the beep switch was sent";

    window->pageLabel(PageId::Edid)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(logic.selected(PageId::Edid));
}

TEST_F(KeyboardTest, TextFieldsTakeSpaceAndEnterAsTyping) {
    control(PageId::General, "TCP Control Mode")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(state.tcp());
    QLineEdit* address = nullptr;
    for (auto* list : window->pageWidget(PageId::General)->findChildren<QComboBox*>())
        if (list->isEditable()) address = list->lineEdit();
    ASSERT_NE(address, nullptr);
    address->setFocus(Qt::TabFocusReason);
    for (char c : std::string(" 10.0.0.1")) QTest::keyClick(QGuiApplication::focusWindow(), c);
    EXPECT_EQ(address->text(), " 10.0.0.1");
    press(Qt::Key_Return);
    EXPECT_EQ(state.matrixAddress, "10.0.0.1");
    EXPECT_FALSE(popups.notice.shown());
}

TEST_F(KeyboardTest, TheMenuAndTheAboutBoxTakeEnterAndEscape) {
    window->captionIcon()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(window->systemMenu()->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->systemMenu()->isVisible());
    EXPECT_EQ(window->aboutDialog(), nullptr);

    struct Case {
        const char* how;
        Qt::Key key;
        int result;
    };
    const Case cases[] = {{"Escape", Qt::Key_Escape, QDialog::Rejected},
                          {"Enter", Qt::Key_Return, QDialog::Accepted},
                          {"Space on OK", Qt::Key_Space, QDialog::Accepted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The platform gives the window back its keyboard once a popup or the box has gone.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->captionIcon()->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        ASSERT_TRUE(window->systemMenu()->isVisible());
        press(Qt::Key_Return);
        EXPECT_FALSE(window->systemMenu()->isVisible());
        // The box deletes itself once closed.
        QPointer<AboutDialog> about = window->aboutDialog();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(about->isVisible());
        QSignalSpy finished(about, &QDialog::finished);
        ASSERT_TRUE(QTest::qWaitForWindowActive(about));
        EXPECT_EQ(focused(), about->okButton());
        press(c.key);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        EXPECT_TRUE(!about || !about->isVisible());
    }

    // The menu key opens it too, wherever the keyboard is: the platform asks the control the
    // keyboard is on for its menu, and the page passes the request up.
    QWidget* status = control(PageId::General, "Status");
    QContextMenuEvent request(QContextMenuEvent::Keyboard, status->rect().center(),
                              status->mapToGlobal(status->rect().center()));
    QApplication::sendEvent(status, &request);
    EXPECT_TRUE(window->systemMenu()->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->systemMenu()->isVisible());
}

}  // namespace
}  // namespace tessaroute
