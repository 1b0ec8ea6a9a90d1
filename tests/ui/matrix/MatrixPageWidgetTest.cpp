/*
 * Exercises the Matrix page, with its output groups, preset panel, preset editor and message box,
 * on a fake serial port that is open from the start. Clicks on the real buttons make the page
 * write frames, and a route counts only when the test feeds back an answer: confirm() for a single
 * route, or 02 01 frames for a reading of the outputs. The tests then look at check marks,
 * displays, names, cursors, descriptions and grabbed pixels. confirm() names an output and no
 * input, so its effect depends on the clicks made before it.
 */
#include <gtest/gtest.h>

#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>

#include "link/VirtualClock.h"
#include "matrix/InputButton.h"
#include "matrix/MatrixPageWidget.h"
#include "matrix/OutputGroup.h"
#include "matrix/PresetEditorWindow.h"
#include "matrix/PresetPanel.h"
#include "matrix/StepButton.h"
#include "shell/MessageBoxWindow.h"
#include "skin/DigitDisplay.h"
#include "skin/GradientButton.h"
#include "support/Fakes.h"

namespace tessaroute {
namespace {

using namespace testing;

// The page widget on fakes, in serial mode on an open COM3.
struct MatrixWidgetTest : ::testing::Test, AppRig {
    // The state is set before the page is fetched and wrapped, so the page widget meets an open
    // port in its first display. The serial pointer is taken last, once the page exists.
    MatrixWidgetTest() {
        state.comOpen = true;
        state.comPortNumber = 3;
        state.activePage = PageId::Matrix;
        widget = std::make_unique<MatrixPageWidget>(pages.get<MatrixPage>(PageId::Matrix));
        messageBox = std::make_unique<MessageBoxWindow>(popups.messageBox, widget.get());
        serial = serialPorts.last();
    }

    // The answer carries the output in its last byte and no input, so the page has to remember
    // what was asked for. After a click on input 3 in group 2, confirm(2) routes input 3 to output
    // B.
    void confirm(int output) {
        serial->receive(frameOf({0x02, 0x03, 0x00, 0x00, static_cast<std::uint8_t>(output)}));
    }
    std::vector<int> checkedInputs(int output) {
        std::vector<int> out;
        for (int n = 1; n <= 8; ++n)
            if (widget->group(output)->inputButton(n)->isChecked()) out.push_back(n);
        return out;
    }

