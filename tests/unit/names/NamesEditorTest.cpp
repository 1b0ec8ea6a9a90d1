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

struct NamesRig : ::testing::Test {
    LinkState state;
    std::string mac;
    FakeSettings settings;
    FakeFiles files;
    NamesBook book{settings, [this] { return identityOf(state, mac); }};
    NamesEditor editor{book, files};
    int bookChanges = 0;

    void SetUp() override {
        state.mode = LinkMode::Tcp;
        state.matrixAddress = "192.168.1.10";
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
    EXPECT_EQ(editor.edits().input(3), "");
    editor.setInput(3, "Laptop");
    editor.setOutput(2, "Projector");
    editor.ok();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(book.names().input(3), "Laptop");
    EXPECT_EQ(settings.values.at("names/ip-192.168.1.10/output2"), "Projector");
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
    EXPECT_TRUE(settings.values.empty());
}

TEST_F(NamesRig, TheNamesFollowTheMatrix) {
    MatrixNames first;
    first.inputs[0] = "Camera";
    ASSERT_FALSE(book.store(first));
    state.matrixAddress = "192.168.1.11";
    book.refresh();
    EXPECT_TRUE(book.names().empty());
    state.matrixAddress = "192.168.1.10";
    book.refresh();
    EXPECT_EQ(book.names(), first);
    // Found by the search: the MAC keys them from now on, whatever the address.
    mac = "0011AABBCCDD";
    book.refresh();
    EXPECT_TRUE(book.names().empty());
    ASSERT_FALSE(book.store(first));
    state.matrixAddress = "10.0.0.5";
    book.refresh();
    EXPECT_EQ(book.names(), first);
}

TEST_F(NamesRig, NothingIsStoredWithoutAMatrix) {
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
    editor.exportFile();
    EXPECT_EQ(files.filters.back(), "Names files (*.json)");
    ASSERT_TRUE(files.contents.count("/site/names.json"));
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
    files.contents["/site/bad.json"] = bytesOf(R"({"inputs": [], "colour": []})");
    files.openAnswer = "/site/bad.json";
    editor.importFile();
    EXPECT_EQ(editor.notice(), "The file holds an unknown key \"colour\".");
    EXPECT_EQ(editor.edits().output(1), "TV");

    files.openAnswer = "/site/missing.json";
    editor.importFile();
    EXPECT_EQ(editor.notice(), "The file /site/missing.json could not be read.");
    EXPECT_EQ(editor.edits().output(1), "TV");
}

TEST_F(NamesRig, ExportRefusesNamesThatWouldNotImport) {
    editor.open();
    editor.setOutput(1, "b");
    files.saveAnswer = "/site/names.json";
    editor.exportFile();
    EXPECT_EQ(editor.notice(), "The name of output A is a port number or letter.");
    EXPECT_TRUE(files.contents.empty());
}

}  // namespace
}  // namespace tessaroute
