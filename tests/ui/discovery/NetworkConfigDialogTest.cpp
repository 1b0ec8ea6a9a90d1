/*
 * Drives the network settings dialog on fakes and checks its layout, what its edits hold and
 * accept, and what leaves on the socket. A test opens the dialog through the logic object, which
 * fills the edits from the link state and the MAC string, then works the widgets with simulated
 * clicks and keys. OK either sends one broadcast and hides the dialog, or keeps it open with a
 * refusal in the faulty row; Cancel and Close hide it and send nothing. The logic and the tests
 * share one link state, so a changed matrix address shows at the next open.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "discovery/NetworkConfigDialog.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "support/Fakes.h"

namespace tessaroute::testing {
namespace {

using Group = NetConfigEdits::Group;

// The member order matters. The logic is built from the five members above it and the dialog from
// the logic and its owner. The dialog is a Qt child of the owner but also a plain member, so it
// has to be destroyed first: a child still attached would be deleted by the owner.
struct NetworkConfigDialogTest : ::testing::Test {
    VirtualClock clock;
    LinkState state;
    Popups popups;
    RecordingMainWindow mainWindow;
    FakeDiscoverySocket socket;
    NetworkConfig logic{state, socket, popups, mainWindow, clock.create()};
    QWidget owner;
    NetworkConfigDialog dialog{logic, &owner};

    NetworkConfigDialogTest() {
        owner.resize(1160, 550);
        state.matrixAddress = "192.168.1.20";
    }
    // The twelve digits fill the six MAC edits in pairs, 00 11 22 33 44 55, so index 2 shows "22"
    // and index 5 shows "55".
    void open() { logic.open("001122334455"); }
    template <typename T>
    T* named(const QString& name) {
        for (T* w : dialog.findChildren<T*>())
            if (w->accessibleName() == name) return w;
        // This marks the test failed but lets it run on, so a caller that uses the result must
        // check for null first.
        ADD_FAILURE() << "no control named " << name.toStdString();
        return nullptr;
    }
    // Maps through any nested parents, so the result is in dialog coordinates whatever the
    // widget's own parent is.
    QRect placeOf(QWidget* w) { return QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()); }
    // Selecting first makes the keys replace the old text. Real key events are used because
    // setText would bypass a validator, and the filtering of keys is part of what is tested.
    void type(Group group, int index, const QString& text) {
        QLineEdit* e = dialog.edit(group, index);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
};

TEST_F(NetworkConfigDialogTest, ControlsSitAtTwoPixelsPerDialogUnit) {
    EXPECT_EQ(dialog.size(), QSize(376, 458));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
    struct Place {
        const char* name;
        QRect rect;
    };
    // The numbers can be checked against each other: octets step by 50 (80, 130, 180, 230), MAC
    // bytes by 42 (78 + 5 * 42 = 288), and Close ends at 346 + 30 = 376, the dialog's width.
    const Place places[] = {
        {" TCP  Configuration", {0, 0, 354, 24}},
        {"Close", {346, 0, 30, 24}},
        {"Device Information", {28, 38, 318, 396}},
        {"Auto IP", {80, 88, 110, 20}},
        {"Static IP", {214, 88, 120, 20}},
        {"IP Address", {80, 126, 200, 20}},
        {"IP address octet 1", {80, 150, 32, 24}},
        {"IP address octet 4", {230, 150, 32, 24}},
        {"Subnet mask octet 2", {130, 212, 32, 24}},
        {"Gateway octet 3", {180, 274, 32, 24}},
        {"MAC byte 1", {78, 334, 26, 24}},
        {"MAC byte 6", {288, 334, 26, 24}},
        {"OK", {88, 390, 72, 24}},
        {"Cancel", {220, 390, 72, 24}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        QWidget* w = named<QWidget>(QString::fromUtf8(p.name));
        ASSERT_TRUE(w);
        EXPECT_EQ(placeOf(w), p.rect);
    }
}

TEST_F(NetworkConfigDialogTest, EveryEditHasItsName) {
    for (Group g : {Group::Address, Group::Mask, Group::Gateway, Group::Mac})
        for (int i = 0; i < NetConfigEdits::count(g); ++i)
            EXPECT_EQ(dialog.edit(g, i)->accessibleName().toStdString(), NetConfigEdits::fieldName(g, i));
    // Three groups of four octets and six MAC bytes make 18, so no line edit exists beside the
    // named ones.
    EXPECT_EQ(dialog.findChildren<QLineEdit*>().size(), 18);
}

TEST_F(NetworkConfigDialogTest, OpensFilledInAutoIpAndStaticIpEnablesTheAddressEdits) {
    EXPECT_FALSE(dialog.isVisible());
    open();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.autoIpButton()->isChecked());
    EXPECT_EQ(dialog.edit(Group::Address, 3)->text(), "20");
    EXPECT_EQ(dialog.edit(Group::Gateway, 3)->text(), "1");
    EXPECT_EQ(dialog.edit(Group::Mask, 0)->text(), "255");
    EXPECT_EQ(dialog.edit(Group::Mac, 5)->text(), "55");
    EXPECT_FALSE(dialog.edit(Group::Address, 0)->isEnabled());
    EXPECT_FALSE(dialog.edit(Group::Mask, 0)->isEnabled());
    // The MAC can be edited even in Auto IP mode; only the address groups follow the mode.
    EXPECT_TRUE(dialog.edit(Group::Mac, 0)->isEnabled());

    QTest::mouseClick(dialog.staticIpButton(), Qt::LeftButton);
    EXPECT_EQ(logic.mode(), AddressMode::Static);
    EXPECT_TRUE(dialog.edit(Group::Address, 0)->isEnabled());
    EXPECT_TRUE(dialog.edit(Group::Gateway, 3)->isEnabled());
    QTest::mouseClick(dialog.autoIpButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.edit(Group::Address, 0)->isEnabled());
}

TEST_F(NetworkConfigDialogTest, TypedValuesGoOutWithOkAndTheDialogHides) {
    open();
    QTest::mouseClick(dialog.staticIpButton(), Qt::LeftButton);
    type(Group::Address, 3, "5x0");  // digits only
    EXPECT_EQ(dialog.edit(Group::Address, 3)->text(), "50");
    type(Group::Mac, 0, "0a");  // upper case, hexadecimal only
    EXPECT_EQ(dialog.edit(Group::Mac, 0)->text(), "0A");
    EXPECT_EQ(logic.text(Group::Mac, 0), "0A");
    type(Group::Mac, 1, "zz1");
    EXPECT_EQ(dialog.edit(Group::Mac, 1)->text(), "1");
    // Puts a full byte back after the filter check, so that the frame below has a known value
    // here.
    type(Group::Mac, 1, "11");
    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(socket.broadcasts.size(), 1u);
    EXPECT_EQ(toHex(ByteView(socket.broadcasts[0].first).subspan(6, 4)), "C0 A8 01 32");
    EXPECT_EQ(toHex(ByteView(socket.broadcasts[0].first).subspan(19, 2)), "0A 11");
}

TEST_F(NetworkConfigDialogTest, ABadEditIsRefusedBesideItsRowWholeAndInsideTheDialog) {
    owner.show();
    open();
    QTest::mouseClick(dialog.staticIpButton(), Qt::LeftButton);
    for (const auto& [group, index, text, why] :
         {std::tuple{Group::Address, 2, "256", "IP address octet 3 must be 0 to 255"},
          std::tuple{Group::Address, 3, "1", "IP address equals the gateway"},
          std::tuple{Group::Mask, 2, "253", "Subnet mask must be contiguous"}}) {
        SCOPED_TRACE(why);
        // The dialog stays open from one case to the next, so the edits spoiled by the last case
        // are put right before the new bad value goes in. Otherwise an earlier fault could be the
        // one refused. In the mask case, 253 is 11111101 in binary, a zero between ones.
        type(Group::Address, 2, "1");
        type(Group::Address, 3, "20");
        type(Group::Mask, 2, "255");
        type(group, index, text);
        // An address ending in 1 moves the suggested gateway off it; the operator puts it back.
        if (group == Group::Address && index == 3) type(Group::Gateway, 3, "1");
        dialog.okButton()->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(popups.notice.shown());
        QLabel* refusal = named<QLabel>(why);
        ASSERT_NE(refusal, nullptr);
        EXPECT_TRUE(refusal->isVisible());
        // It takes the place of the row's name, which it names itself.
        EXPECT_FALSE(named<QLabel>(group == Group::Mask ? "Subnet mask" : "IP Address")->isVisible());
        // Whole, and inside the dialog, on the line of its row's name.
        EXPECT_LE(refusal->fontMetrics().horizontalAdvance(refusal->text()), refusal->width());
        EXPECT_TRUE(dialog.rect().contains(placeOf(refusal)));
        // The reason is attached to the first edit of the row, whichever octet was wrong.
        EXPECT_EQ(dialog.edit(group, 0)->accessibleDescription().toStdString(), why);
        EXPECT_TRUE(socket.broadcasts.empty());
    }
}

TEST_F(NetworkConfigDialogTest, CancelAndCloseHideWithoutSendingAndShowingAgainRefills) {
    open();
    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    open();
    // This edit is thrown away by Close: the last line of the test finds "22" again.
    type(Group::Mac, 2, "AB");
    dialog.closeButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(socket.broadcasts.empty());

    state.matrixAddress = "10.0.0.9";
    open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.edit(Group::Address, 0)->text(), "10");
    EXPECT_EQ(dialog.edit(Group::Mac, 2)->text(), "22");
}

TEST_F(NetworkConfigDialogTest, DraggingTheSurfaceMovesTheDialog) {
    open();
    const QPoint start = dialog.pos();
    QWidget* surface = named<QLabel>("IP Address");
    ASSERT_TRUE(surface);
    const QPoint at = surface->mapTo(&dialog, QPoint(5, 5));
    // Events are built by hand to control the global positions. The press goes to a label, so a
    // drag can begin on a child and not just on the bare dialog; the move and release then go to
    // the dialog itself.
    QMouseEvent press(QEvent::MouseButtonPress, at, dialog.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    const QPoint to = at + QPoint(40, 25);
    // A move has no button of its own, but the left one must be in the held set for this to be a
    // drag. The release is the reverse: it names the button and holds none.
    QMouseEvent move(QEvent::MouseMove, to, dialog.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, dialog.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&dialog, &release);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 25));
}

}  // namespace
}  // namespace tessaroute::testing