    // Declared before messageBox and therefore destroyed after it: the message box is built on
    // this widget and has to go first.
    std::unique_ptr<MatrixPageWidget> widget;
    // The main window shows the page's message box; here the page widget owns it.
    std::unique_ptr<MessageBoxWindow> messageBox;
    FakeSerialPort* serial = nullptr;
};

TEST_F(MatrixWidgetTest, AClickLeavesTheCheckMarkToTheConfirmation) {
    InputButton* three = widget->group(2)->inputButton(3);
    three->click();
    EXPECT_FALSE(three->isChecked());
    // Byte 4 is the input, 03, and byte 6 the output, 02. A5 + 5B is 0x100 and the rest adds up to
    // 0A, so the last byte is F6, which brings the sum to 0 modulo 256. Comparing the whole list
    // also shows that nothing was written before the click.
    ASSERT_EQ(serial->writtenHex(), std::vector<std::string>{"A5 5B 02 03 03 00 02 00 00 00 00 00 F6"});
    confirm(2);
    EXPECT_EQ(checkedInputs(2), std::vector<int>{3});
    EXPECT_EQ(widget->group(2)->display()->text(), "3");
    EXPECT_EQ(widget->group(2)->display()->accessibleDescription(), "3");

    // Clicking another input, or the checked one, changes nothing until confirmed.
    widget->group(2)->inputButton(5)->click();
    // Input 5 is still unconfirmed when 3 is clicked, and the next confirmation settles 5, the
    // request made first.
    three->click();
    EXPECT_EQ(checkedInputs(2), std::vector<int>{3});
    confirm(2);
    EXPECT_EQ(checkedInputs(2), std::vector<int>{5});

    // Step up counts from the confirmed route: 5 + 1 puts input 06 into the frame.
    widget->group(2)->stepUpButton()->click();
    EXPECT_EQ(serial->writtenHex().back(), "A5 5B 02 03 06 00 02 00 00 00 00 00 F3");
}

// Names join the numbers in the title, the tooltips and the descriptions; without them the texts
// are the plain ones.
TEST_F(MatrixWidgetTest, NamesAreShownBesideTheNumbers) {
    InputButton* three = widget->group(2)->inputButton(3);
    three->click();
    confirm(2);
    OutputGroup* b = widget->group(2);
    // The texts without names, checked before any name is set and again at the end, to see that
    // nothing is left behind.
    const auto plain = [&] {
        EXPECT_EQ(b->title(), "OUTPUT B");
        EXPECT_EQ(three->toolTip(), "");
        EXPECT_EQ(three->accessibleDescription(), "");
        EXPECT_EQ(b->display()->accessibleDescription(), "3");
    };
    plain();

    MatrixNames names;
    // The arrays count from 0, the buttons and groups from 1: index 2 is input 3, and index 1 is
    // output B.
    names.inputs[2] = "Laptop";
    names.outputs[1] = "TV";
    widget->setNames(names);
    EXPECT_EQ(b->title(), "OUTPUT B") << "the name has a line of its own";
    const auto nameLine = [](OutputGroup* g) { return g->findChild<QLabel*>("outputName"); };
    EXPECT_EQ(nameLine(b)->text(), "TV");
    EXPECT_TRUE(nameLine(b)->isVisibleTo(b));
    EXPECT_FALSE(nameLine(widget->group(1))->isVisibleTo(widget->group(1)));
    EXPECT_EQ(widget->group(1)->title(), "OUTPUT A");
    EXPECT_EQ(three->toolTip(), "Input 3: Laptop");
    EXPECT_EQ(three->accessibleDescription(), "Input 3: Laptop");
    EXPECT_EQ(b->inputButton(4)->accessibleDescription(), "") << "input 4 has no name";
    EXPECT_EQ(b->display()->accessibleDescription(), "Laptop (input 3)");
    EXPECT_EQ(b->display()->text(), "3") << "the display keeps its digits";

    // A name of twelve characters shows whole, between the display and the inputs; a longer one
    // is whole in the tooltip and the description. A click still says it waits.
    names.outputs[1] = "Projector 12";
    widget->setNames(names);
    EXPECT_EQ(nameLine(b)->text(), "Projector 12");
    EXPECT_GE(nameLine(b)->geometry().top(), b->display()->geometry().bottom());
    EXPECT_LE(nameLine(b)->geometry().bottom(), b->inputButton(1)->geometry().top());
    EXPECT_TRUE(b->rect().contains(nameLine(b)->geometry()));
    names.outputs[1] = "Projector in the big hall";
    widget->setNames(names);
    EXPECT_EQ(b->toolTip(), "OUTPUT B Projector in the big hall");
    EXPECT_EQ(b->accessibleDescription(), "Projector in the big hall");
    // Input 3 is already routed here, yet a click on it waits like any other. The confirmation has
    // to come before plain() runs again, which expects no waiting text.
    b->inputButton(3)->click();
    EXPECT_EQ(three->accessibleDescription(), "Input 3: Laptop, waiting for the matrix");
    confirm(2);

    widget->setNames({});
    plain();
}

// The inputs' names in the strip under the groups, 1 to 4 above 5 to 8 as on the buttons: twelve
// characters whole, a longer name whole in the tooltip and the description.
TEST_F(MatrixWidgetTest, InputNamesAreListedUnderTheGroups) {
    MatrixNames names;
    names.inputs[0] = "Lectern PC 2";
    names.inputs[4] = "DOCUMENT CAM";
    names.inputs[7] = "Document camera, lectern";
    widget->setNames(names);
    // isVisible() is true only for a page that is really shown, unlike the isVisibleTo() used with
    // the output names.
    widget->show();
    // Groups 1 and 8 are opposite corners, so their union spans all eight groups; no name line may
    // start above its bottom edge.
    const QRect groups = widget->group(1)->geometry().united(widget->group(8)->geometry());
    for (int n : {1, 5}) {
        SCOPED_TRACE(n);
        QLabel* line = widget->inputNameLine(n);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), QStringLiteral("%1: %2").arg(n).arg(QString::fromStdString(names.input(n))));
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
        EXPECT_GE(line->geometry().top(), groups.bottom());
        EXPECT_TRUE(widget->rect().contains(line->geometry()));
        // The name lines share the columns of the first four groups: input 5 stands under group 1,
        // as 5 - 4 is 1.
        EXPECT_EQ(line->geometry().left(), widget->group(n <= 4 ? n : n - 4)->geometry().left());
    }
    EXPECT_GT(widget->inputNameLine(5)->geometry().top(), widget->inputNameLine(1)->geometry().top());
    EXPECT_FALSE(widget->inputNameLine(2)->isVisible());
    QLabel* eighth = widget->inputNameLine(8);
    // U+2026 is the ellipsis. The 24 characters do not fit, so the shown text is cut, and the
    // tooltip and accessible name carry the full one.
    EXPECT_TRUE(eighth->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(eighth->toolTip(), "Input 8: Document camera, lectern");
    EXPECT_EQ(eighth->accessibleName(), "Input 8: Document camera, lectern");
    widget->setNames({});
    for (int n = 1; n <= 8; ++n) EXPECT_FALSE(widget->inputNameLine(n)->isVisible()) << n;
}

// The last port reading: an input without a source and an output without a display are drawn
// faint and say why; before any reading, that nothing is known.
TEST_F(MatrixWidgetTest, SignalPresenceFromTheLastPortReading) {
    std::map<std::pair<bool, int>, PortSignal> reading;
    // Sets the source again after the map has changed, which brings the page up to date. The inner
    // function holds the map by reference and answers Unknown for a port without an entry, so the
    // empty map stands for no reading at all.
    const auto read = [&] {
        widget->setSignalSource([&reading](bool input, int port) {
            const auto it = reading.find({input, port});
            return it == reading.end() ? PortSignal::Unknown : it->second;
        });
    };
    read();
    OutputGroup* b = widget->group(2);
    EXPECT_EQ(b->inputButton(3)->signal(), PortSignal::Unknown);
    EXPECT_EQ(b->inputButton(3)->accessibleDescription(), "source not known until read");
    EXPECT_EQ(b->accessibleDescription(), "display not known until read");

    // The key is whether the port is an input, then its number: {true, 3} is input 3 and {false,
    // 2} is output B.
    reading = {{{true, 3}, PortSignal::Absent},
               {{true, 1}, PortSignal::Present},
               {{false, 2}, PortSignal::Absent},
               {{false, 1}, PortSignal::Present}};
    read();
    EXPECT_EQ(b->inputButton(3)->signal(), PortSignal::Absent);
    EXPECT_EQ(b->inputButton(3)->accessibleDescription(), "no source connected");
    EXPECT_EQ(b->inputButton(3)->toolTip(), "no source connected");
    EXPECT_EQ(b->inputButton(1)->accessibleDescription(), "") << "a source there needs no word";
    EXPECT_EQ(b->accessibleDescription(), "no display connected");
    EXPECT_EQ(b->toolTip(), "OUTPUT B no display connected");
    EXPECT_EQ(widget->group(1)->accessibleDescription(), "");
    EXPECT_TRUE(b->inputButton(3)->isEnabled()) << "still a choice";
}

// The groups stand in two rows of four: 14 + 3 * 146 is 452 and 14 + 212 is 226. The places of the
// display and the buttons count from the corner of their group, not of the page.
TEST_F(MatrixWidgetTest, GroupsSitOnTheDialogUnitGrid) {
    EXPECT_EQ(widget->sizeHint().height(), 472);
    EXPECT_GE(widget->sizeHint().width(), 576);
    EXPECT_EQ(widget->group(1)->geometry(), QRect(14, 14, 122, 198));
    EXPECT_EQ(widget->group(8)->geometry(), QRect(452, 226, 122, 198));
    EXPECT_EQ(widget->group(1)->title(), "OUTPUT A");
    EXPECT_EQ(widget->group(1)->display()->geometry(), QRect(18, 22, 76, 62));
    EXPECT_EQ(widget->group(1)->inputButton(6)->geometry(), QRect(32, 136, 26, 24));
    EXPECT_EQ(widget->group(1)->stepUpButton()->geometry(), QRect(58, 164, 26, 24));
    EXPECT_EQ(widget->group(1)->display()->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(widget->group(1)->display()->text(), "-") << "no route read yet";
}

TEST_F(MatrixWidgetTest, EveryControlHasAnAccessibleName) {
    OutputGroup* b = widget->group(2);
    EXPECT_EQ(b->inputButton(3)->accessibleName(), "OUTPUT B input 3");
    EXPECT_EQ(b->stepDownButton()->accessibleName(), "OUTPUT B step down");
    EXPECT_EQ(b->stepUpButton()->accessibleName(), "OUTPUT B step up");
    EXPECT_EQ(b->display()->accessibleName(), "OUTPUT B display");
    EXPECT_EQ(b->display()->accessibleDescription(), "route not known");
    EXPECT_EQ(widget->presetsButton()->accessibleName(), "Presets");
    EXPECT_EQ(widget->refreshButton()->accessibleName(), "Refresh");
    EXPECT_EQ(widget->presetPanel()->setButton()->accessibleName(), "Set");
    EXPECT_EQ(widget->presetPanel()->selectOutput()->accessibleName(), "Select Output");
    EXPECT_EQ(widget->editorWindow()->outputList(4)->accessibleName(), "Out4 from");

    for (QWidget* root : {static_cast<QWidget*>(widget.get()), static_cast<QWidget*>(widget->presetPanel()),
                          static_cast<QWidget*>(widget->editorWindow())}) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // Picks out the kinds an operator works with, as findChildren() also returns labels,
            // frames and the inner parts of tables, which are not checked here.
            const bool control = qobject_cast<InputButton*>(w) || qobject_cast<StepButton*>(w) ||
                                 qobject_cast<skin::GradientButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QLineEdit*>(w) || qobject_cast<QTableWidget*>(w) ||
                                 qobject_cast<skin::DigitDisplay*>(w);
            if (!control || w->parent() != w->parentWidget()) continue;
            // The line edit inside an editable list belongs to that list, whose own name is
            // checked instead.
            if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_FALSE(w->accessibleName().isEmpty());
        }
    }
}

