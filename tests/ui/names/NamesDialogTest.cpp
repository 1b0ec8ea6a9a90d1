/*
 * Drives the names dialog through its own edits and buttons and checks the results in the book,
 * the fake settings and the fake files. The tests open the dialog by calling the editor, so
 * control runs from editor to dialog, and typed text comes back to the book when OK is clicked.
 * Cancel, a refused name and an import leave the stored names as they were. The fixture's members
 * refer to one another, so the order of their declaration matters.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "link/LinkState.h"
#include "names/NamesBook.h"
#include "names/NamesDialog.h"
#include "support/Fakes.h"

namespace tessaroute {
namespace {

using testing::FakeFiles;
using testing::FakeSettings;

// The dialog over its logic on fakes, for a matrix on COM3.
struct NamesDialogTest : ::testing::Test {
    // The body runs after the members are built, and the book's identity function reads the state
    // when it is called. The mode and port therefore have to be set before refresh(), or the book
    // would look up names for a different matrix.
    NamesDialogTest() {
        state.mode = LinkMode::Serial;
        state.comPortNumber = 3;
        book.refresh();
    }

    LinkState state;
    FakeSettings settings;
    FakeFiles files;
    // The function holds this fixture's state by reference through this, so a later change of
    // state shows at the next call.
    NamesBook book{settings, [this] { return identityOf(state, {}); }};
    NamesEditor editor{book, files};
    NamesDialog dialog{editor, nullptr};
};

TEST_F(NamesDialogTest, EveryEditIsNamed) {
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(dialog.inputEdit(n)->accessibleName(), QStringLiteral("Name of input %1").arg(n));
        // Outputs are lettered from their number: 1 gives A, 4 gives D and 8 gives H.
        EXPECT_EQ(dialog.outputEdit(n)->accessibleName(),
                  QStringLiteral("Name of output %1").arg(QChar('A' + n - 1)));
    }
}

TEST_F(NamesDialogTest, OpensModelessAndOkStores) {
    EXPECT_FALSE(dialog.isVisible());
    editor.open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    dialog.inputEdit(3)->setText(QStringLiteral("Laptop"));
    dialog.outputEdit(2)->setText(QStringLiteral("Projector"));
    dialog.okButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(book.names().input(3), "Laptop");
    // The key holds the port entry and the output's number, not its letter; at() throws when the
    // key is missing, which also fails the test.
    EXPECT_EQ(settings.values.at("names/com-COM3/output2"), "Projector");

    // Shown again, it starts from what is stored; Cancel drops the edits.
    editor.open();
    EXPECT_EQ(dialog.inputEdit(3)->text(), QStringLiteral("Laptop"));
    dialog.inputEdit(3)->setText(QStringLiteral("Camera"));
    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(book.names().input(3), "Laptop");
}

TEST_F(NamesDialogTest, OpensOverTheMainWindowThenWhereTheOperatorLeftIt) {
    QWidget owner;
    owner.setGeometry(300, 200, 660, 550);
    owner.show();
    NamesDialog owned{editor, &owner};
    editor.open();
    // Centres of odd sizes round apart by a pixel.
    EXPECT_LE((owned.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    // Closing first makes the next open() a real reopening, which must keep the moved position
    // instead of centring again.
    editor.cancel();
    owned.move(20, 30);
    editor.open();
    EXPECT_EQ(owned.pos(), QPoint(20, 30));
}

TEST_F(NamesDialogTest, ABadNameIsNamedAndNothingStored) {
    editor.open();
    // A lower-case letter is refused as well, and the message gives output 4 by its letter, D.
    dialog.outputEdit(4)->setText(QStringLiteral("d"));
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.noticeLabel()->isVisible());
    EXPECT_EQ(dialog.noticeLabel()->text(),
              QStringLiteral("The name of output D is a port number or letter."));
    EXPECT_TRUE(settings.values.empty());
}

TEST_F(NamesDialogTest, TheWindowFitsTheNoticeLineAndShrinksBackWhenItGoes) {
    const std::string bad = R"({"zones": []})";
    files.contents["/site/bad.json"] = Bytes(bad.begin(), bad.end());
    const std::string good = R"({"inputs": ["Lectern"]})";
    files.contents["/site/good.json"] = Bytes(good.begin(), good.end());
    editor.open();
    // Qt lays a window out again through posted events, so the height is settled after they are
    // processed; the same holds after each import below.
    QCoreApplication::processEvents();
    const int plain = dialog.height();

    files.openAnswer = "/site/bad.json";
    dialog.importButton()->click();
    QCoreApplication::processEvents();
    EXPECT_GT(dialog.height(), plain);

    files.openAnswer = "/site/good.json";
    dialog.importButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.noticeLabel()->isVisible());
    EXPECT_EQ(dialog.height(), plain) << "the rows would spread over the notice's place";
}

TEST_F(NamesDialogTest, ImportFillsTheEditsAndARefusalKeepsThem) {
    editor.open();
    dialog.inputEdit(1)->setText(QStringLiteral("Camera"));
    const std::string good = R"({"inputs": ["Lectern", "", "Laptop"]})";
    files.contents["/site/good.json"] = Bytes(good.begin(), good.end());
    // The inputs here are valid, so an import that filled the edits before it met the unknown key
    // would replace Camera with Lectern.
    const std::string bad = R"({"inputs": ["Lectern"], "zones": []})";
    files.contents["/site/bad.json"] = Bytes(bad.begin(), bad.end());

    files.openAnswer = "/site/bad.json";
    dialog.importButton()->click();
    EXPECT_EQ(dialog.noticeLabel()->text(), QStringLiteral("The file holds an unknown key \"zones\"."));
    EXPECT_EQ(dialog.inputEdit(1)->text(), QStringLiteral("Camera"));

    files.openAnswer = "/site/good.json";
    dialog.importButton()->click();
    // Array places count from 0 and inputs from 1, so Lectern goes to input 1 and the third entry,
    // Laptop, to input 3.
    EXPECT_EQ(dialog.inputEdit(1)->text(), QStringLiteral("Lectern"));
    EXPECT_EQ(dialog.inputEdit(3)->text(), QStringLiteral("Laptop"));
    EXPECT_FALSE(dialog.noticeLabel()->isVisible());
    EXPECT_TRUE(book.names().empty()) << "stored only by OK";
}

}  // namespace
}  // namespace tessaroute
