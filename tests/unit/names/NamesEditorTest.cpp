/*
 * Drives the names editor and the book behind it against fake settings and files. The editor works
 * on its own copy of the names; OK hands that copy to the book, which checks it and writes it
 * under the key of the current matrix. That key follows from the link state and the MAC, so a test
 * changes those and then calls refresh() to make the book switch. Much of the work lies in names
 * and downloaded EDIDs following a matrix as it becomes known by another address or MAC.
 */
#include <gtest/gtest.h>

#include "link/LinkState.h"
#include "names/NamesBook.h"
#include "names/NamesEditor.h"
#include "names/NamesFile.h"
#include "support/Fakes.h"

namespace tessaroute {
namespace {

using testing::FakeFiles;
using testing::FakeSettings;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Member order matters: the book is built from the settings, and the editor from the book and
// files, so those must be declared first.
struct NamesRig : ::testing::Test {
    LinkState state;
    std::string mac;
    FakeSettings settings;
    FakeFiles files;
    // The identity is worked out on each call from the current state and mac, so a test can change
    // either after construction.
    NamesBook book{settings, [this] { return identityOf(state, mac); }};
    NamesEditor editor{book, files};
    int bookChanges = 0;

    void SetUp() override {
        state.mode = LinkMode::Tcp;
        state.matrixAddress = "192.168.1.10";
        // Refreshing before the listener is registered keeps this first load out of bookChanges.
        book.refresh();
        book.onChange([this] { ++bookChanges; });
    }
};

TEST_F(NamesRig, OkStoresCancelDiscards) {
    editor.open();
    editor.setInput(3, "Laptop");
    editor.cancel();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_TRUE(book.names().empty());

    editor.open();
    // Reopening starts from the stored names, so the cancelled edit must be gone.
    EXPECT_EQ(editor.edits().input(3), "");
    editor.setInput(3, "Laptop");
    editor.setOutput(2, "Projector");
    editor.ok();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(book.names().input(3), "Laptop");
    EXPECT_EQ(settings.values.at("names/ip-192.168.1.10/output2"), "Projector");
    // Two fields changed, but one OK gives one notification.
    EXPECT_EQ(bookChanges, 1);
}

TEST_F(NamesRig, OkRefusesABadFieldAndStaysOpen) {
    editor.open();
    editor.setInput(3, "Laptop");
    editor.setInput(5, "laptop");
    editor.ok();
    EXPECT_TRUE(editor.isOpen());
    EXPECT_EQ(editor.notice(), "The name of input 5 is already the name of input 3.");
    EXPECT_TRUE(book.names().empty());
    // Nothing at all is written, not even the valid name of input 3.
    EXPECT_TRUE(settings.values.empty());
}

// Takes the port number from 1 to 8. Passing 0 would turn into a huge index after the cast.
MatrixNames named(int input, const char* name) {
    MatrixNames names;
    names.inputs[static_cast<std::size_t>(input - 1)] = name;
    return names;
}

TEST_F(NamesRig, TheNamesFollowTheMatrix) {
    const MatrixNames first = named(1, "Camera");
    // store() returns the problem if there is one, so false means the names were saved.
    ASSERT_FALSE(book.store(first));
    // An EDID downloaded to input 2 while the matrix was known by its address alone.
    settings.values["names/ip-192.168.1.10/edid2"] = "00ff";
    settings.values["names/ip-192.168.1.10/edid2-file"] = "tv.bin";
    settings.values["names/ip-192.168.1.10/edid2-date"] = "2026-12-26 04:05";
    state.matrixAddress = "192.168.1.11";
    book.refresh();
    EXPECT_TRUE(book.names().empty());
    state.matrixAddress = "192.168.1.10";
    book.refresh();
    EXPECT_EQ(book.names(), first);

    // The search finds the matrix at that address: its MAC takes the names over and keys them from
    // now on, whatever the address, and the address alone finds them again.
    mac = "0011AABBCCDD";
    // This refresh does the takeover: entries under the address key move to the MAC key.
    book.refresh();
    EXPECT_EQ(book.names(), first);
    EXPECT_EQ(book.key(), "names/mac-0011aabbccdd");
    // Moved entries are left behind as empty strings rather than erased, so at() still finds them.
    EXPECT_EQ(settings.values.at("names/ip-192.168.1.10/input1"), "");
    // This entry lets the address alone lead back to the MAC key once the search result is gone.
    EXPECT_EQ(settings.values.at("names/ip-192.168.1.10/mac"), "0011aabbccdd");
    // What was downloaded to it goes along.
    EXPECT_EQ(settings.values.at("names/mac-0011aabbccdd/edid2"), "00ff");
    EXPECT_EQ(settings.values.at("names/mac-0011aabbccdd/edid2-file"), "tv.bin");
    EXPECT_EQ(settings.values.at("names/mac-0011aabbccdd/edid2-date"), "2026-12-26 04:05");
    EXPECT_EQ(settings.values.at("names/ip-192.168.1.10/edid2"), "");
    state.matrixAddress = "10.0.0.5";
    book.refresh();
    EXPECT_EQ(book.names(), first);
    // With no MAC at hand, the book has to go from the address to the remembered MAC to reach the
    // names.
    mac.clear();
    state.matrixAddress = "192.168.1.10";
    book.refresh();
    EXPECT_EQ(book.names(), first);

    // A serial link is the matrix on that COM port, whichever the search chose.
    mac = "0011AABBCCDD";
    state.mode = LinkMode::Serial;
    state.comPortNumber = 3;
    book.refresh();
    // Nothing was ever stored for COM3, so the known MAC must not bring its names along.
    EXPECT_TRUE(book.names().empty());
    EXPECT_EQ(book.key(), "names/com-COM3");
}

TEST_F(NamesRig, NamesTheMacAlreadyHasWinOverTheAddress) {
    ASSERT_FALSE(book.store(named(2, "Typed")));
    // Both keys now hold a name for input 2. The takeover must not overwrite the MAC's names, and
    // the address keeps its own.
    settings.values["names/mac-0011aabbccdd/input2"] = "Searched";
    mac = "0011AABBCCDD";
    book.refresh();
    EXPECT_EQ(book.names(), named(2, "Searched"));
    EXPECT_EQ(settings.values.at("names/ip-192.168.1.10/input2"), "Typed");
}

TEST_F(NamesRig, AConfiguredMacTakesTheNamesAlong) {
    mac = "0011AABBCCDD";
    book.refresh();
    ASSERT_FALSE(book.store(named(3, "Laptop")));
    settings.values["names/mac-0011aabbccdd/edid5"] = "00ff";
    settings.values["names/mac-0011aabbccdd/edid5-file"] = "tv.bin";
    const int changesBefore = bookChanges;

    // Moves the names and EDID entries to the new MAC while the mac variable still holds the old
    // one. The key must follow at once, and since the visible names stay the same, listeners hear
    // nothing.
    book.moveMac("0011AABBCCDD", "0011AABBCC60");
    EXPECT_EQ(settings.values.at("names/mac-0011aabbcc60/edid5"), "00ff");
    EXPECT_EQ(settings.values.at("names/mac-0011aabbcc60/edid5-file"), "tv.bin");
    EXPECT_EQ(settings.values.at("names/mac-0011aabbccdd/edid5"), "");
    // The search still selects the old MAC until it runs again; the names stay on show.
    EXPECT_EQ(book.names(), named(3, "Laptop"));
    EXPECT_EQ(book.key(), "names/mac-0011aabbcc60");
    EXPECT_EQ(bookChanges, changesBefore);
    EXPECT_EQ(settings.values.at("names/mac-0011aabbcc60/input3"), "Laptop");
    EXPECT_EQ(settings.values.at("names/mac-0011aabbccdd/input3"), "");
    mac = "0011AABBCC60";
    book.refresh();
    EXPECT_EQ(book.names(), named(3, "Laptop"));

    // Changed again, and then back to the first MAC: each step finds the one matrix's names.
    book.moveMac("0011aabbcc60", "0011AABBCC61");
    // The moves now form a circle, from CCDD to CC60 to CC61 and back to CCDD. A lookup that
    // starts at any of the three must end at CCDD instead of going round.
    book.moveMac("0011AABBCC61", "0011AABBCCDD");
    for (const char* selected : {"0011AABBCCDD", "0011AABBCC60", "0011AABBCC61"}) {
        SCOPED_TRACE(selected);
        mac = selected;
        book.refresh();
        EXPECT_EQ(book.key(), "names/mac-0011aabbccdd");
        EXPECT_EQ(book.names(), named(3, "Laptop"));
    }
    // A configuration that keeps the MAC moves nothing.
    book.moveMac("0011AABBCCDD", "0011aabbccdd");
    EXPECT_EQ(book.names(), named(3, "Laptop"));
}

TEST_F(NamesRig, NothingIsStoredWithoutAMatrix) {
    // There is no refresh after this, so OK has to be refused although the book was last keyed by
    // the old address.
    state.matrixAddress.clear();
    editor.open();
    editor.setInput(1, "Camera");
    editor.ok();
    EXPECT_TRUE(editor.isOpen());
    EXPECT_FALSE(editor.notice().empty());
    EXPECT_TRUE(settings.values.empty());
}

TEST_F(NamesRig, ExportThenImport) {
    editor.open();
    editor.setInput(3, "Laptop");
    files.saveAnswer = "/site/names.json";
    // Exports the edits on screen, not the stored names: OK has not been pressed, so the book is
    // still empty.
    editor.exportFile();
    EXPECT_EQ(files.filters.back(), "Names files (*.json)");
    ASSERT_TRUE(files.contents.count("/site/names.json"));
    // Dropping the edits means that the name seen after the import can only come from the file.
    editor.cancel();

    editor.open();
    files.openAnswer = "/site/names.json";
    editor.importFile();
    EXPECT_EQ(editor.edits().input(3), "Laptop");
    EXPECT_TRUE(book.names().empty());  // until OK
    editor.ok();
    EXPECT_EQ(book.names().input(3), "Laptop");
}

TEST_F(NamesRig, ARefusedImportChangesNothing) {
    editor.open();
    editor.setOutput(1, "TV");
    // This is well-formed JSON, and the unknown list is empty, yet the whole file is refused.
    files.contents["/site/bad.json"] = bytesOf(R"({"inputs": [], "colour": []})");
    files.openAnswer = "/site/bad.json";
    editor.importFile();
    EXPECT_EQ(editor.notice(), "The file holds an unknown key \"colour\".");
    EXPECT_EQ(editor.edits().output(1), "TV");

    // No content exists under this path, so the read itself fails. The notice replaces the earlier
    // one and the edits stay.
    files.openAnswer = "/site/missing.json";
    editor.importFile();
    EXPECT_EQ(editor.notice(), "The file /site/missing.json could not be read: no such file.");
    EXPECT_EQ(editor.edits().output(1), "TV");
}

TEST_F(NamesRig, ExportRefusesNamesThatWouldNotImport) {
    editor.open();
    // Output A is given the letter of output B. The names are checked before anything is written,
    // so no file appears that importNames would refuse.
    editor.setOutput(1, "b");
    files.saveAnswer = "/site/names.json";
    editor.exportFile();
    EXPECT_EQ(editor.notice(), "The name of output A is a port number or letter.");
    EXPECT_TRUE(files.contents.empty());
}

}  // namespace
}  // namespace tessaroute
