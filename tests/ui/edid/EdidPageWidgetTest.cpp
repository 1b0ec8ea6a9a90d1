/*
 * Runs the EDID page widget over the real page logic, with fakes for the serial port, the file
 * dialog and the popups. Clicks and list choices go from the widget to the page and out as frames
 * on the port; answer frames fed back in change the page, which updates the labels. Selections
 * live in the page and outlast the widget, while the status texts start again with each new one.
 * The tests also cover what the labels add to a reading: input names, a stale mark after a lost
 * link, and a note on the last download.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <map>
#include <memory>

#include "edid/EdidDecoder.h"
#include "edid/EdidPageWidget.h"
#include "support/Fakes.h"
#include "support/TextColour.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::testing {
namespace {

// The rig is a base and the widget a member, so the widget is destroyed before the page it works
// on.
struct EdidPageWidgetTest : ::testing::Test, AppRig {
    EdidPageWidgetTest() {
        // The state is set before the widget is built, so that its first look at the page finds an
        // open port.
        state.activePage = PageId::Edid;
        state.comOpen = true;
        state.comPortNumber = 3;
        makeWidget();
    }
    void makeWidget() {
        // The old widget goes before the new one is built. A plain assignment would construct the
        // new one first and leave two widgets on the same page for a moment.
        widget.reset();
        widget = std::make_unique<EdidPageWidget>(logic());
    }
    EdidPage& logic() { return pages.get<EdidPage>(PageId::Edid); }
    FakeSerialPort& serial() { return *serialPorts.made.at(0); }

    // The type is part of the search: a list and its caption label can share one accessible name,
    // and the first match of the asked type is returned. A miss fails the test and gives null.
    template <typename T = QWidget>
    T* find(const QString& accessibleName) {
        for (T* w : widget->findChildren<T*>())
            if (w->accessibleName() == accessibleName) return w;
        ADD_FAILURE() << "no control named " << accessibleName.toStdString();
        return nullptr;
    }
    QRect placeOf(QWidget* w) { return QRect(w->mapTo(widget.get(), QPoint(0, 0)), w->size()); }
    QStringList items(QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
        return out;
    }

    std::unique_ptr<EdidPageWidget> widget;
};

TEST_F(EdidPageWidgetTest, ControlsSitAtTwoPixelsPerDialogUnitWithTheirTexts) {
    EXPECT_EQ(widget->size(), QSize(572, 478));
    struct Place {
        const char* name;
        QRect rect;
        const char* text;  // nullptr: not a labelled control
    };
    // The status rows step by 36 pixels, from 282 for IN1 to 390 for IN4, and IN5 starts the
    // second column at the same height. The three "Set" buttons look alike, so their accessible
    // names tell them apart.
    const Place places[] = {
        {"Manual Mode", {18, 52, 548, 174}, nullptr},
        {"Set EDID Mode", {140, 96, 188, 24}, nullptr},
        {"Set EDID Mode target", {356, 96, 112, 24}, nullptr},
        {"Set EDID", {484, 96, 72, 24}, "Set"},
        {"Copy EDID From", {140, 142, 188, 24}, nullptr},
        {"Copy EDID target", {356, 142, 112, 24}, nullptr},
        {"Copy EDID", {484, 142, 72, 24}, "Set"},
        {"Open", {102, 186, 34, 28}, nullptr},
        {"EDID file", {140, 186, 188, 24}, nullptr},
        {"Download EDID target", {356, 186, 114, 24}, nullptr},
        {"Download EDID", {484, 186, 72, 24}, "Set"},
        {"Input EDID List", {18, 244, 470, 222}, nullptr},
        // The status rows sit four units higher than the Parts place them: a name line fits under each.
        {"IN1 EDID", {72, 282, 166, 16}, nullptr},
        {"IN4 EDID", {72, 390, 166, 16}, nullptr},
        {"IN5 EDID", {294, 282, 166, 16}, nullptr},
        {"IN8 EDID", {294, 390, 166, 16}, nullptr},
        {"IN5:", {246, 282, 28, 16}, "IN5:"},
        {"Status", {400, 434, 72, 24}, "Status"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // The lists carry their caption's name; the caption label is looked up by its text below.
        const QString name = QString::fromLatin1(p.name);
        QWidget* w = name == "Set EDID Mode" || name == "Copy EDID From" ? find<QComboBox>(name) : find(name);
        // The search has already reported the missing control; going on lets one run show every
        // misplaced one.
        if (!w) continue;
        EXPECT_EQ(placeOf(w), p.rect);
        if (!p.text) continue;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), p.text);
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), p.text);
        }
    }
    // The caption's text ends in a space that its accessible name does not have.
    EXPECT_EQ(find<QLabel>("Open EDID")->text(), "Open EDID ");
    EXPECT_EQ(placeOf(find<QLabel>("Set EDID Mode")).topLeft(), QPoint(26, 100));
    EXPECT_EQ(placeOf(find<QLabel>("Copy EDID From")).topLeft(), QPoint(26, 146));
    EXPECT_EQ(find<QWidget>("Open")->toolTip(), "Open");
    EXPECT_TRUE(find<QLineEdit>("EDID file")->isReadOnly());
}

TEST_F(EdidPageWidgetTest, ListsHoldTheirItems) {
    const QStringList modes = items(find<QComboBox>("Set EDID Mode"));
    ASSERT_EQ(modes.size(), 16);
    EXPECT_EQ(modes.front(), "1080i,Stereo Audio 2.0");
    EXPECT_EQ(modes[14], "DVI 1920X1200 ");
    EXPECT_EQ(modes.back(), "Default EDID");
    const QStringList targets = {"IN1", "IN2", "IN3", "IN4", "IN5", "IN6", "IN7", "IN8", "All Inputs"};
    for (const char* name : {"Set EDID Mode target", "Copy EDID target", "Download EDID target"})
        EXPECT_EQ(items(find<QComboBox>(name)), targets) << name;
    const QStringList sources = items(find<QComboBox>("Copy EDID From"));
    EXPECT_EQ(sources.size(), 8);
    EXPECT_EQ(sources.back(), "HDMI OUT H");
}

TEST_F(EdidPageWidgetTest, ANewWindowKeepsTheSelectionsAndShowsDefaultEdid) {
    // Emits the signal the list sends when the operator picks an item. That alone does not move
    // the list's own index, so what the new window shows further down must have come through the
    // page.
    find<QComboBox>("Set EDID Mode")->activated(14);
    find<QComboBox>("Copy EDID From")->activated(6);
    find<QComboBox>("Download EDID target")->activated(8);
    EXPECT_EQ(logic().modeIndex(), 14);
    // A status read asks input by input; only answers it waits for fill the labels.
    logic().clickStatus();
    // The third byte is the input asked about and the fifth its EDID. IN3 gets 0x0E, which is 14,
    // the index of "DVI 1920X1200 " in the mode list; the status label shows it without the
    // trailing space.
    for (std::uint8_t n = 1; n <= 3; ++n)
        serial().receive(frameOf({0x01, 0x0C, n, 0x00, static_cast<std::uint8_t>(n == 3 ? 0x0E : 0x00)}));
    EXPECT_EQ(find<QLabel>("IN3 EDID")->text(), "DVI 1920X1200");
    EXPECT_EQ(find<QLabel>("IN3 EDID")->accessibleDescription(), "DVI 1920X1200");

    makeWidget();
    EXPECT_EQ(find<QComboBox>("Set EDID Mode")->currentText(), "DVI 1920X1200 ");
    EXPECT_EQ(find<QComboBox>("Copy EDID From")->currentText(), "HDMI OUT G");
    EXPECT_EQ(find<QComboBox>("Download EDID target")->currentText(), "All Inputs");
    // The readings are not carried over: IN3 is back to the default text although the page was
    // told otherwise before.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(find<QLabel>(QStringLiteral("IN%1 EDID").arg(n))->text(), "Default EDID") << n;
}

TEST_F(EdidPageWidgetTest, ButtonsDriveThePage) {
    find<QPushButton>("Set EDID")->click();
    // Comparing the whole list also proves that building the page wrote nothing. The last byte
    // brings the sum of the frame to a multiple of 256: A5 + 5B + 03 + 08 + F0 + 05 = 200 in
    // hexadecimal.
    EXPECT_EQ(serial().writtenHex(), std::vector<std::string>{"A5 5B 03 08 F0 00 00 00 00 00 00 00 05"});
    EXPECT_TRUE(popups.busy.shown());
    // The set command is answered before the next button is pressed, so that the status request
    // can go out.
    serial().receive(frameOf({0x88, 0x88}));
    find<QPushButton>("Status")->click();
    EXPECT_EQ(serial().writtenHex().back(), "A5 5B 01 0C 01 00 00 00 00 00 00 00 F2");
}

TEST_F(EdidPageWidgetTest, AnOpenedFileShowsWhatItHoldsAndARefusedOneWhy) {
    const std::string path = "/edid/Valve.bin";
    files.contents[path] = edid::readEdidFile("Valve-VLV91A8-0D0D5252BAC3.bin");
    files.openAnswer = path;
    find<QAbstractButton>("Open")->click();
    // The expected texts come from the decoder itself, so this checks what is shown and where, not
    // the decoding.
    const edid::EdidInfo info = edid::decodeEdid(files.contents[path]);
    EXPECT_EQ(find<QLineEdit>("EDID file")->text(), QString::fromStdString(path));
    QLabel* view = find<QLabel>("EDID file contents");
    EXPECT_EQ(view->text(), QString::fromStdString(info.summary()));
    EXPECT_EQ(view->toolTip(), QString::fromStdString(info.longForm()));
    EXPECT_TRUE(find<QLineEdit>("EDID file")->toolTip().contains(QString::fromStdString(info.longForm())));

    // One byte short of 256, so the size alone is the reason for refusal. The path edit keeps the
    // last accepted file while the contents line and the notice speak of the refused one.
    files.contents["/edid/short.bin"] = Bytes(255, 0);
    files.openAnswer = "/edid/short.bin";
    find<QAbstractButton>("Open")->click();
    EXPECT_EQ(find<QLineEdit>("EDID file")->text(), QString::fromStdString(path));
    EXPECT_EQ(view->text(), "short.bin refused: 255 bytes: an EDID file has 128 or 256 bytes");
    EXPECT_TRUE(view->property("refused").toBool());
    EXPECT_EQ(popups.notice.text(), "Please select the correct EDID file!");

    // A reason longer than the line is never cut without a sign: an ellipsis, and whole in the
    // tooltip and the description.
    const std::string longName = "/edid/" + std::string(60, 'n') + ".bin";
    files.contents[longName] = Bytes(255, 0);
    files.openAnswer = longName;
    find<QAbstractButton>("Open")->click();
    const QString whole = QString::fromStdString(
        std::string(60, 'n') + ".bin refused: 255 bytes: an EDID file has 128 or 256 bytes");
    EXPECT_TRUE(view->text().endsWith(QChar(0x2026))) << view->text().toStdString();
    EXPECT_LE(view->fontMetrics().horizontalAdvance(view->text()), view->width());
    EXPECT_EQ(view->toolTip(), whole);
    EXPECT_EQ(view->accessibleDescription(), whole);
}

// Input names: whole under each status line up to twelve characters, after each input in the open
// target lists; a longer one is whole in the tooltip and the description.
TEST_F(EdidPageWidgetTest, InputNamesShowWholeInTheStatusListAndTheTargetLists) {
    // Indexes count from 0, so these are IN1, IN5 and IN8. The first two are exactly twelve
    // characters long, the second in a wide letter as the hard case for the width, and the third
    // is too long for its line.
    MatrixNames names;
    names.inputs[0] = "Lectern PC 2";
    names.inputs[4] = "WWWWWWWWWWWW";
    names.inputs[7] = "WWWWWWWWWWWWWWWWWWWWWWWW";
    widget->setNames(names);
    // A child of a window that was not shown never counts as visible, and the checks below depend
    // on visibility.
    widget->show();
    ASSERT_EQ(widget->findChildren<QLabel*>(QStringLiteral("inputName")).size(), 8);
    // Name lines are found by place, since they share one object name. For IN1 the row is at y 282
    // and 16 high, so bottom() is 297 and its name must start at 300, at the same x.
    const auto lineUnder = [&](const char* value) {
        const QRect row = placeOf(find<QLabel>(value));
        for (QLabel* l : widget->findChildren<QLabel*>(QStringLiteral("inputName")))
            if (placeOf(l).x() == row.x() && placeOf(l).y() == row.bottom() + 3) return l;
        ADD_FAILURE() << "no name under " << value;
        // The cast keeps both returns of the lambda at one type; a bare nullptr would not compile
        // with the deduced return type.
        return static_cast<QLabel*>(nullptr);
    };
    for (const char* row : {"IN1 EDID", "IN5 EDID"}) {
        QLabel* line = lineUnder(row);
        ASSERT_TRUE(line);
        SCOPED_TRACE(row);
        EXPECT_TRUE(line->isVisible());
        EXPECT_FALSE(line->text().endsWith(QChar(0x2026))) << line->text().toStdString();
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width());
    }
    EXPECT_EQ(lineUnder("IN1 EDID")->text(), "Lectern PC 2");
    EXPECT_FALSE(lineUnder("IN2 EDID")->isVisible());
    EXPECT_TRUE(lineUnder("IN8 EDID")->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(find<QLabel>("IN8 EDID")->toolTip(), "IN8: WWWWWWWWWWWWWWWWWWWWWWWW");
    EXPECT_EQ(find<QLabel>("IN8 EDID")->accessibleDescription(), "Default EDID (WWWWWWWWWWWWWWWWWWWWWWWW)");
    EXPECT_EQ(find<QLabel>("IN2 EDID")->accessibleDescription(), "Default EDID");

    for (const char* name : {"Set EDID Mode target", "Copy EDID target", "Download EDID target"}) {
        SCOPED_TRACE(name);
        QComboBox* list = find<QComboBox>(name);
        // The box keeps the item itself; the open list says the name after it, whole.
        EXPECT_EQ(list->currentText(), "IN1");
        EXPECT_EQ(list->toolTip(), "IN1: Lectern PC 2");
        EXPECT_EQ(list->accessibleDescription(), "Lectern PC 2");
        QStyleOptionViewItem option;
        // Gives the delegate the font and style state of the open list, so that its size hint is
        // the one the list would use.
        option.initFrom(list->view());
        const QModelIndex fifth = list->model()->index(4, 0);
        const QSize wanted = list->itemDelegate()->sizeHint(option, fifth);
        // The open list must be at least as wide as its widest tested item, or the name would be
        // cut. In whole pixels, greater than the text width less 1 means at least the text width.
        EXPECT_GE(list->view()->minimumWidth(), wanted.width());
        EXPECT_GT(wanted.width(), list->fontMetrics().horizontalAdvance("IN5   WWWWWWWWWWWW") - 1);
        EXPECT_EQ(list->itemData(7, Qt::ToolTipRole).toString(), "IN8: WWWWWWWWWWWWWWWWWWWWWWWW");
    }
    // The choice is made in the page, not in the list, to show that the tooltip follows the page
    // as well.
    logic().selectSetTarget(4);
    EXPECT_EQ(find<QComboBox>("Set EDID Mode target")->toolTip(), "IN5: WWWWWWWWWWWW");
}

// After a loss the EDIDs read are still shown but faded, and say so; an input read again is current.
TEST_F(EdidPageWidgetTest, EdidsReadBeforeALossAreShownFaded) {
    QLabel* first = find<QLabel>("IN1 EDID");
    QLabel* second = find<QLabel>("IN2 EDID");
    // The normal colour is taken before anything is read; each later check for faded or current
    // compares with it.
    const QColor current = textColour(first);
    logic().linkLost(LinkLoss::Serial);
    EXPECT_EQ(textColour(first), current) << "nothing read yet: nothing stale";

    logic().clickStatus();
    for (std::uint8_t n = 1; n <= 8; ++n) serial().receive(frameOf({0x01, 0x0C, n, 0x00, 0x00}));
    const QString read = first->text();
    logic().linkLost(LinkLoss::Serial);
    EXPECT_EQ(first->text(), read) << "what was read stays";
    EXPECT_NE(textColour(first), current);
    EXPECT_TRUE(first->accessibleDescription().endsWith("stale: read before the link was lost"));
    EXPECT_EQ(first->toolTip(), "Read before the link was lost");

    // The link back and the inputs read again.
    logic().clickStatus();
    // Just one of the eight inputs is answered, so IN1 is current again while IN2 stays faded. The
    // stale mark is kept per input, not for the whole page.
    serial().receive(frameOf({0x01, 0x0C, 1, 0x00, 0x00}));
    EXPECT_EQ(textColour(first), current);
    EXPECT_EQ(first->toolTip(), "");
    EXPECT_NE(textColour(second), current) << "not read again yet";
}

// "User define" keeps its text; its tooltip and description say what was downloaded from here.
TEST_F(EdidPageWidgetTest, UserDefineSaysWhatWasLastDownloadedFromHere) {
    // The key is the input number counted from 1. The widget's callback reads this map by
    // reference, so later changes here are what it finds when it asks again.
    std::map<int, std::string> notes = {
        {3, "DELL U2412M; DEL A021; 1920x1200 60 Hz (dell.bin, 2026-12-26 04:05)"}};
    // The count comes first because operator[] would add an empty entry for an input without a
    // note.
    widget->setDownloadNote([&notes](int n) { return notes.count(n) ? notes[n] : std::string(); });
    logic().clickStatus();
    for (std::uint8_t n = 1; n <= 8; ++n)
        serial().receive(
            frameOf({0x01, 0x0C, n, 0x00, static_cast<std::uint8_t>(n == 3 || n == 4 ? 0x17 : 0x00)}));
    QLabel* third = find<QLabel>("IN3 EDID");
    EXPECT_EQ(third->text(), "User define");
    EXPECT_EQ(third->toolTip(),
              QString::fromStdString("User define\nLast downloaded from here: " + notes[3]));
    EXPECT_EQ(third->accessibleDescription(),
              QString::fromStdString("User define, last downloaded from here: " + notes[3]));
    // Downloaded by someone else: nothing known here.
    EXPECT_EQ(find<QLabel>("IN4 EDID")->toolTip(), "");
    EXPECT_EQ(find<QLabel>("IN4 EDID")->accessibleDescription(), "User define");

    // Read as another EDID, the note is not said even while the record would still be there.
    logic().clickStatus();
    for (std::uint8_t n = 1; n <= 8; ++n) serial().receive(frameOf({0x01, 0x0C, n, 0x00, 0x00}));
    EXPECT_NE(third->text(), "User define");
    EXPECT_EQ(third->toolTip(), "");
    // A record changed from outside is shown when the program says so.
    notes[4] = "LG TV (lg.bin)";
    logic().clickStatus();
    for (std::uint8_t n = 1; n <= 8; ++n) serial().receive(frameOf({0x01, 0x0C, n, 0x00, 0x17}));
    notes[4] = "Samsung (s.bin)";
    // The map changed without a new reading, so the widget has to be told to ask for its notes
    // again.
    widget->showDownloads();
    EXPECT_EQ(find<QLabel>("IN4 EDID")->toolTip(), "User define\nLast downloaded from here: Samsung (s.bin)");
    // Another matrix, chosen while the page was not shown: shown again, it says that one's.
    widget->show();
    widget->hide();
    notes[4] = "Eizo (e.bin)";
    widget->show();
    EXPECT_EQ(find<QLabel>("IN4 EDID")->toolTip(), "User define\nLast downloaded from here: Eizo (e.bin)");
}

}  // namespace
}  // namespace tessaroute::testing