TEST_F(MatrixWidgetTest, PresetsPanelDrivesTheSequenceAndTheEditor) {
    widget->presetsButton()->click();
    PresetPanel* panel = widget->presetPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isModal());
    EXPECT_EQ(panel->list()->item(0, 0)->text(), "Setting1");
    // Column 0 holds the preset's name and columns 1 to 8 the input for each output, so this is
    // output 8 set to input 2.
    EXPECT_EQ(panel->list()->item(0, 8)->text(), "2");
    EXPECT_EQ(panel->list()->horizontalHeaderItem(0)->text(), "");
    EXPECT_EQ(panel->list()->horizontalHeaderItem(1)->text(), "Output1");
    EXPECT_EQ(panel->selectOutput()->count(), 10);

    panel->editButton()->click();
    PresetEditorWindow* editor = widget->editorWindow();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->nameEdit()->text(), "Setting1");
    EXPECT_EQ(editor->outputList(1)->currentText(), "In2");
    EXPECT_EQ(editor->allOutputsList()->currentText(), "Select Input");
    // Goes straight to the page instead of through the editor's list; outputList(8) then shows
    // that the window follows the page's data.
    widget->matrixPage().editorChooseAll(6);
    EXPECT_EQ(editor->outputList(8)->currentText(), "In6");
    editor->nameEdit()->selectAll();
    // Typed as key events, which raise textEdited; setText() would not. The selection made before
    // lets the typing replace the old name.
    QTest::keyClicks(editor->nameEdit(), "Stage");
    editor->okButton()->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(panel->list()->item(0, 0)->text(), "Stage");
    EXPECT_EQ(panel->list()->item(0, 1)->text(), "6");

    // Input 06 to output 01: the frame carries the value saved in the editor, not the In2 the
    // preset had before.
    panel->setButton()->click();
    EXPECT_EQ(serial->writtenHex().back(), "A5 5B 02 03 06 00 01 00 00 00 00 00 F4");
    panel->closeButton()->click();
    EXPECT_FALSE(panel->isVisible());
}

