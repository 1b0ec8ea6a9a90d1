/*
 * Builds the presets window and connects its controls to the page, which holds the cell texts and
 * the selected output. Clicks go to page_, and render() copies the page's state back into the list
 * and the output selector. The constructor renders once at its end, and openOver() renders again
 * before each showing. "Close" only hides the window, so the same widgets serve the next opening.
 */
#include "matrix/PresetPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "matrix/MatrixPage.h"
#include "skin/Colours.h"
#include "skin/GradientButton.h"

namespace tessaroute {

PresetPanel::PresetPanel(MatrixPage& page, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), page_(page) {
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle("Presets");
    setAccessibleName("Presets");
    setObjectName("presetPanel");
    setStyleSheet(
        "QLabel, QGroupBox { color: white; }"
        "QGroupBox { border: 1px solid rgba(255,255,255,150); border-radius: 4px; margin-top: 9px;"
        " font-weight: bold; padding-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }");

    auto* title = new QLabel("Presets", this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    // The title is 1.2 times the label's own font size, so it follows the application font.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    close_ = new skin::GradientButton("Close", this);
    close_->setFixedSize(64, 26);
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);

    list_ = new QTableWidget(PresetList::kRows, PresetList::kColumns, this);
    list_->setAccessibleName("Presets list");
    // Tab leaves the list for the panel's buttons; the arrow keys choose the row.
    list_->setTabKeyNavigation(false);
    // Cells cannot be typed into; their texts come from the page through render().
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setShowGrid(true);
    // Row r of the widget must stay preset r, because render() and the click handler use the row
    // number as the preset's index. Sorting would break that.
    list_->setSortingEnabled(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionsClickable(false);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int c = 0; c < PresetList::kColumns; ++c) {
        list_->setHorizontalHeaderItem(c, new QTableWidgetItem(PresetList::columnTitle(c)));
        list_->setColumnWidth(c, c == 0 ? 80 : 62);
        // Every cell gets its item here, and the table takes ownership of it. render() uses
        // item(r, c) without a check, and QTableWidget returns null for a cell that was never
        // given one.
        for (int r = 0; r < PresetList::kRows; ++r) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            list_->setItem(r, c, item);
        }
    }
    for (int r = 0; r < PresetList::kRows; ++r) list_->setRowHeight(r, 22);
    // The sums repeat the column widths and row heights set above and leave a little for header
    // and frame: 80 + 496 + 4 = 580 wide, 24 + 176 + 4 = 204 high. Change them together.
    list_->setFixedSize(80 + 8 * 62 + 4, 24 + 8 * 22 + 4);
    // The clicked cell's own position is ignored and the selection is read instead. The page gets
    // the lowest selected row, or -1 when the click left nothing selected, as a Ctrl-click on the
    // selected row can.
    connect(list_, &QTableWidget::cellClicked, this, [this] {
        const auto rows = list_->selectionModel()->selectedRows();
        int first = -1;
        for (const auto& index : rows)
            if (first < 0 || index.row() < first) first = index.row();
        page_.clickPresetList(first);
    });

    edit_ = new skin::GradientButton("Edit", this);
    set_ = new skin::GradientButton("Set", this);
    for (auto* b : {edit_, set_}) b->setFixedSize(82, 28);
    connect(edit_, &QPushButton::clicked, this, [this] { page_.clickEdit(); });
    connect(set_, &QPushButton::clicked, this, [this] { page_.clickSet(); });

    auto* config = new QGroupBox("Output configuration", this);
    auto* selectLabel = new QLabel("Select Output", config);
    selectOutput_ = new QComboBox(config);
    selectOutput_->setAccessibleName("Select Output");
    for (int i = 0; i < MatrixPage::kSelectOutputItems; ++i)
        selectOutput_->addItem(MatrixPage::selectOutputEntry(i));
    // activated comes from the operator's choice only, so setting the index in render() does not
    // call selectOutput().
    connect(selectOutput_, &QComboBox::activated, this, [this](int index) { page_.selectOutput(index); });
    auto* buttons = new QGridLayout;
    buttons->setSpacing(6);
    // Two rows of four: button 6 goes to row 1, column 1. The handler captures n by value, so each
    // button keeps its own number.
    for (int n = 1; n <= 8; ++n) {
        auto* b = new skin::GradientButton(QString::number(n), config);
        // The button's text is a bare digit; the description tells assistive tools what pressing
        // it does.
        b->setAccessibleDescription(QStringLiteral("Route input %1").arg(n));
        b->setFixedSize(34, 28);
        connect(b, &QPushButton::clicked, this, [this, n] { page_.clickOutputButton(n); });
        buttons->addWidget(b, (n - 1) / 4, (n - 1) % 4);
        outputButtons_[n - 1] = b;
    }
    auto* configLayout = new QVBoxLayout(config);
    configLayout->addWidget(selectLabel);
    configLayout->addWidget(selectOutput_);
    configLayout->addSpacing(6);
    configLayout->addLayout(buttons);
    configLayout->addStretch();

    // These layouts are created without a parent; addLayout() passes each to its outer layout,
    // ending at root, which belongs to the window.
    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch();
    header->addWidget(close_);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(edit_);
    listButtons->addWidget(set_);
    listButtons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(list_);
    left->addLayout(listButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(config);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 10, 14, 14);
    root->addLayout(header);
    root->addLayout(body);
    // This has to come last, since render() needs the list's items and the filled output selector.
    render();
}

void PresetPanel::render() {
    for (int r = 0; r < PresetList::kRows; ++r)
        for (int c = 0; c < PresetList::kColumns; ++c) {
            const QString text = QString::fromStdString(page_.presetCell(r, c));
            // Cells whose text is unchanged are not written, which spares needless change signals
            // and repaints.
            if (list_->item(r, c)->text() != text) list_->item(r, c)->setText(text);
        }
    if (selectOutput_->currentIndex() != page_.selectedOutput()) {
        const QSignalBlocker block(selectOutput_);
        selectOutput_->setCurrentIndex(page_.selectedOutput());
    }
}

void PresetPanel::openOver(QWidget* anchor) {
    // The size must be settled before the move, as the position depends on it: a window 600 wide
    // starts 300 to the left of the anchor's centre.
    adjustSize();
    const QPoint centre = anchor->mapToGlobal(anchor->rect().center());
    move(centre - QPoint(width() / 2, height() / 2));
    render();
    show();
    raise();
}

void PresetPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::Colours::background().darker(115));
    p.setPen(skin::Colours::frame());
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is shrunk by one to keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tessaroute
