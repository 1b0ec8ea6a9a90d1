/*
 * Drives the General page through its real controls, on fakes that stand in for the serial port,
 * the port probe, the clock and the network search. A test finds a control by its accessible name,
 * clicks it, plays the matrix's answers into the fake port and checks texts, colours,
 * descriptions, written frames or the pixels of a grabbed picture. connectCom() has to come before
 * any serial reading, and whatever makes the page write new queries needs another
 * answerEverySerialQuery(). Both share one counter for the length of a test, so no frame is
 * answered twice.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <memory>

#include "general/GeneralPageWidget.h"
#include "link/VirtualClock.h"
#include "support/Fakes.h"
#include "support/TextColour.h"

namespace tessaroute::testing {
namespace {

// The rig is a base class and the widget a member, so the fakes exist before the page widget is
// built and outlive it when the fixture is destroyed.
struct GeneralPageWidgetTest : ::testing::Test, AppRig {
    std::unique_ptr<PageWidget> widget;

    GeneralPageWidgetTest() {
        probe.present = {3, 7};
        widget = std::make_unique<GeneralPageWidget>(pages.get<GeneralPage>(PageId::General));
        serial().presentPorts = {{3, true}};
    }
    FakeSerialPort& serial() { return *serialPorts.made.at(0); }
    GeneralPage& logic() { return static_cast<GeneralPageWidget&>(*widget).logic(); }

    // Returns the first child of type T whose accessible name matches exactly, spaces included:
    // "Matrix  IP" has two and "Enable Beep " ends with one. Some names follow the state, so
    // "Connect" is found only while the port is closed.
    template <typename T>
    T* find(const QString& accessibleName) {
        for (T* w : widget->findChildren<T*>())
            if (w->accessibleName() == accessibleName) return w;
        // The function returns a value, so an ASSERT macro cannot be used here; the failure is
        // recorded and the caller gets nullptr.
        ADD_FAILURE() << "no control named " << accessibleName.toStdString();
        return nullptr;
    }
    // The control a name stands for: the list rather than its label, the frame rather than the
    // mode button of the same text.
    QWidget* placed(const QString& name) {
        QWidget* best = nullptr;
        for (QWidget* c : widget->findChildren<QWidget*>()) {
            if (c->accessibleName() != name || qobject_cast<QLineEdit*>(c)) continue;
            // A list replaces whatever was found before, and a frame replaces anything but a list,
            // so it does not matter which kind comes first. For "COM Control Mode" the frame wins
            // over the radio button.
            if (!best || qobject_cast<QComboBox*>(c) ||
                (qobject_cast<QGroupBox*>(c) && !qobject_cast<QComboBox*>(best)))
                best = c;
        }
        return best;
    }
    // Index of the first written frame not yet looked at. Frames that match no query below are
    // passed over for good as well.
    std::size_t answered = 0;
    // "Connect" and its device read answered.
    void connectCom() {
        find<QPushButton>("Connect")->click();
        answerEverySerialQuery();
    }
    QRect placeOf(QWidget* w) { return QRect(w->mapTo(widget.get(), QPoint(0, 0)), w->size()); }

    // Answers the device and port queries written since the last call.
    void answerEverySerialQuery() {
        // The size is read again on each round, since an answer can make the page write its next
        // query; a chain of queries is thus answered in one call.
        for (; answered < serial().written.size(); ++answered) {
            // A copy, because receive() may lead to another write, and a growing list could move
            // the frame while the conditions below still read it.
            const Bytes sent = serial().written[answered];
            if (sent[2] == 0x01 && sent[3] == 0x01) serial().receive(frameOf({0x01, 0x01, 0x01}));
            // 08 and 08 are the size, shown as "8X8"; in the next answer 01 and 02 become
            // "Version: 1.2".
            if (sent[2] == 0x01 && sent[3] == 0x02) serial().receive(frameOf({0x01, 0x02, 0x08, 0x00, 0x08}));
            if (sent[2] == 0x01 && sent[3] == 0x03) serial().receive(frameOf({0x01, 0x03, 0x01, 0x00, 0x02}));
            // The port number comes back in the answer. Odd ports get 00 for connected and even
            // ones FF for disconnected, so one reading yields both texts and both colours.
            if (sent[2] == 0x01 && (sent[3] == 0x04 || sent[3] == 0x05))
                serial().receive(
                    frameOf({0x01, sent[3], sent[4], 0x00, std::uint8_t(sent[4] % 2 ? 0x00 : 0xFF)}));
        }
    }
};

// Places are in page pixels. At two pixels to a unit, 656 x 482 is 328 x 241 units, and the
// numbers in the table are all even for the same reason.
TEST_F(GeneralPageWidgetTest, ControlsSitAtTwoPixelsPerDialogUnit) {
    EXPECT_EQ(widget->size(), QSize(656, 482));
    struct Place {
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {"Control Mode Select", {14, 14, 294, 106}},
        {"COM Control Mode", {14, 138, 294, 106}},
        {"TCP Control Mode", {14, 262, 294, 136}},
        {"Status", {352, 324, 78, 28}},
        {"Clear", {502, 324, 78, 28}},
        {"Search", {30, 356, 60, 28}},
        {"Config...", {108, 356, 60, 28}},
        {"Port", {30, 198, 142, 28}},
        {"Matrix  IP", {30, 316, 142, 28}},
        {"COM link state", {238, 160, 32, 32}},
        {"TCP link state", {238, 284, 32, 32}},
        {"IN1", {324, 46, 160, 24}},
        {"OUTH", {486, 270, 160, 24}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = placed(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(placeOf(w), p.rect);
        // The page is not shown here, so isVisible() would be false throughout; isVisibleTo() asks
        // whether the control would appear along with the page.
        EXPECT_TRUE(w->isVisibleTo(widget.get()));
    }
    const QRect beep = placeOf(find<QCheckBox>("Enable Beep "));
    EXPECT_EQ(beep.topLeft(), QPoint(14, 412));
    EXPECT_EQ(find<QRadioButton>("COM Control Mode")->text(), "COM Control Mode");
}

// The list follows the probe on the virtual clock: with port 3 gone and the clock 500 further on,
// COM7 is the only entry and has become the current one.
TEST_F(GeneralPageWidgetTest, PortListShowsComNamesWithTheDevicePathAsTooltip) {
    auto* list = find<QComboBox>("Port");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), "COM3");
    EXPECT_EQ(list->itemText(1), "COM7");
    EXPECT_EQ(list->itemData(0, Qt::ToolTipRole).toString(), "/dev/fake3");
    EXPECT_EQ(list->itemData(1, Qt::ToolTipRole).toString(), "/dev/fake7");
    probe.present = {7};
    clock.advance(500);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->currentText(), "COM7");
}

// The open state needs no answer from the matrix: the click alone renames the button, changes the
// icon's description and locks the port list. Switching to TCP mode then frees the address list
// and disables the COM button.
TEST_F(GeneralPageWidgetTest, ComConnectShowsTheOpenLinkAndLocksTheList) {
    auto* button = find<QPushButton>("Connect");
    auto* icon = find<QLabel>("COM link state");
    EXPECT_EQ(icon->accessibleDescription(), "Disconnected");
    button->click();
    EXPECT_EQ(button->text(), "Disconnect");
    EXPECT_EQ(button->accessibleName(), "Disconnect");
    EXPECT_EQ(icon->accessibleDescription(), "Connected");
    EXPECT_FALSE(find<QComboBox>("Port")->isEnabled());
    EXPECT_FALSE(find<QComboBox>("Matrix  IP")->isEnabled());

    find<QRadioButton>("TCP Control Mode")->click();
    EXPECT_TRUE(find<QComboBox>("Matrix  IP")->isEnabled());
    EXPECT_FALSE(button->isEnabled());
}


TEST_F(GeneralPageWidgetTest, PortLinesAreColouredAndNamed) {
    connectCom();
    find<QPushButton>("Status")->click();
    clock.advance(200);
    answerEverySerialQuery();
    auto* in1 = find<QLabel>("IN1");
    auto* in2 = find<QLabel>("IN2");
    EXPECT_EQ(in1->text(), "HDMI IN1: Connect");
    EXPECT_EQ(in1->accessibleDescription(), "HDMI IN1: Connect");
    EXPECT_EQ(textColour(in1), QColor(0x00, 0xff, 0x00));
    EXPECT_EQ(in2->text(), "HDMI IN2: Disconnect");
    EXPECT_EQ(textColour(in2), QColor(0xff, 0x00, 0x00));
    EXPECT_EQ(find<QLabel>("OUTA")->text(), "HDMI OUTA: Connect");
    find<QPushButton>("Clear")->click();
    EXPECT_EQ(in1->text(), "");
}

// After a loss, what was read is still shown but faded, the device and version lines as well as
// the port lines: the matrix at the other end may since be another. A new reading makes it current.
TEST_F(GeneralPageWidgetTest, WhatWasReadBeforeALossIsShownFaded) {
    connectCom();
    find<QPushButton>("Status")->click();
    clock.advance(200);
    answerEverySerialQuery();
    clock.advance(5000);
    answerEverySerialQuery();
    auto* in1 = find<QLabel>("IN1");
    // These two lines carry the reading itself as their accessible name, so they can be found only
    // after the size and version answers arrived.
    auto* device = find<QLabel>("Device: HDMI MATRIX 8X8");
    auto* version = find<QLabel>("Version: 1.2");
    ASSERT_TRUE(in1 && device && version);
    const QColor deviceInk = textColour(device);
    EXPECT_EQ(textColour(in1), QColor(0x00, 0xff, 0x00));
    EXPECT_EQ(device->accessibleDescription(), "");

    // The loss is reported straight to the page logic and does not close the port, which is why
    // the button is still named "Disconnect" further down.
    logic().linkLost(LinkLoss::Serial);
    EXPECT_EQ(in1->text(), "HDMI IN1: Connect") << "what was read stays";
    EXPECT_NE(textColour(in1), QColor(0x00, 0xff, 0x00));
    for (QLabel* line : {device, version}) {
        SCOPED_TRACE(line->text().toStdString());
        EXPECT_NE(textColour(line), deviceInk);
        EXPECT_EQ(textColour(line), textColour(version)) << "both alike";
        EXPECT_EQ(line->accessibleDescription(), "stale: read before the link was lost");
    }

    // The port the loss came from is closed by the window; here the operator closes and opens it.
    find<QPushButton>("Disconnect")->click();
    connectCom();
    clock.advance(5000);
    answerEverySerialQuery();
    for (QLabel* line : {device, version}) {
        SCOPED_TRACE(line->text().toStdString());
        EXPECT_EQ(textColour(line), deviceInk) << "read again on this link";
        EXPECT_EQ(line->accessibleDescription(), "");
    }
}

// A name sits whole under its line in a colour of its own; the line's text is unchanged.
TEST_F(GeneralPageWidgetTest, PortLinesShowTheNamesWholeUnderTheirTexts) {
    connectCom();
    find<QPushButton>("Status")->click();
    clock.advance(200);
    answerEverySerialQuery();
    MatrixNames names;
    names.inputs[0] = "<PC>";
    names.outputs[0] = "Projector";
    static_cast<GeneralPageWidget&>(*widget).setNames(names);
    auto* in1 = find<QLabel>("IN1");
    EXPECT_EQ(in1->accessibleDescription(), "HDMI IN1: Connect (<PC>)");
    EXPECT_EQ(in1->text(), "HDMI IN1: Connect");
    EXPECT_EQ(textColour(in1), QColor(0x00, 0xff, 0x00)) << "the text keeps its colour";
    // Finds a name label by object name and text, among labels that would show. Without the
    // visibility condition a hidden, empty label could match the search for "" below.
    const auto nameLine = [this](const QString& text) -> QLabel* {
        for (QLabel* l : widget->findChildren<QLabel*>())
            if (l->objectName() == "portName" && l->text() == text && l->isVisibleTo(widget.get())) return l;
        return nullptr;
    };
    for (const QString& name : {QStringLiteral("<PC>"), QStringLiteral("Projector")}) {
        QLabel* line = nameLine(name);
        ASSERT_NE(line, nullptr) << name.toStdString();
        EXPECT_EQ(line->textFormat(), Qt::PlainText) << "a name is never markup";
        EXPECT_LE(line->fontMetrics().horizontalAdvance(name), line->width()) << "whole";
    }
    // Under its own line, clear of the next one.
    QLabel* pc = nameLine("<PC>");
    // geometry() counts from the parent, so these comparisons need the name and port lines to be
    // siblings. The name's bottom edge may lie up to 2 pixels below the top of IN2's line.
    EXPECT_GE(pc->geometry().top(), in1->geometry().top() + in1->fontMetrics().height());
    EXPECT_LE(pc->geometry().bottom(), find<QLabel>("IN2")->geometry().top() + 2);
    // A name of the longest kept length, in ordinary words, fits as well.
    EXPECT_LE(pc->fontMetrics().horizontalAdvance(QStringLiteral("Conference room 2 beamer")), pc->width());
    EXPECT_EQ(find<QLabel>("OUTA")->accessibleDescription(), "HDMI OUTA: Connect (Projector)");
    EXPECT_EQ(find<QLabel>("IN2")->text(), "HDMI IN2: Disconnect") << "no name, no change";
    EXPECT_EQ(nameLine(""), nullptr) << "no empty name line shows";
    EXPECT_EQ(find<QLabel>("IN2")->accessibleDescription(), "HDMI IN2: Disconnect");

    static_cast<GeneralPageWidget&>(*widget).setNames({});
    EXPECT_EQ(in1->text(), "HDMI IN1: Connect");
    EXPECT_EQ(in1->accessibleDescription(), "HDMI IN1: Connect");
}

// Both switches are check boxes with a tick (not radio-like discs), IR below beep; after a lost link
// they show the setting as unknown until the matrix reports it again.
TEST_F(GeneralPageWidgetTest, SwitchBoxesShowTheSettingOrThatItIsUnknown) {
    auto* beep = find<QCheckBox>("Enable Beep ");
    auto* ir = find<QCheckBox>("Enable IR Control");
    ASSERT_TRUE(beep && ir);
    EXPECT_TRUE(ir->isVisibleTo(widget.get()));
    EXPECT_EQ(placeOf(ir).left(), placeOf(beep).left());
    EXPECT_GT(placeOf(ir).top(), placeOf(beep).bottom());
    // The box in each of its three states: told apart, and the tick dark on its white box (at
    // least 3:1, as the other controls).
    const auto boxPicture = [beep](Qt::CheckState state) {
        // Without the blocker, setting a state just for a picture would emit the box's signals to
        // whatever is connected. The old state is put back before the blocker ends.
        const QSignalBlocker quiet(beep);
        const Qt::CheckState was = beep->checkState();
        beep->setCheckState(state);
        const QImage picture = beep->grab(QRect(0, 0, beep->height(), beep->height())).toImage();
        beep->setCheckState(was);
        return picture;
    };
    // Relative luminance as used for contrast ratios: each channel is made linear, then weighted.
    // The weights add up to 1, so white gives 1.0 and black 0.
    const auto luminance = [](QColor c) {
        const auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const QImage ticked = boxPicture(Qt::Checked);
    EXPECT_NE(ticked, boxPicture(Qt::Unchecked));
    EXPECT_NE(ticked, boxPicture(Qt::PartiallyChecked));
    EXPECT_NE(boxPicture(Qt::Unchecked), boxPicture(Qt::PartiallyChecked));
    // Takes the darkest of the 7 by 7 pixels around the middle, since the edges of the tick are
    // blended with the white. The ratio 1.05 / (darkest + 0.05) reaches 3 when darkest is at most
    // 0.30.
    double darkest = 1.0;
    const QPoint middle(ticked.width() / 2, ticked.height() / 2);
    for (int y = middle.y() - 3; y <= middle.y() + 3; ++y)
        for (int x = middle.x() - 3; x <= middle.x() + 3; ++x)
            darkest = std::min(darkest, luminance(ticked.pixelColor(x, y)));
    EXPECT_GE((1.0 + 0.05) / (darkest + 0.05), 3.0) << "the tick against its white box";

    connectCom();
    // answerEverySerialQuery() has no answer for the switch settings, so they are fed by hand: 0A
    // reports IR, 0B beep, and a last byte of 00 means on, FF off.
    serial().receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0x00}));
    serial().receive(frameOf({0x01, 0x0B, 0x00, 0x00, 0x00}));
    EXPECT_EQ(beep->checkState(), Qt::Checked);
    EXPECT_EQ(ir->checkState(), Qt::Checked);
    EXPECT_EQ(beep->accessibleDescription(), "on");

    logic().linkLost(LinkLoss::Serial);
    logic().closeCom();
    for (QCheckBox* box : {beep, ir}) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(box->accessibleDescription().startsWith("unknown"));
    }
    connectCom();
    serial().receive(frameOf({0x01, 0x0A, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(ir->checkState(), Qt::Unchecked);
    EXPECT_EQ(beep->checkState(), Qt::PartiallyChecked);
    serial().receive(frameOf({0x01, 0x0B, 0x00, 0x00, 0x00}));
    EXPECT_EQ(beep->checkState(), Qt::Checked);

    // The IR box, like the beep box, changes only on the matrix's confirmation.
    ir->click();
    EXPECT_EQ(ir->checkState(), Qt::Unchecked);
    // The last byte makes the frame add up to 0 modulo 256: A5 + 5B is 0x100, 05 + 01 + 0F is
    // 0x15, and 0x100 - 0x15 is EB.
    EXPECT_EQ(serial().writtenHex().back(), "A5 5B 05 01 0F 00 00 00 00 00 00 00 EB");
    serial().receive(frameOf({0x05, 0x01, 0x0F, 0x00, 0x00}));
    EXPECT_EQ(ir->checkState(), Qt::Checked);
}

TEST_F(GeneralPageWidgetTest, BeepBoxFollowsTheMatrixNotTheClick) {
    connectCom();
    auto* box = find<QCheckBox>("Enable Beep ");
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(serial().writtenHex().back(), "A5 5B 06 01 0F 00 00 00 00 00 00 00 EA");
    serial().receive(frameOf({0x06, 0x01, 0x0F, 0x00, 0x00}));
    EXPECT_TRUE(box->isChecked());
}

// The address is taken over on editingFinished, emitted here by hand because no key is pressed.
// 300 is above 255, so that text is refused and the last good address stays in the state until a
// valid one is entered.
TEST_F(GeneralPageWidgetTest, TypedMatrixAddress) {
    find<QRadioButton>("TCP Control Mode")->click();
    auto* list = find<QComboBox>("Matrix  IP");
    ASSERT_TRUE(list->isEditable());
    list->lineEdit()->setText("10.1.2.3");
    emit list->lineEdit()->editingFinished();
    EXPECT_EQ(state.matrixAddress, "10.1.2.3");
    list->lineEdit()->setText("10.1.2.300");
    emit list->lineEdit()->editingFinished();
    EXPECT_EQ(popups.notice.visibleText(), "Invalid IP address!");
    EXPECT_EQ(state.matrixAddress, "10.1.2.3");
    EXPECT_EQ(list->currentText(), "10.1.2.300") << "the refused text stays for correction";
    list->lineEdit()->setText("10.1.2.30");
    emit list->lineEdit()->editingFinished();
    EXPECT_EQ(state.matrixAddress, "10.1.2.30");
    EXPECT_EQ(list->currentText(), "10.1.2.30");
}

TEST_F(GeneralPageWidgetTest, SearchResultsFillTheMatrixIpList) {
    find<QRadioButton>("TCP Control Mode")->click();
    find<QPushButton>("Search")->click();
    // Bytes 0 to 5 are the MAC and bytes 6 to 9 the address; the zeros between 02 and AB give the
    // 00 pairs in the expected entry.
    Bytes answer(55, 0x00);
    answer[0] = 0x02, answer[5] = 0xAB;
    answer[6] = 192, answer[7] = 168, answer[8] = 0, answer[9] = 9, answer[18] = 0x77, answer[19] = 0x88;
    discovery.receive(answer);
    auto* list = find<QComboBox>("Matrix  IP");
    ASSERT_EQ(list->count(), 1);
    // The entry names the matrix by its MAC too; the field keeps the address "Connect" uses.
    EXPECT_EQ(list->itemText(0), "192.168.0.9  MAC 02:00:00:00:00:AB");
    EXPECT_EQ(list->currentText(), "192.168.0.9");
    // Puts the whole entry into the field, as when it is picked from the list. The MAC has to be
    // split off, or the address would be refused like 10.1.2.300.
    list->lineEdit()->setText(list->itemText(0));
    emit list->lineEdit()->editingFinished();
    EXPECT_EQ(logic().matrixIpText(), "192.168.0.9");
    EXPECT_FALSE(popups.notice.shown()) << "the MAC after the address is no typing error";
}

TEST_F(GeneralPageWidgetTest, RendersToAPicture) {
    connectCom();
    find<QPushButton>("Status")->click();
    clock.advance(200);
    answerEverySerialQuery();  // device, size and version come first in the chain
    const QImage picture = widget->grab().toImage();
    ASSERT_EQ(picture.size(), QSize(656, 482));
    EXPECT_EQ(picture.pixelColor(4, 4), QColor(30, 144, 225));

    // Each port line is drawn in green when connected, in red when not (odd ports answered connected).
    const auto inks = [&](const QString& line) {
        QWidget* label = find<QLabel>(line);
        std::pair<int, int> greenAndRed{0, 0};
        if (!label) return greenAndRed;
        const QRect area = placeOf(label);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Counts pixels close to full ink, so blended edges drop out. The background
                // checked above, 30, 144, 225, counts as neither: its green and its red are both
                // below 160.
                greenAndRed.first += c.green() > 160 && c.red() < 90 && c.blue() < 90;
                greenAndRed.second += c.red() > 160 && c.green() < 90 && c.blue() < 90;
            }
        return greenAndRed;
    };
    // Ports 1 and 3, A as 1 and G as 7 are odd and were answered 00; the second list holds 2, 8, B
    // and H, which are even.
    for (const char* line : {"IN1", "IN3", "OUTA", "OUTG"}) {
        SCOPED_TRACE(line);
        const auto [green, red] = inks(QString::fromLatin1(line));
        EXPECT_GT(green, 20);
        EXPECT_EQ(red, 0);
    }
    for (const char* line : {"IN2", "IN8", "OUTB", "OUTH"}) {
        SCOPED_TRACE(line);
        const auto [green, red] = inks(QString::fromLatin1(line));
        EXPECT_EQ(green, 0);
        EXPECT_GT(red, 20);
    }

    // The small device and version lines under the buttons show what the matrix reported.
    QStringList deviceLines;
    // Labels that are hidden or lie outside the picture are left out, so a line that exists but
    // cannot be seen does not count.
    for (QLabel* label : widget->findChildren<QLabel*>(QStringLiteral("deviceLine")))
        if (label->isVisibleTo(widget.get()) && !placeOf(label).intersected(picture.rect()).isEmpty())
            deviceLines << label->text();
    EXPECT_EQ(deviceLines.value(0), QStringLiteral("Device: HDMI MATRIX 8X8"));
    EXPECT_TRUE(deviceLines.value(1).startsWith(QStringLiteral("Version: ")))
        << deviceLines.join('|').toStdString();
}

}  // namespace
}  // namespace tessaroute::testing
