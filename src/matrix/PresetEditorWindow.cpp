/*
 * Shows the page's editor state in a window and passes the operator's edits back to the page. The
 * handlers set nothing here themselves; they call page_, and render() copies page_.editor() into
 * the widgets or hides the window once the editor is closed. Both directions can share the same
 * widgets because the connected signals are those that Qt emits for user action, not for changes
 * made by render().
 */
#include "matrix/PresetEditorWindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "matrix/MatrixPage.h"
#include "skin/Colours.h"
#include "skin/GradientButton.h"

namespace tessaroute {

namespace {
// An item of -1 clears the combo box's selection. Signals are blocked so that the change is not
// announced as a new index.
void select(QComboBox* list, int item) {
    if (list->currentIndex() == item) return;
    const QSignalBlocker block(list);
    list->setCurrentIndex(item);
}
}  // namespace

PresetEditorWindow::PresetEditorWindow(MatrixPage& page, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), page_(page) {
    setWindowModality(Qt::ApplicationModal);
    // Without this the corners outside the rounded shape drawn in paintEvent() would not be
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle("Preset editor");
    setAccessibleName("Preset editor");
    setStyleSheet("QLabel { color: white; }");

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    auto* nameLabel = new QLabel("Setting name", this);
    name_ = new QLineEdit(this);
    name_->setAccessibleName("Setting name");
    // textEdited, unlike textChanged, is not emitted by setText(), so render() does not send the
    // name back to the page.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { page_.editorName(text.toStdString()); });
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(name_, 0, 1, 1, 3);
    for (int k = 1; k <= 8; ++k) {
        auto* label = new QLabel(PresetEditor::outputLabel(k), this);
        auto* list = new QComboBox(this);
        list->setAccessibleName(PresetEditor::outputLabel(k));
        for (int i = 0; i < 8; ++i) list->addItem(PresetEditor::inputItem(i));
        connect(list, &QComboBox::activated, this, [this, k](int item) { page_.editorChoose(k, item); });
        // Outputs 1 to 4 fill rows 1 to 4 on the left, 5 to 8 the same rows on the right: output 6
        // gets row 2, column 2.
        const int row = 1 + (k - 1) % 4;
        const int column = k <= 4 ? 0 : 2;
        grid->addWidget(label, row, column);
        grid->addWidget(list, row, column + 1);
        outputs_[k - 1] = list;
    }
    auto* allLabel = new QLabel("All Outputs from", this);
    all_ = new QComboBox(this);
    all_->setAccessibleName("All Outputs from");
    for (int i = 0; i < PresetEditor::kAllOutputsItems; ++i) all_->addItem(PresetEditor::allOutputsEntry(i));
    connect(all_, &QComboBox::activated, this, [this](int item) { page_.editorChooseAll(item); });
    grid->addWidget(allLabel, 5, 0);
    grid->addWidget(all_, 5, 1, 1, 3);

    ok_ = new skin::GradientButton("OK", this);
    cancel_ = new skin::GradientButton("Cancel", this);
    for (auto* b : {ok_, cancel_}) b->setFixedSize(82, 28);
    connect(ok_, &QPushButton::clicked, this, [this] { page_.editorOk(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { page_.editorCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 16);
    root->addLayout(grid);
    root->addSpacing(8);
    root->addLayout(buttons);
}

void PresetEditorWindow::render(QWidget* anchor) {
    const PresetEditor& editor = page_.editor();
    if (!editor.isOpen()) {
        hide();
        return;
    }
    const QString name = QString::fromStdString(editor.name());
    // setText() moves the cursor to the end, so an equal text is left alone to keep the operator's
    // place while typing.
    if (name_->text() != name) name_->setText(name);
    for (int k = 1; k <= 8; ++k) select(outputs_[k - 1], editor.item(k));
    select(all_, editor.allOutputsItem());
    // The window is centred only when it appears; later updates leave its position as it is.
    // adjustSize() comes before move() because the offset is taken from the final width and
    // height.
    if (!isVisible()) {
        adjustSize();
        move(anchor->mapToGlobal(anchor->rect().center()) - QPoint(width() / 2, height() / 2));
        show();
        raise();
    }
}

void PresetEditorWindow::paintEvent(QPaintEvent*) {
    // The notice's look: black, partly transparent, rounded.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    QColor fill = skin::Colours::popupBackground();
    fill.setAlpha(225);
    p.fillPath(path, fill);
}

}  // namespace tessaroute
