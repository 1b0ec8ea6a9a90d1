/*
 * Shows a matrix's names as labelled edits, inputs on the left and outputs on the right, and
 * passes text changes and button presses to the NamesEditor, which holds the names and takes the
 * decisions. Control comes back through the editor's `changed` callback, on which render() copies
 * names, notice and open state into the widgets. The editor must outlive the window, whose
 * destructor still writes to it.
 */
#include "names/NamesDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessaroute {

namespace {

QString portTitle(bool input, int number) {
    // Outputs are lettered by offset from 'A': number 2 gives 'A' + 2 - 1, so "Output B".
    return input ? QStringLiteral("Input %1").arg(number)
                 : QStringLiteral("Output %1").arg(QChar('A' + number - 1));
}

}  // namespace

NamesDialog::NamesDialog(NamesEditor& logic, QWidget* owner) : ToolWindow(owner), logic_(logic) {
    setWindowTitle(QLatin1String(kCaption));
    auto* grid = new QGridLayout;
    for (const bool input : {true, false}) {
        auto& edits = input ? inputs_ : outputs_;
        // Each side takes a label column and an edit column: inputs use 0 and 1, outputs 2 and 3.
        // Output 2 thus lands in row 1, columns 2 and 3.
        const int column = input ? 0 : 2;
        for (int i = 1; i <= MatrixNames::kPorts; ++i) {
            auto* edit = new QLineEdit(this);
            edit->setMaxLength(static_cast<int>(MatrixNames::kMaxLength));
            edit->setAccessibleName(QStringLiteral("Name of ") + QString::fromStdString(portLabel(input, i)));
            auto* label = new QLabel(portTitle(input, i), this);
            label->setBuddy(edit);
            grid->addWidget(label, i - 1, column);
            grid->addWidget(edit, i - 1, column + 1);
            // The editor has every change at once, so OK and Export work on what is typed without
            // collecting the fields first.
            connect(edit, &QLineEdit::textChanged, this, [this, input, i](const QString& text) {
                if (input)
                    logic_.setInput(i, text.toStdString());
                else
                    logic_.setOutput(i, text.toStdString());
            });
            edits[static_cast<std::size_t>(i - 1)] = edit;
        }
    }
    notice_ = new QLabel(this);
    // A notice can quote a path or a key out of an imported file; plain text keeps markup in it
    // from being rendered.
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setAccessibleName(QStringLiteral("Names notice"));
    export_ = new QPushButton(QStringLiteral("Export..."), this);
    import_ = new QPushButton(QStringLiteral("Import..."), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    auto* buttons = buttonRow({export_, import_}, {ok_, cancel_});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(notice_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, [this] { logic_.ok(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.cancel(); });
    connect(export_, &QPushButton::clicked, this, [this] { logic_.exportFile(); });
    connect(import_, &QPushButton::clicked, this, [this] { logic_.importFile(); });
    // Set only once all widgets exist, because render() touches every edit and the notice.
    logic_.changed = [this] { render(); };
    render();
}

// The editor may answer a file chooser after the window is gone.
NamesDialog::~NamesDialog() {
    logic_.changed = nullptr;
}

void NamesDialog::render() {
    const MatrixNames& edits = logic_.edits();
    for (int i = 1; i <= MatrixNames::kPorts; ++i) {
        for (const bool input : {true, false}) {
            QLineEdit* edit = input ? inputEdit(i) : outputEdit(i);
            const QString text = QString::fromStdString(input ? edits.input(i) : edits.output(i));
            // Rewriting equal text would move the cursor of the field being typed in. The blocker
            // keeps setText() from sending the editor's own value back to it.
            if (edit->text() != text) {
                const QSignalBlocker quiet(edit);
                edit->setText(text);
            }
        }
    }
    notice_->setText(QString::fromStdString(logic_.notice()));
    const bool noticeShown = !logic_.notice().empty();
    // isVisibleTo() tells whether the notice would show with the window, so the comparison also
    // holds while the window itself is hidden.
    if (notice_->isVisibleTo(this) != noticeShown) {
        notice_->setVisible(noticeShown);
        // Fit the window to the notice line coming or going, rather than spreading the rows.
        adjustSize();
    }
    showWhile(logic_.isOpen());
}

}  // namespace tessaroute
