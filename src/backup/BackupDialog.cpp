/*
 * Shows a backup panel's state in a window and passes clicks back to it. The window decides
 * nothing itself: a click calls the panel, the panel calls its changed hook, and render() then
 * reads everything afresh from the panel. Because each render sets all the changing widgets, it
 * can run at any time and any number of times.
 */
#include "backup/BackupDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessaroute {

// The panel must outlive the window, whose destructor still writes to it. The changed hook holds
// one function, so a panel can serve only one such window at a time.
BackupDialog::BackupDialog(backup::BackupPanel& logic, QWidget* owner) : ToolWindow(owner), logic_(logic) {
    setWindowTitle(QLatin1String(backup::BackupPanel::kCaption));
    backup_ = new QPushButton(QStringLiteral("Backup..."), this);
    compare_ = new QPushButton(QStringLiteral("Compare..."), this);
    restore_ = new QPushButton(QStringLiteral("Restore..."), this);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    backup_->setToolTip(QStringLiteral("Read the matrix's set-up and write it to a backup file"));
    compare_->setToolTip(QStringLiteral("Read the matrix and list how it differs from a backup file"));
    restore_->setToolTip(QStringLiteral("List the differences from a backup file; Apply restores them"));
    apply_->setToolTip(QStringLiteral("Restore the differences listed, then compare again"));
    network_ = new QCheckBox(QStringLiteral("Network record too"), this);
    network_->setToolTip(QStringLiteral("Compare and restore the network record as well (applied last)"));
    progress_ = new QProgressBar(this);
    progress_->setAccessibleName(QStringLiteral("Backup progress"));
    lines_ = new QPlainTextEdit(this);
    lines_->setReadOnly(true);
    lines_->setAccessibleName(QStringLiteral("Backup steps and differences"));
    lines_->setMinimumSize(560, 260);
    result_ = new QLabel(this);
    // Keeps characters such as < in the result from being taken as markup.
    result_->setTextFormat(Qt::PlainText);
    result_->setWordWrap(true);
    result_->setAccessibleName(QStringLiteral("Backup result"));

    auto* buttons = buttonRow({backup_, compare_, restore_, apply_}, {network_});
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(result_, 1);
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(progress_);
    layout->addWidget(lines_, 1);
    layout->addLayout(bottom);

    connect(backup_, &QPushButton::clicked, this, [this] { logic_.clickBackup(); });
    connect(compare_, &QPushButton::clicked, this, [this] { logic_.clickCompare(); });
    connect(restore_, &QPushButton::clicked, this, [this] { logic_.clickRestore(); });
    connect(apply_, &QPushButton::clicked, this, [this] { logic_.clickApply(); });
    connect(close_, &QPushButton::clicked, this, [this] { logic_.close(); });
    connect(network_, &QCheckBox::toggled, this, [this](bool on) { logic_.setWithNetwork(on); });
    // Set only after all the widgets exist, since render() touches nearly every one of them.
    logic_.changed = [this] { render(); };
    render();
}

// The panel may answer a file chooser after the window is gone.
BackupDialog::~BackupDialog() {
    logic_.changed = nullptr;
}

void BackupDialog::render() {
    const bool busy = logic_.busy();
    for (QPushButton* button : {backup_, compare_, restore_}) button->setEnabled(!busy);
    apply_->setEnabled(logic_.canApply());
    close_->setEnabled(true);
    network_->setEnabled(!busy);
    {
        // Without the blocker, setChecked() would emit toggled and send the panel's own value back
        // to it as if the user had clicked.
        const QSignalBlocker quiet(network_);
        network_->setChecked(logic_.withNetwork());
    }
    // The maximum is at least 1 because a range of 0 to 0 makes QProgressBar show its endless busy
    // animation.
    progress_->setMaximum(std::max(1, logic_.stepsPlanned()));
    // When idle the bar is full if steps were planned and empty otherwise: 12 planned steps give
    // 12 of 12, none gives 0 of 1.
    progress_->setValue(busy ? logic_.stepsDone() : (logic_.stepsPlanned() > 0 ? progress_->maximum() : 0));
    QString text;
    for (const std::string& line : logic_.lines()) text += QString::fromStdString(line) + QLatin1Char('\n');
    // Replacing the text loses the reader's selection and scroll position, so it happens only when
    // the lines differ; the view then jumps to the newest line.
    if (lines_->toPlainText() != text) {
        lines_->setPlainText(text);
        lines_->verticalScrollBar()->setValue(lines_->verticalScrollBar()->maximum());
    }
    result_->setText(QString::fromStdString(logic_.result()));
    showWhile(logic_.isOpen());
}

}  // namespace tessaroute
