#include <gtest/gtest.h>

#include "unit/matrix/MatrixHarness.h"

namespace tessaroute {
namespace {

using testing::MatrixHarness;
using Checks = std::array<int, 8>;

// Serial page entered through a refresh that left every output on input 1.
struct Presets : ::testing::Test {
    Presets() {
        m.refreshWith({1, 1, 1, 1, 1, 1, 1, 1});
        m.serial.written.clear();
        m.mainWindow.notifications.clear();
    }

    // Confirms outputs 1..8 in turn, checking that each RouteSet asks for `inputs[k - 1]`.
    void runSequence(const std::array<int, 8>& inputs) {
        for (int k = 1; k <= 8; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(m.lastSent(), MatrixHarness::routeSetHex(inputs[k - 1], k));
            EXPECT_EQ(page.routeStage(k), MatrixPage::Stage::Sent);
            m.fromMatrix(MatrixHarness::routeSetReply(k));
            EXPECT_EQ(page.output(k).display, std::to_string(inputs[k - 1]));
            if (k < 8) {
                EXPECT_EQ(page.output(k).checkedInput, 1);
            }
        }
    }

    // The sequence ended and re-read the routes: answer the refresh.
    void answerReread(const std::array<std::uint8_t, 8>& inputs) {
        ASSERT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(1));
        ASSERT_TRUE(page.routeBusy());
        for (int k = 1; k <= 8; ++k) m.fromMatrix(MatrixHarness::routeQueryReply(k, inputs[k - 1]));
        EXPECT_FALSE(page.routeBusy());
        EXPECT_TRUE(page.allSequencesIdle());
    }

    MatrixHarness m;
    MatrixPage& page = *m.page;
};

TEST_F(Presets, TheListStartsWithSettingOneFilledWithTwos) {
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(page.presetCell(row, 0), "Setting" + std::to_string(row + 1));
        for (int c = 1; c <= 8; ++c) EXPECT_EQ(page.presetCell(row, c), row == 0 ? "2" : "");
    }
    EXPECT_EQ(page.selectedRow(), 0);
    EXPECT_EQ(page.selectedRowName(), "Setting1");
    EXPECT_EQ(page.selectedOutput(), 0);
}

TEST_F(Presets, SettingOneThenSetRoutesInputTwoEverywhereThenRereadsTheRoutes) {
    page.clickPresetList(0);
    page.clickSet();
    EXPECT_FALSE(page.sequenceIdle(0));
    EXPECT_TRUE(page.routeBusy()) << "a sequence is busy from its start to its end";
    EXPECT_TRUE(page.busy());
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
    EXPECT_FALSE(page.sequenceIdle(5));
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
    page.clickOutputButton(6);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(6, 4));
    EXPECT_TRUE(page.routeBusy()) << "busy like a click until confirmed";
    m.clock.advance(4999);
    EXPECT_EQ(m.sentCount(), 1u);
    m.fromMatrix(MatrixHarness::routeSetReply(4));
    EXPECT_EQ(page.output(4).checkedInput, 6);
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_EQ(m.sentCount(), 1u);
}

TEST_F(Presets, ControlsWaitForTheRunningSequence) {
    page.clickSet();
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
        if (c.selected != 4) h.fromMatrix(MatrixHarness::routeSetReply(1));
        ASSERT_FALSE(p.allSequencesIdle());
        const auto sent = h.sentCount();
        h.fromMatrix(MatrixHarness::standby());
        EXPECT_TRUE(p.allSequencesIdle());
        EXPECT_FALSE(p.routeBusy());
        EXPECT_FALSE(p.sequenceRunning());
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
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(1));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 1));
    EXPECT_EQ(page.routeStage(1), MatrixPage::Stage::Resent);
    m.fromMatrix(MatrixHarness::routeSetReply(1));
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(2, 2));
    // Twice for output 2: ends like its final time-out.
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    m.fromMatrix(MatrixHarness::corruptedRouteSetReply(2));
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    answerReread({2, 1, 1, 1, 1, 1, 1, 1});
}

