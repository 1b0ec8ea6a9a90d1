/*
 * Drives the page's presets: the list of eight named rows, the editor that fills them, and the
 * sequences that send one RouteSet per output. A sequence waits for each confirmation before the
 * next RouteSet and, after the eighth or after a time-out, reads the routes back with a refresh.
 * Cases therefore start something, call runSequence() to confirm its steps and then answerReread()
 * to supply the routes, in that order. The later cases repeat this over TCP and then rebuild the
 * page on stored settings to see which rows are taken over.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "unit/matrix/MatrixHarness.h"

namespace tessaroute {
namespace {

using testing::MatrixHarness;
using Checks = std::array<int, 8>;

// Serial page entered through a refresh that left every output on input 1.
struct Presets : ::testing::Test {
    // Input 1 everywhere differs from the 2s of Setting1, so a grid that was updated too early
    // would show. The logs are cleared so that sentCount() starts at zero.
    Presets() {
        m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
        m.serial.written.clear();
        m.mainWindow.notifications.clear();
    }

    // Confirms outputs 1..8 in turn, checking that each RouteSet asks for `inputs[k - 1]`.
    void runSequence(const std::array<int, 8>& inputs) {
        // Each RouteSet is checked before its confirmation is given, since that confirmation at
        // once sends the next frame and replaces lastSent(). A failed ASSERT leaves only this
        // helper, not the calling case.
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(m.lastSent(), MatrixHarness::routeSetHex(inputs[k - 1], k));
            EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(k)), GuardedExchange::Stage::Sent);
            // A confirmation updates the display but not the checked input, which waits for the
            // re-read. The eighth is left out because it also ends the sequence.
            const int checked = page.output(k).checkedInput;
            m.fromMatrix(MatrixHarness::routeSetReply(k));
            EXPECT_EQ(page.output(k).display, std::to_string(inputs[k - 1]));
            if (k < 8) {
                EXPECT_EQ(page.output(k).checkedInput, checked);
            }
        }
    }

    // The sequence ended and re-read the routes: answer the refresh.
    void answerReread(const std::array<std::uint8_t, 8>& inputs) {
        // Right after the sequence only the query for output 1 is out; each reply brings the next
        // query, and the page is free again after the eighth.
        ASSERT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(1));
        ASSERT_TRUE(page.routeBusy());
        for (int k = 1; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, inputs[k - 1]));
        EXPECT_FALSE(page.routeBusy());
        EXPECT_TRUE(page.allSequencesIdle());
    }

    // "Refresh" with the matrix answering `inputs`.
    void answerRefreshClick(const std::array<std::uint8_t, 8>& inputs) {
        page.clickRefresh();
        answerReread(inputs);
    }

    // m has to stay above page: members are built in this order and page refers into m. The
    // reference would dangle if m.page were replaced, so cases that rebuild the page use a harness
    // of their own.
    MatrixHarness m;
    MatrixPage& page = *m.page;
};

TEST_F(Presets, TheListStartsWithSettingOneFilledWithTwos) {
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(page.presetCell(row, 0), "Setting" + std::to_string(row + 1));
        // Column 0 holds the row's name and columns 1 to 8 the inputs as text; rows other than the
        // first start out empty.
        for (int c = 1; c <= 8; ++c) EXPECT_EQ(page.presetCell(row, c), row == 0 ? "2" : "");
    }
    EXPECT_EQ(page.selectedRow(), 0);
    EXPECT_EQ(page.selectedRowName(), "Setting1");
    EXPECT_EQ(page.selectedOutput(), 0);
}

TEST_F(Presets, SettingOneThenSetRoutesInputTwoEverywhereThenRereadsTheRoutes) {
    page.clickPresetList(0);
    page.clickSet();
    EXPECT_FALSE(page.presetSequenceIdle());
    EXPECT_TRUE(page.routeBusy()) << "a sequence is busy from its start to its end";
    EXPECT_TRUE(page.busy());
    // One millisecond short of the resend, so still only the first RouteSet is out, and
    // runSequence() begins with it.
    m.clock.advance(4999);  // sequence steps wait 5000 ms
    EXPECT_EQ(m.sentCount(), 1u);
    runSequence({2, 2, 2, 2, 2, 2, 2, 2});
    answerReread({2, 2, 2, 2, 2, 2, 2, 2});
    EXPECT_EQ(m.checks(), (Checks{2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(page.currentInput(5), 2);
    page.stepUp(5);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(3, 5));
}

TEST_F(Presets, AllOutputWithButtonFiveRoutesInputFiveToEveryOutput) {
    page.selectOutput(MatrixPage::kAllOutput);
    page.clickOutputButton(5);
    EXPECT_FALSE(page.outputButtonIdle(5));
    runSequence({5, 5, 5, 5, 5, 5, 5, 5});
    answerReread({5, 5, 5, 5, 5, 5, 5, 5});
    EXPECT_EQ(m.checks(), (Checks{5, 5, 5, 5, 5, 5, 5, 5}));
}

TEST_F(Presets, PortToPortStartsAtOnceAndBlocksTheButtons) {
    page.selectOutput(MatrixPage::kPortToPort);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(1, 1));
    page.clickOutputButton(3);
    EXPECT_EQ(m.sentCount(), 1u);
    runSequence({1, 2, 3, 4, 5, 6, 7, 8});
    answerReread({1, 2, 3, 4, 5, 6, 7, 8});
    // Still selected: the buttons keep doing nothing.
    page.clickOutputButton(3);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(8));
}

TEST_F(Presets, OutputButtonSwitchesTheChosenOutput) {
    page.selectOutput(3);  // "Output4"
    // Selection 3 counts from 0 while the RouteSet names output 4; the button number is the input.
    page.clickOutputButton(6);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(6, 4));
    EXPECT_TRUE(page.routeBusy()) << "busy like a click until confirmed";
    m.clock.advance(4999);
    EXPECT_EQ(m.sentCount(), 1u);
    m.fromMatrix(MatrixHarness::routeSetReply(4));
    // A single switch takes the checked input straight from its confirmation and is followed by no
    // re-read, so the count stays at 1.
    EXPECT_EQ(page.output(4).checkedInput, 6);
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_EQ(m.sentCount(), 1u);
}

TEST_F(Presets, ControlsWaitForTheRunningSequence) {
    page.clickSet();
    // The second Set, the button and the row click do nothing. The selection still moves to port
    // to port, although its sequence is not started.
    page.clickSet();
    page.selectOutput(MatrixPage::kPortToPort);
    page.clickOutputButton(2);
    page.clickPresetList(3);
    EXPECT_EQ(m.sentCount(), 1u);
    EXPECT_EQ(page.selectedRow(), 0);
    EXPECT_EQ(page.selectedOutput(), MatrixPage::kPortToPort);
}

// One exchange at a time: whatever runs, the other controls send nothing and take no
// confirmation away from it.
TEST_F(Presets, OneExchangeAtATime) {
    // One value for each way to start an exchange. All four start with output 1, so one
    // confirmation for output 1 serves whichever is running.
    enum class Starts { Set, PortToPort, OutputButton, Click };
    struct Case {
        const char* name;
        Starts running;
        std::string firstSent;
    };
    const Case cases[] = {
        {"preset sequence", Starts::Set, MatrixHarness::routeSetHex(2, 1)},
        {"port to port", Starts::PortToPort, MatrixHarness::routeSetHex(1, 1)},
        {"output button", Starts::OutputButton, MatrixHarness::routeSetHex(7, 1)},
        {"input click", Starts::Click, MatrixHarness::routeSetHex(3, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatrixHarness h;
        h.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
        MatrixPage& p = *h.page;
        // The entering refresh is still in the log here, so the checks compare with this count
        // rather than with zero.
        const auto before = h.sentCount();
        switch (c.running) {
            case Starts::Set:
                p.clickSet();
                break;
            case Starts::PortToPort:
                p.selectOutput(MatrixPage::kPortToPort);
                break;
            case Starts::OutputButton:
                p.selectOutput(0);
                p.clickOutputButton(7);
                break;
            case Starts::Click:
                p.clickInput(1, 3);
                break;
        }
        ASSERT_EQ(h.sentCount(), before + 1);
        ASSERT_EQ(h.lastSent(), c.firstSent);
        EXPECT_TRUE(p.busy()) << "the page switch waits";

        // Every other control, within the 3 s before any busy popup opens.
        h.clock.advance(1000);
        p.clickInput(1, 5);
        p.stepUp(3);
        p.clickSet();
        p.clickOutputButton(4);
        p.selectOutput(MatrixPage::kPortToPort);
        p.selectOutput(0);
        p.clickPresetList(2);
        EXPECT_EQ(h.sentCount(), before + 1);
        EXPECT_EQ(p.selectedRow(), 0);

        // The confirmation belongs to what is running.
        h.fromMatrix(MatrixHarness::routeSetReply(1));
        if (c.running == Starts::Set || c.running == Starts::PortToPort) {
            EXPECT_EQ(h.lastSent(), MatrixHarness::routeSetHex(2, 2));  // "Setting1" and port to port alike
            EXPECT_TRUE(p.sequenceRunning());
            EXPECT_EQ(p.output(1).checkedInput, 1) << "a sequence leaves the grid to its re-read";
        } else {
            const int input = c.running == Starts::Click ? 3 : 7;
            EXPECT_EQ(p.output(1).checkedInput, input);
            EXPECT_EQ(p.currentInput(1), input);
            EXPECT_FALSE(p.routeBusy());
            EXPECT_TRUE(p.allSequencesIdle());
            p.clickSet();  // and the presets work again
            EXPECT_EQ(h.lastSent(), MatrixHarness::routeSetHex(2, 1));
        }
    }
}

TEST_F(Presets, StandbyEndsASequenceWithoutARereadAndFreesThePresets) {
    // selected is passed to selectOutput(): 4 means output 5 alone, whose switch has one step,
    // while kAllOutput makes the button start a sequence.
    struct Case {
        const char* name;
        int outputButton;  // 0: "Set"
        int selected;
    };
    constexpr Case kCases[] = {
        {"preset", 0, 0}, {"all output", 6, MatrixPage::kAllOutput}, {"output button", 6, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        MatrixHarness h;
        h.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
        MatrixPage& p = *h.page;
        p.selectOutput(c.selected);
        c.outputButton ? p.clickOutputButton(c.outputButton) : p.clickSet();
        // A sequence gets its first confirmation so that standby arrives in its middle. The single
        // switch of output 5 is left waiting, because a reply naming output 1 would not be its
        // own.
        if (c.selected != 4) h.fromMatrix(MatrixHarness::routeSetReply(1));
        ASSERT_FALSE(p.allSequencesIdle());
        const auto sent = h.sentCount();
        h.fromMatrix(MatrixHarness::standby());
        EXPECT_TRUE(p.allSequencesIdle());
        EXPECT_FALSE(p.routeBusy());
        EXPECT_FALSE(p.sequenceRunning());
        // 20000 ms is longer than both 5000 ms waits of a step, so a resend still pending would
        // show.
        h.clock.advance(20000);
        EXPECT_EQ(h.sentCount(), sent) << "no re-read, no resend";
        p.selectOutput(0);
        p.clickSet();
        EXPECT_EQ(h.lastSent(), MatrixHarness::routeSetHex(p.presetTable().plannedInput(1), 1));
    }
}

TEST_F(Presets, ASequenceTimeOutEndsItAndRereadsTheRoutes) {
    page.clickSet();
    m.fromMatrix(MatrixHarness::routeSetReply(1));
    // Output 2 goes unanswered: its RouteSet is sent again after 5000 ms, with the busy popup, and
    // given up after 5000 more, when the notice takes the popup's place.
    m.clock.advance(5000);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 2));
    EXPECT_TRUE(m.popups.busy.shown());
    m.clock.advance(5000);
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_FALSE(m.popups.busy.shown());
    answerReread({2, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(m.checks(), (Checks{2, 1, 1, 1, 1, 1, 1, 1}));
    page.clickSet();
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 1));
}

TEST_F(Presets, CorruptedConfirmationsInASequence) {
    page.clickSet();
    // A corrupted confirmation causes the resend at once, without waiting for the clock. Output 1
    // then confirms its second try and the sequence goes on; output 2 gets two tries of its own
    // below.
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(1));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 1));
    EXPECT_EQ(page.exchanges().stage(matrix::kRouteExchange(1)), GuardedExchange::Stage::Resent);
    m.fromMatrix(MatrixHarness::routeSetReply(1));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 2));
    // Twice for output 2: ends like its final time-out.
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    answerReread({2, 1, 1, 1, 1, 1, 1, 1});
}

TEST_F(Presets, ClosedPortAsksToOpenTheSerialPort) {
    // The box is closed after each control, so the text seen next belongs to the next control.
    page.releaseSerial();
    page.clickSet();
    EXPECT_EQ(page.messageBox(), "请打开串口");
    page.messageBoxClosed();
    EXPECT_EQ(page.messageBox(), "");
    page.clickOutputButton(2);
    EXPECT_EQ(page.messageBox(), "请打开串口");
    page.messageBoxClosed();
    // "Port to Port" asks too, rather than sending into a closed port and timing out.
    page.selectOutput(MatrixPage::kPortToPort);
    EXPECT_EQ(page.messageBox(), "请打开串口");
    page.messageBoxClosed();
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_FALSE(page.routeBusy());
    EXPECT_EQ(m.serial.written.size(), 0u);
}

TEST_F(Presets, RowClickLoadsTheNonEmptyCellsAsHexDigitsMinusOne) {
    page.clickPresetList(1);
    EXPECT_EQ(page.selectedRow(), 1);
    EXPECT_EQ(page.selectedRowName(), "Setting2");
    // Setting2 is empty, so the click changes the selected row but leaves the entries loaded from
    // Setting1: 1, meaning input 2. Row -1 is no row and is ignored.
    EXPECT_EQ(page.presetTable().entry(1), 1);
    page.clickPresetList(-1);
    EXPECT_EQ(page.selectedRow(), 1);

    struct Case {
        const char* text;
        std::uint8_t entry;
    };
    // An entry is the first character read as a hex digit, minus one: "A" is 10 and gives 9. "0"
    // wraps round to 0xFF in the unsigned byte, "x" is no digit and gives 15, and of "12" only the
    // 1 counts.
    constexpr Case kCases[] = {{"1", 0}, {"8", 7}, {"0", 0xFF}, {"A", 9}, {"f", 14}, {"x", 15}, {"12", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PresetList::entryFromCell(c.text), c.entry);
    }
}

TEST_F(Presets, EditorOkWritesTheChosenInputsAndTheTypedNameIntoTheRow) {
    page.clickEdit();
    const PresetEditor& editor = page.editor();
    ASSERT_TRUE(editor.isOpen());
    EXPECT_EQ(editor.name(), "Setting1");
    EXPECT_EQ(editor.allOutputsItem(), PresetEditor::kSelectInput);
    // Different numberings meet here: editor items and table entries count inputs from 0,
    // editorChooseAll() takes 4 for In4, and cells show the input's own number. So In4 is 4 when
    // chosen for all outputs, entry 3 in the table and "4" in the cell.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(editor.item(k), 1);  // "In2"
    page.editorChooseAll(4);                                    // "In4"
    page.editorChoose(8, 6);                                    // "In7"
    page.editorName("Lecture hall");
    page.editorOk();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(page.presetTable().entry(1), 3);
    EXPECT_EQ(page.presetTable().entry(8), 6);
    EXPECT_EQ(page.presetCell(0, 0), "Lecture hall");
    EXPECT_EQ(page.selectedRowName(), "Lecture hall");
    EXPECT_EQ(page.presetCell(0, 1), "4");
    EXPECT_EQ(page.presetCell(0, 8), "7");
    page.clickSet();
    runSequence({4, 4, 4, 4, 4, 4, 4, 7});
    answerReread({4, 4, 4, 4, 4, 4, 4, 7});
    // The row holds the new texts and reloads them.
    page.clickPresetList(1);
    page.clickPresetList(0);
    EXPECT_EQ(page.presetTable().entry(8), 6);

    // An emptied name keeps the row's name.
    page.clickEdit();
    page.editorName("");
    page.editorOk();
    EXPECT_EQ(page.presetCell(0, 0), "Lecture hall");
}

TEST_F(Presets, AnEmptyRowIsEditedFromTheRoutesNowAndNotSetUntilFilled) {
    answerRefreshClick({3, 1, 4, 1, 5, 2, 6, 8});
    page.clickPresetList(2);
    // "Set" refuses a row with an empty cell instead of applying the routes of another row.
    m.serial.written.clear();
    page.clickSet();
    EXPECT_EQ(m.popups.notice.visibleText(), "Setting3 has an empty cell!");
    EXPECT_TRUE(m.serial.written.empty());
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_FALSE(page.routeBusy());

    page.clickEdit();
    // With no cells of its own the row is offered the routes just read, each less one for the item
    // number: output 3 on input 4 becomes item 3.
    constexpr std::array<int, 8> kNow{3, 1, 4, 1, 5, 2, 6, 8};
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(page.editor().item(k), kNow[k - 1] - 1);
    }
    page.editorChoose(2, 6);  // "In7"
    page.editorOk();
    // OK fills the other cells too, not just the changed one: output 2 has the chosen 7 and output
    // 3 keeps 4 from its route.
    EXPECT_EQ(page.presetCell(2, 2), "7");
    EXPECT_EQ(page.presetCell(2, 3), "4");
    page.clickSet();
    runSequence({3, 7, 4, 1, 5, 2, 6, 8});
}

TEST_F(Presets, EditorPortToPortAndCancel) {
    page.clickEdit();
    page.editorChooseAll(PresetEditor::kPortToPort);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(page.editor().item(k), k - 1);
    page.editorCancel();
    EXPECT_FALSE(page.editor().isOpen());
    // Cancel drops the editor's items, so the table still has 1, input 2, and the editor opens
    // with it again.
    EXPECT_EQ(page.presetTable().entry(3), 1);
    page.clickEdit();
    EXPECT_EQ(page.editor().item(3), 1);
    page.editorChooseAll(PresetEditor::kSelectInput);
    // kSelectInput stands for no input, and choosing it leaves the outputs as they were.
    EXPECT_EQ(page.editor().item(3), 1);
}

// Sequences run on whichever link is open; the message box only when neither is.
TEST(PresetsOnBothLinks, SetAndPortToPortRunAllEightOutputs) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "TCP" : "serial");
        for (bool portToPort : {false, true}) {
            SCOPED_TRACE(portToPort ? "Port to Port" : "Set");
            MatrixHarness m(mode);
            m.refreshWith({3, 3, 3, 3, 3, 3, 3, 3});
            portToPort ? m.page->selectOutput(MatrixPage::kPortToPort) : m.page->clickSet();
            EXPECT_EQ(m.page->messageBox(), "");
            for (int k = 1; k <= 8; ++k) {
                SCOPED_TRACE(k);
                const int input = portToPort ? k : 2;
                ASSERT_EQ(m.lastSent(), MatrixHarness::routeSetHex(input, k));
                EXPECT_TRUE(m.page->sequenceRunning());
                m.fromMatrix(MatrixHarness::routeSetReply(k));
                EXPECT_EQ(m.page->output(k).display, std::to_string(input));
            }
            EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(1)) << "the routes are read again";
            for (int k = 1; k <= 8; ++k)
                m.fromMatrix(
                    MatrixHarness::routeQueryReply(k, static_cast<std::uint8_t>(portToPort ? k : 2)));
            EXPECT_TRUE(m.page->allSequencesIdle());
            EXPECT_FALSE(m.page->routeBusy());
        }
    }
}

// A confirmed "Output configuration" switch ends its exchange on either link: the presets window
// works on afterwards ("Set", "Port to Port", the number buttons).
TEST(PresetsOnBothLinks, AConfirmedOutputButtonSwitchLeavesThePresetsWorking) {
    for (LinkMode mode : {LinkMode::Serial, LinkMode::Tcp}) {
        SCOPED_TRACE(mode == LinkMode::Tcp ? "TCP" : "serial");
        MatrixHarness m(mode);
        m.refreshWith({3, 3, 3, 3, 3, 3, 3, 3});
        m.page->selectOutput(1);  // "Output2"
        m.page->clickOutputButton(6);
        m.fromMatrix(MatrixHarness::routeSetReply(2));
        ASSERT_EQ(m.page->output(2).checkedInput, 6);
        EXPECT_TRUE(m.page->allSequencesIdle());
        // The selection stays on output 2 after the confirmation, so the next button press
        // switches the same output, and Set can follow directly.
        m.page->clickOutputButton(5);
        EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(5, 2));
        m.fromMatrix(MatrixHarness::routeSetReply(2));
        m.page->clickSet();
        EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 1));
        EXPECT_TRUE(m.page->sequenceRunning());
    }
}

TEST(PresetsOnBothLinks, NeitherLinkOpenAsksToOpenTheSerialPort) {
    // TCP mode with no link ready: the box still asks for the serial port, and nothing is sent.
    MatrixHarness m(LinkMode::Tcp, false);
    m.page->clickSet();
    EXPECT_EQ(m.page->messageBox(), "请打开串口");
    m.page->messageBoxClosed();
    m.page->selectOutput(MatrixPage::kPortToPort);
    EXPECT_EQ(m.page->messageBox(), "请打开串口");
    EXPECT_EQ(m.sentCount(), 0u);
    EXPECT_TRUE(m.page->allSequencesIdle());
}

using Stored = std::map<std::string, std::string>;
using Cells = std::array<const char*, 8>;

// The page built again at start-up, on what an earlier run kept.
void startWith(MatrixHarness& m, Stored stored) {
    // The old page goes first, and the new one finds the stored values when it is constructed.
    // bindTcp() is not called again, so this suits the serial harnesses used below. stored is
    // taken by value, which lets a caller pass m.settings.values itself.
    m.page.reset();
    m.settings.values = std::move(stored);
    m.page = std::make_unique<MatrixPage>(m.services(), m.serial, *m.timers);
}

Stored presetTwo(const char* name, const char* inputs) {
    Stored s;
    // A null pointer leaves the key out altogether, which is a different case from an empty text
    // being stored.
    if (name) s[stored::presetKey(2, stored::kPresetName)] = name;
    if (inputs) s[stored::presetKey(2, stored::kPresetInputs)] = inputs;
    return s;
}

TEST(PresetSettings, ARowKeptByAnEarlierRunIsShownWhenItFits) {
    constexpr Cells kUntouched = {"", "", "", "", "", "", "", ""};
    // One character over the limit. The string has to outlive cases, which keeps only the pointer
    // from c_str().
    const std::string tooLong(PresetList::kLongestName + 1, 'x');
    struct Case {
        const char* what;
        const char* name;
        const char* inputs;
        const char* shownName;
        Cells shown;
    };
    // A row is taken whole or not at all: a name that fits and exactly eight cells, each empty or
    // one digit from 1 to 8. One bad cell therefore also loses the good name, and Setting2 with
    // empty cells is shown.
    const Case cases[] = {
        {"every output set", "Stage", "3,3,3,3,5,5,5,5", "Stage", {"3", "3", "3", "3", "5", "5", "5", "5"}},
        {"empty cells", "Half", "1,2,,,,,,8", "Half", {"1", "2", "", "", "", "", "", "8"}},
        {"a Chinese name", "会议室", "1,1,1,1,1,1,1,1", "会议室", {"1", "1", "1", "1", "1", "1", "1", "1"}},
        {"seven cells", "Short", "1,2,3,4,5,6,7", "Setting2", kUntouched},
        {"nine cells", "Long", "1,2,3,4,5,6,7,8,1", "Setting2", kUntouched},
        {"input 9", "Nine", "9,1,1,1,1,1,1,1", "Setting2", kUntouched},
        {"input 0", "Zero", "0,1,1,1,1,1,1,1", "Setting2", kUntouched},
        {"a letter", "Hex", "A,1,1,1,1,1,1,1", "Setting2", kUntouched},
        {"two digits", "Twelve", "12,1,1,1,1,1,1,1", "Setting2", kUntouched},
        {"an empty name", "", "1,1,1,1,1,1,1,1", "Setting2", kUntouched},
        {"a name too long", tooLong.c_str(), "1,1,1,1,1,1,1,1", "Setting2", kUntouched},
        {"no inputs kept", "Alone", nullptr, "Setting2", kUntouched},
        {"no name kept", nullptr, "1,1,1,1,1,1,1,1", "Setting2", kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatrixHarness m;
        startWith(m, presetTwo(c.name, c.inputs));
        // The stored key counts rows from 1 and presetCell() from 0, so key 2 is row 1.
        EXPECT_EQ(m.page->presetCell(1, 0), c.shownName);
        for (int column = 1; column <= 8; ++column)
            EXPECT_EQ(m.page->presetCell(1, column), c.shown[column - 1]);
        // The other rows are as a first run shows them.
        EXPECT_EQ(m.page->presetCell(0, 0), "Setting1");
        EXPECT_EQ(m.page->presetCell(0, 1), "2");
        EXPECT_EQ(m.page->presetCell(2, 0), "Setting3");
    }
}

TEST(PresetSettings, TheFirstRowKeptIsTheOneSetUses) {
    MatrixHarness m;
    startWith(m, {{stored::presetKey(1, stored::kPresetName), "Stage"},
                  {stored::presetKey(1, stored::kPresetInputs), "3,3,3,3,5,5,5,5"}});
    // No row has been clicked: the first is selected at start-up with its stored inputs loaded, so
    // Set asks for input 3 on output 1.
    EXPECT_EQ(m.page->selectedRowName(), "Stage");
    m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
    m.page->clickSet();
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(3, 1));
}

TEST(PresetSettings, EditorOkKeepsTheRowForTheNextRun) {
    MatrixHarness m;
    m.page->clickPresetList(2);
    m.page->clickEdit();
    m.page->editorChooseAll(PresetEditor::kPortToPort);
    m.page->editorName("Port to port");
    m.page->editorOk();
    // Only the edited row is stored, under its number counted from 1, with the inputs written as
    // the cells show them.
    EXPECT_EQ(m.settings.values,
              (Stored{{"presets/3/name", "Port to port"}, {"presets/3/inputs", "1,2,3,4,5,6,7,8"}}));

    startWith(m, m.settings.values);
    EXPECT_EQ(m.page->presetCell(2, 0), "Port to port");
    EXPECT_EQ(m.page->presetCell(2, 8), "8");
}

}  // namespace
}  // namespace tessaroute
