/*
 * Checks the traffic console against the log it shows: text, colours, scroll position, saving and
 * clearing. Frames go into the fixture's log, the window takes them over in batches, and the tests
 * wait with shows() before they read a view. Each window is created inside its test, so the log
 * outlives it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>

#include "console/TrafficConsoleWindow.h"
#include "integration/RealIo.h"
#include "link/CommandFrame.h"
#include "support/Fakes.h"

namespace tessaroute::testing {
namespace {

using console::TrafficConsoleWindow;
using console::TrafficLog;

struct TrafficConsoleWindowTest : ::testing::Test {
    std::int64_t now = 1000;
    // Asks for the time through the lambda, so a test moves the log's clock by changing now.
    TrafficLog log{[this] { return now; }};
    FakeFiles files;

    static CommandFrame query(std::uint8_t n) { return CommandFrame::build({0x01, 0x04, n}); }
    // Looks at the first fragment only, so the block must hold text.
    static QColor colourOf(const QTextBlock& block) {
        return block.begin().fragment().charFormat().foreground().color();
    }
    // Until the view's batch has come in and it shows `lines` lines.
    static bool shows(QPlainTextEdit* view, int lines) {
        // An empty document still counts one block, so without the isEmpty() check a wait for one
        // line would pass before anything had arrived. The count must match exactly; too many
        // lines run into the 2000 ms limit and give false.
        return waitFor([&] { return !view->document()->isEmpty() && view->blockCount() == lines; }, 2000);
    }
};

TEST_F(TrafficConsoleWindowTest, OneTabPerPageWithColouredLinesThatKeepComing) {
    // Logged before the window exists, so it shows that a new window also takes over lines already
    // in the log. The second frame below arrives while the window is open.
    log.onTraffic(PageId::Matrix, TrafficDirection::Sent,
                  CommandFrame::build({0x02, 0x03, 0x03, 0x00, 0x02}).view());
    TrafficConsoleWindow window(log, files);
    window.show();
    ASSERT_EQ(window.tabs()->count(), 4);
    EXPECT_EQ(window.tabs()->tabText(0), "General");
    EXPECT_EQ(window.tabs()->tabText(3), "FW Upgrade");
    EXPECT_FALSE(window.isModal());
    EXPECT_TRUE(window.isWindow());

    log.onTraffic(PageId::Matrix, TrafficDirection::Received,
                  CommandFrame::build({0x02, 0x03, 0x00, 0x00, 0x02}).view());
    QPlainTextEdit* matrix = window.view(PageId::Matrix);
    ASSERT_TRUE(shows(matrix, 2));
    const QTextBlock first = matrix->document()->firstBlock();
    EXPECT_EQ(first.text().toStdString(), log.lines(PageId::Matrix)[0].text()) << "shown as the log says";
    EXPECT_EQ(colourOf(first), TrafficConsoleWindow::sentColour());
    EXPECT_EQ(colourOf(first.next()), TrafficConsoleWindow::receivedColour());
    EXPECT_TRUE(first.next().text().contains(QStringLiteral("received")));
    EXPECT_TRUE(window.view(PageId::General)->toPlainText().isEmpty());
}

TEST_F(TrafficConsoleWindowTest, PauseHoldsTheViewWhileLinesKeepArriving) {
    TrafficConsoleWindow window(log, files);
    // Kept small so that 200 lines overflow the view; without a scroll range the position checks
    // would prove nothing.
    window.resize(600, 300);
    window.show();
    QPlainTextEdit* view = window.view(PageId::General);
    for (std::uint8_t n = 0; n < 200; ++n)
        log.onTraffic(PageId::General, TrafficDirection::Sent, query(n).view());
    ASSERT_TRUE(shows(view, 200));
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "follows the newest line";

    window.pauseButton()->click();
    ASSERT_TRUE(window.paused());
    // Away from the bottom, so a view that still followed new lines would be caught.
    bar->setValue(10);
    for (std::uint8_t n = 0; n < 50; ++n)
        log.onTraffic(PageId::General, TrafficDirection::Sent, query(n).view());
    EXPECT_TRUE(shows(view, 250)) << "lines keep arriving";
    EXPECT_EQ(bar->value(), 10);

    window.pauseButton()->click();
    // Following is checked after a further line has arrived, 200 + 50 + 1 = 251, not right after
    // the button is pressed.
    log.onTraffic(PageId::General, TrafficDirection::Sent, query(1).view());
    ASSERT_TRUE(shows(view, 251));
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(TrafficConsoleWindowTest, SaveWritesWhatIsShownAndClearEmptiesBoth) {
    TrafficConsoleWindow window(log, files);
    log.onTraffic(PageId::General, TrafficDirection::Sent, query(5).view());
    log.onTraffic(PageId::Edid, TrafficDirection::Received, CommandFrame::build({0x88, 0x88}).view());
    ASSERT_TRUE(shows(window.view(PageId::General), 1));
    ASSERT_TRUE(shows(window.view(PageId::Edid), 1));

    files.saveAnswer = "/tmp/traffic.txt";
    window.saveButton()->click();
    ASSERT_EQ(files.contents.count("/tmp/traffic.txt"), 1u);
    const Bytes& saved = files.contents["/tmp/traffic.txt"];
    const std::string text(saved.begin(), saved.end());
    std::string shown;
    // Rebuilds the expected file from the views: a heading for every page, then its text.
    // toPlainText() has no newline after the last line, so one is added, but not for an empty
    // pane, which leaves its heading alone.
    for (PageId page : kPageIds) {
        shown += "[" + std::string(pageTitle(page)) + "]\n";
        const QString pane = window.view(page)->toPlainText();
        if (!pane.isEmpty()) shown += pane.toStdString() + "\n";
    }
    EXPECT_EQ(text, shown);
    // Equality would also hold if the view and the file both lacked the entry, so a known phrase
    // is looked for as well.
    EXPECT_NE(text.find("standby notice"), std::string::npos);
    EXPECT_TRUE(window.statusLabel()->text().contains(QStringLiteral("/tmp/traffic.txt")));

    files.writable = false;
    window.saveButton()->click();
    EXPECT_TRUE(window.statusLabel()->text().startsWith(QStringLiteral("Could not write")));

    window.clearButton()->click();
    // Checked without a wait: clearing empties the view at once, not with the next batch. The log
    // is checked on another page, as the button clears more than the current tab.
    EXPECT_TRUE(window.view(PageId::General)->toPlainText().isEmpty());
    EXPECT_TRUE(log.lines(PageId::Edid).empty());
    files.writable = true;
    window.saveButton()->click();
    const Bytes& empty = files.contents["/tmp/traffic.txt"];
    EXPECT_EQ(std::string(empty.begin(), empty.end()), "[General]\n[EDID]\n[Matrix]\n[FW Upgrade]\n");
}

// A flood's lines come in batches, and every one of them arrives: the view ends as the log, line
// for line and colour for colour, also past the log's bound, and a paused view stays where it was.
TEST_F(TrafficConsoleWindowTest, ABurstArrivesWholeInOneBatch) {
    struct Case {
        const char* name;
        std::size_t burst;
        bool paused;
    };
    // Each burst follows 100 lines already shown. Past the bound the log has to drop its oldest
    // lines, and the view must drop the same ones.
    constexpr Case kCases[] = {
        {"a burst the log keeps whole", 3000, false},
        {"a burst past the log's bound", TrafficLog::kMaxLines + 1500, false},
        {"a burst past the bound while paused", TrafficLog::kMaxLines + 1500, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one log, so lines left from the case before would upset the counts.
        log.clear();
        TrafficConsoleWindow window(log, files);
        window.resize(600, 300);
        window.show();
        QPlainTextEdit* view = window.view(PageId::General);
        for (std::uint8_t n = 0; n < 100; ++n)
            log.onTraffic(PageId::General, TrafficDirection::Sent, query(n).view());
        // The first 100 must be in before the burst, or the check that nothing is shown early
        // would have no fixed starting point.
        ASSERT_TRUE(shows(view, 100));
        QScrollBar* bar = view->verticalScrollBar();
        if (c.paused) {
            window.pauseButton()->click();
            bar->setValue(bar->maximum() - 20);
        }
        const int heldAt = bar->value();
        for (std::size_t i = 0; i < c.burst; ++i) {
            ++now;
            // Wraps after 255, so the frames repeat within a burst while the clock still moves on
            // for each line.
            const auto n = static_cast<std::uint8_t>(i);
            // Every third line (i = 2, 5, 8 and so on) is received, so both colours occur within
            // one batch and a batch painted in a single colour fails.
            if (i % 3 == 2)
                log.onTraffic(PageId::General, TrafficDirection::Received,
                              CommandFrame::build({0x01, 0x04, n}).view());
            else
                log.onTraffic(PageId::General, TrafficDirection::Sent, query(n).view());
        }
        // The burst loop never returns to the event loop, so the batch cannot have been delivered
        // yet.
        EXPECT_EQ(view->blockCount(), 100) << "nothing shown before the batch";
        const auto& lines = log.lines(PageId::General);
        ASSERT_TRUE(shows(view, static_cast<int>(lines.size())));
        QTextBlock block = view->document()->firstBlock();
        for (const console::TrafficLine& line : lines) {
            // Assertions rather than expectations, so the first mismatch ends the test instead of
            // reporting thousands of lines.
            ASSERT_TRUE(block.isValid());
            ASSERT_EQ(block.text().toStdString(), line.text());
            ASSERT_EQ(colourOf(block), line.direction == TrafficDirection::Sent
                                           ? TrafficConsoleWindow::sentColour()
                                           : TrafficConsoleWindow::receivedColour());
            block = block.next();
        }
        // The view must end where the log ends, with no line left over.
        EXPECT_FALSE(block.isValid());
        if (c.paused) {
            // Lines dropped from the top move the held text up by as many positions. With the log
            // full at kMaxLines, 100 + (kMaxLines + 1500) - kMaxLines = 1600 are gone, more than
            // the old position, so the text held is gone too and the bar is expected at 0.
            const int dropped = 100 + static_cast<int>(c.burst) - static_cast<int>(lines.size());
            EXPECT_EQ(bar->value(), std::max(0, heldAt - dropped));
        } else {
            EXPECT_EQ(bar->value(), bar->maximum());
        }
    }
}

}  // namespace
}  // namespace tessaroute::testing
