/*
 * Shows the traffic log in a window with one read-only text view per page, and can save or clear
 * it. Lines reach append through the log's observer and wait in a queue per page; a single-shot
 * timer then has showPending insert each queue as one edit, so that a burst of lines does not
 * update the view one by one. Saving reads the log, not the views, so lines still queued are saved
 * too. Pausing stops the scrolling, not the adding.
 */
#include "console/TrafficConsoleWindow.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tessaroute::console {

namespace {
const char* kFilter = "Text files (*.txt)";

QTextCharFormat formatOf(TrafficDirection direction) {
    QTextCharFormat format;
    switch (direction) {
        case TrafficDirection::Sent:
            format.setForeground(TrafficConsoleWindow::sentColour());
            break;
        case TrafficDirection::Received:
            format.setForeground(TrafficConsoleWindow::receivedColour());
            break;
        case TrafficDirection::Event:
            format.setForeground(TrafficConsoleWindow::eventColour());
            break;
    }
    return format;
}
}  // namespace

TrafficConsoleWindow::TrafficConsoleWindow(TrafficLog& log, Files& files, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), files_(files) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setAccessibleName(QString::fromUtf8(kTitle));
    resize(900, 480);

    tabs_ = new QTabWidget(this);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (PageId page : kPageIds) {
        auto* view = new QPlainTextEdit(tabs_);
        // The view lays a batch out after it came in: following the newest line waits for that.
        connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, view, [this, view] {
            if (!paused()) view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        });
        view->setReadOnly(true);
        // Nothing to undo in a record, and an undo stack would keep every line ever shown.
        view->document()->setUndoRedoEnabled(false);
        view->setFont(fixed);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        view->setAccessibleName(QString::fromUtf8(pageTitle(page)));
        views_[index(page)] = view;
        tabs_->addTab(view, QString::fromUtf8(pageTitle(page)));
    }

    save_ = new QPushButton(QStringLiteral("Save..."), this);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setCheckable(true);
    status_ = new QLabel(this);
    // A saved path is shown as it is, even if it contains something that looks like markup.
    status_->setTextFormat(Qt::PlainText);
    connect(save_, &QPushButton::clicked, this, &TrafficConsoleWindow::saveClicked);
    connect(clear_, &QPushButton::clicked, this, &TrafficConsoleWindow::clearClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_);
    buttons->addWidget(clear_);
    buttons->addWidget(pause_);
    buttons->addWidget(status_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    batch_.setSingleShot(true);
    batch_.setInterval(kBatchMs);
    connect(&batch_, &QTimer::timeout, this, &TrafficConsoleWindow::showPending);
    // Lines logged before the window was made are queued and shown at once; the observer set below
    // brings only later ones.
    for (PageId page : kPageIds)
        for (const TrafficLine& line : log_.lines(page)) append(page, line);
    showPending();
    log_.setObserver([this](PageId page, const TrafficLine& line) { append(page, line); });
}

TrafficConsoleWindow::~TrafficConsoleWindow() {
    // The observer holds a bare this, so the log must not call it once the window is gone.
    log_.setObserver(nullptr);
}

bool TrafficConsoleWindow::paused() const {
    // The views exist before the button does.
    return pause_ && pause_->isChecked();
}

void TrafficConsoleWindow::append(PageId page, const TrafficLine& line) {
    std::deque<Pending>& pending = pending_[index(page)];
    pending.push_back({line.direction, QString::fromStdString(line.text())});
    // The view keeps no more than the log, so neither does the batch.
    if (pending.size() > TrafficLog::kMaxLines) pending.pop_front();
    // A running timer is not restarted, so steady traffic still shows every kBatchMs instead of
    // pushing the update back with each line.
    if (!batch_.isActive()) batch_.start();
}

void TrafficConsoleWindow::showPending() {
    // The constructor calls this directly, when append may already have started the timer.
    batch_.stop();
    for (PageId page : kPageIds) {
        std::deque<Pending>& pending = pending_[index(page)];
        if (pending.empty()) continue;
        QPlainTextEdit* view = views_[index(page)];
        QScrollBar* bar = view->verticalScrollBar();
        // Read before the insertion, which changes the scroll range and may move the bar.
        const int kept = bar->value();
        // An empty document still counts one character, its closing paragraph mark, and has one
        // block. The first line goes into that block; a new block before it would leave a blank
        // line at the top.
        const bool wasEmpty = view->document()->characterCount() <= 1;

        QTextCursor cursor(view->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        bool first = wasEmpty;
        for (const Pending& line : pending) {
            if (!first) cursor.insertBlock();
            first = false;
            cursor.insertText(line.text, formatOf(line.direction));
        }
        // The view keeps the log's last lines. The view's own block limit would lay out every line
        // it drops, one at a time; a cut by position lays out none.
        const int excess = view->blockCount() - static_cast<int>(TrafficLog::kMaxLines);
        // If the limit were 1000, 990 lines shown and 30 added would give 1020 blocks and an
        // excess of 20: the selection runs from 0 to the start of block 20 and removes blocks 0 to
        // 19.
        if (excess > 0) {
            cursor.setPosition(0);
            cursor.setPosition(view->document()->findBlockByNumber(excess).position(),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
        // Without wrapping the bar counts lines, so the cut can be taken off its value: 50 with 20
        // dropped becomes 30, and 5 with 20 dropped stops at 0.
        const int dropped = std::max(0, excess);
        pending.clear();

        if (paused()) {
            // The view stays on the lines it showed; lines dropped at the top moved them up.
            bar->setValue(std::max(0, kept - dropped));
        } else {
            bar->setValue(bar->maximum());
        }
    }
}

void TrafficConsoleWindow::saveClicked() {
    // The answer comes through a callback, and the window may be gone by then; the guarded pointer
    // is null in that case. An answer without a path leaves the status as it was.
    QPointer<TrafficConsoleWindow> self(this);
    files_.choosePathToSave(kFilter, [self](std::optional<std::string> path) {
        if (!self || !path) return;
        const std::string text = self->log_.allText();
        const bool written = self->files_.write(
            *path, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        self->status_->setText(written
                                   ? QStringLiteral("Saved to %1").arg(QString::fromStdString(*path))
                                   : QStringLiteral("Could not write %1").arg(QString::fromStdString(*path)));
    });
}

// Empties the log, the queues and the views of all pages together; queued lines left behind would
// come back with the next batch.
void TrafficConsoleWindow::clearClicked() {
    log_.clear();
    for (auto& pending : pending_) pending.clear();
    batch_.stop();
    for (QPlainTextEdit* view : views_) view->clear();
    status_->clear();
}

}  // namespace tessaroute::console