// The click on the output button returns while the box is still up; a box run with exec() would
// hold the test there until it was closed. Pressing OK has to clear the page's message text too,
// not just close the window.
TEST_F(MatrixWidgetTest, ClosedPortOpensTheMessageBoxWithoutBlocking) {
    widget->matrixPage().releaseSerial();
    widget->presetPanel()->outputButton(3)->click();
    QMessageBox* box = messageBox->box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->text(), QString::fromUtf8("请打开串口"));
    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(widget->matrixPage().messageBox(), "");
    QApplication::processEvents();
}

// Until the matrix answers, the clicked button shows it waits and the page shows the busy cursor
// over every routing control; a lost link then dims the displays and says they are stale.
TEST_F(MatrixWidgetTest, PendingClicksBusyCursorAndStaleDisplays) {
    InputButton* three = widget->group(2)->inputButton(3);
    EXPECT_EQ(three->cursor().shape(), Qt::PointingHandCursor);
    three->click();
    EXPECT_TRUE(three->pending());
    EXPECT_FALSE(widget->group(2)->inputButton(4)->pending());
    EXPECT_EQ(three->accessibleDescription(), "waiting for the matrix");
    EXPECT_EQ(widget->cursor().shape(), Qt::BusyCursor);
    // A button has a cursor of its own, which takes precedence over the page's, so the busy cursor
    // must reach the buttons as well and the hand must come back afterwards.
    EXPECT_EQ(widget->group(5)->inputButton(1)->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(widget->group(5)->stepUpButton()->cursor().shape(), Qt::BusyCursor);
    confirm(2);
    EXPECT_FALSE(three->pending());
    EXPECT_EQ(widget->group(5)->inputButton(1)->cursor().shape(), Qt::PointingHandCursor);

    // Only an output with a known route can go stale: group 2 keeps its 3 and is dimmed, while
    // group 1 had no reading to lose.
    widget->matrixPage().linkLost(LinkLoss::Serial);
    skin::DigitDisplay* display = widget->group(2)->display();
    EXPECT_EQ(display->text(), "3");
    EXPECT_NE(display->palette().color(QPalette::WindowText), QColor(0, 255, 0)) << "dimmed";
    EXPECT_TRUE(display->accessibleDescription().contains("stale"));
    EXPECT_FALSE(widget->group(1)->display()->accessibleDescription().contains("stale")) << "never read";

    widget->refreshButton()->click();
    EXPECT_EQ(serial->writtenHex().back(), "A5 5B 02 01 01 00 00 00 00 00 00 00 FC");
    // In a reading the third byte is the output and the last the input, unlike confirm(), where
    // the last byte is the output. All eight outputs get input 4 here.
    for (int k = 1; k <= 8; ++k)
        serial->receive(frameOf({0x02, 0x01, static_cast<std::uint8_t>(k), 0x00, 0x04}));
    EXPECT_EQ(display->text(), "4");
    EXPECT_EQ(display->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(display->accessibleDescription(), "4");
}

// The picture of the page after the refresh: in every group the routed input is lit green and the
// others are not, and the digits are lit on the black display.
TEST_F(MatrixWidgetTest, PictureShowsTheRoutesRead) {
    widget->matrixPage().takeOver();
    // Output k gets input 9 - k, so output 1 lights button 8 and output 8 lights button 1. With a
    // different button lit in each group, a route drawn in the wrong group is noticed.
    for (int k = 1; k <= 8; ++k)
        serial->receive(
            frameOf({0x02, 0x01, static_cast<std::uint8_t>(k), 0x00, static_cast<std::uint8_t>(9 - k)}));
    widget->resize(656, 482);
    const QImage picture = widget->grab().toImage();
    // A point inside a button's face, clear of its number and its border.
    const auto face = [&](int output, int input) {
        // Mapped into page coordinates, because the picture is of the whole page. For a button of
        // 26 by 24 pixels the point is 4, 12.
        QWidget* button = widget->group(output)->inputButton(input);
        const QPoint spot = button->mapTo(widget.get(), QPoint(4, button->height() / 2));
        return picture.pixelColor(spot);
    };
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(n);
            const QColor c = face(k, n);
            if (n == 9 - k) {
                EXPECT_GT(c.green(), 90);
                EXPECT_LT(c.red(), 40);
                EXPECT_LT(c.blue(), 90);
            } else {
                EXPECT_GT(c.red(), 180);
                EXPECT_GT(c.green(), 180);
            }
        }
        const skin::DigitDisplay* display = widget->group(k)->display();
        const QRect area(display->mapTo(widget.get(), QPoint(0, 0)), display->size());
        int lit = 0;
        int black = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Counts nearly pure green and nearly black pixels; blended edges fall in neither.
                // On a display of 76 by 62, or 4712 pixels, more than 100 must be lit and black
                // must outnumber them, so a blank display fails and so does one filled with green.
                lit += c.green() > 200 && c.red() < 60 && c.blue() < 60;
                black += c.red() < 30 && c.green() < 30 && c.blue() < 30;
            }
        EXPECT_GT(lit, 100);
        EXPECT_GT(black, lit);
    }
}

}  // namespace
}  // namespace tessaroute
