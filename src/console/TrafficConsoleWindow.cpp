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
}

TrafficConsoleWindow::TrafficConsoleWindow(TrafficLog& log, Files& files, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), files_(files) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setAccessibleName(QString::fromUtf8(kTitle));
    resize(900, 480);

    tabs_ = new QTabWidget(this);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (PageId page : TrafficLog::kPages) {
        auto* view = new QPlainTextEdit(tabs_);
        view->setReadOnly(true);
        view->setFont(fixed);
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
        view->setMaximumBlockCount(static_cast<int>(TrafficLog::kMaxLines));
        view->setAccessibleName(QString::fromUtf8(TrafficLog::pageName(page)));
        views_[index(page)] = view;
        tabs_->addTab(view, QString::fromUtf8(TrafficLog::pageName(page)));
    }

    save_ = new QPushButton(QStringLiteral("Save..."), this);
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    pause_ = new QPushButton(QStringLiteral("Pause"), this);
    pause_->setCheckable(true);
    status_ = new QLabel(this);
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

    for (PageId page : TrafficLog::kPages)
        for (const TrafficLine& line : log_.lines(page)) append(page, line);
    log_.setObserver([this](PageId page, const TrafficLine& line) { append(page, line); });
}

TrafficConsoleWindow::~TrafficConsoleWindow() {
    log_.setObserver(nullptr);
}

bool TrafficConsoleWindow::paused() const {
    return pause_->isChecked();
}

void TrafficConsoleWindow::append(PageId page, const TrafficLine& line) {
    QPlainTextEdit* view = views_[index(page)];
    QScrollBar* bar = view->verticalScrollBar();
    const int kept = bar->value();
    const int blocksBefore = view->blockCount();
    const bool dropsFirst =
        view->document()->characterCount() > 1 && blocksBefore >= view->maximumBlockCount();

    QTextCharFormat format;
    switch (line.direction) {
        case TrafficDirection::Sent:
            format.setForeground(sentColour());
            break;
        case TrafficDirection::Received:
            format.setForeground(receivedColour());
            break;
        case TrafficDirection::Event:
            format.setForeground(eventColour());
            break;
    }
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    if (view->document()->characterCount() > 1) cursor.insertBlock();
    cursor.insertText(QString::fromStdString(line.text()), format);

    if (paused()) {
        // The view stays on the lines it showed; when the oldest line went, they moved up by one.
        bar->setValue(dropsFirst ? std::max(0, kept - 1) : kept);
    } else {
        bar->setValue(bar->maximum());
    }
}

void TrafficConsoleWindow::saveClicked() {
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

void TrafficConsoleWindow::clearClicked() {
    log_.clear();
    for (QPlainTextEdit* view : views_) view->clear();
    status_->clear();
}

}  // namespace tessaroute::console