TEST_F(Presets, ClosedPortAsksToOpenTheSerialPort) {
    page.releaseSerial();
    page.clickSet();
    EXPECT_EQ(page.messageBox(), "请打开串口");
    page.messageBoxClosed();
    EXPECT_EQ(page.messageBox(), "");
    page.clickOutputButton(2);
    EXPECT_EQ(page.messageBox(), "请打开串口");
    page.messageBoxClosed();
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_EQ(m.serial.written.size(), 0u);
    // "Port to Port" has no link test; it runs into its time-outs and ends.
    page.selectOutput(MatrixPage::kPortToPort);
    EXPECT_EQ(page.messageBox(), "");
    EXPECT_FALSE(page.sequenceIdle(0));
    m.clock.advance(10000);
    EXPECT_EQ(m.popups.notice.visibleText(), "Time out!");
    EXPECT_TRUE(page.allSequencesIdle());
    EXPECT_FALSE(page.routeBusy());
}

TEST_F(Presets, RowClickLoadsTheNonEmptyCellsAsHexDigitsMinusOne) {
    page.clickPresetList(1);
    EXPECT_EQ(page.selectedRow(), 1);
    EXPECT_EQ(page.selectedRowName(), "Setting2");
    EXPECT_EQ(page.presetTable().entry(1), 1);
    page.clickPresetList(-1);
    EXPECT_EQ(page.selectedRow(), 1);

    struct Case {
        const char* text;
        std::uint8_t entry;
    };
    constexpr Case kCases[] = {{"1", 0}, {"8", 7}, {"0", 0xFF}, {"A", 9}, {"f", 14}, {"x", 15}, {"12", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PresetList::entryFromCell(c.text), c.entry);
    }
}

TEST_F(Presets, EditorOkStoresIntoTheTableButNotIntoTheList) {
    page.clickEdit();
    const PresetEditor& editor = page.editor();
    ASSERT_TRUE(editor.isOpen());
    EXPECT_EQ(editor.name(), "Setting1");
    EXPECT_EQ(editor.allOutputsItem(), PresetEditor::kSelectInput);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(editor.item(k), 1);  // "In2"
    page.editorChooseAll(4);                                    // "In4"
    page.editorChoose(8, 6);                                    // "In7"
    page.editorOk();
    EXPECT_FALSE(editor.isOpen());
    EXPECT_EQ(page.presetTable().entry(1), 3);
    EXPECT_EQ(page.presetTable().entry(8), 6);
    EXPECT_EQ(page.presetCell(0, 1), "2");
    page.clickSet();
    runSequence({4, 4, 4, 4, 4, 4, 4, 7});
    answerReread({4, 4, 4, 4, 4, 4, 4, 7});
    // The row still holds the old texts and reloads them.
    page.clickPresetList(0);
    EXPECT_EQ(page.presetTable().entry(8), 1);
}

TEST_F(Presets, EditorPortToPortAndCancel) {
    page.clickEdit();
    page.editorChooseAll(PresetEditor::kPortToPort);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(page.editor().item(k), k - 1);
    page.editorCancel();
    EXPECT_FALSE(page.editor().isOpen());
    EXPECT_EQ(page.presetTable().entry(3), 1);
    page.clickEdit();
    EXPECT_EQ(page.editor().item(3), 1);
    page.editorChooseAll(PresetEditor::kSelectInput);
    EXPECT_EQ(page.editor().item(3), 1);
}

TEST(PresetsOverTcp, PortToPortStopsAfterOutputOneAndFreesTheControls) {
    MatrixHarness m(LinkMode::Tcp);
    m.refreshWith({3, 3, 3, 3, 3, 3, 3, 3});
    m.page->selectOutput(MatrixPage::kPortToPort);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeSetHex(1, 1));
    const auto sent = m.sentCount();
    m.fromMatrix(MatrixHarness::routeSetReply(1));
    EXPECT_TRUE(m.page->allSequencesIdle());
    EXPECT_EQ(m.sentCount(), sent + 1);
    EXPECT_EQ(m.lastSent(), MatrixHarness::routeQueryHex(1));
}

}  // namespace
}  // namespace tessaroute
