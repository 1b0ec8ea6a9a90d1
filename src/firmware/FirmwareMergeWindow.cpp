/*
 * Shows the merge window, with one row per firmware slot and a "Merge" button, and leaves the work
 * to the page. Clicks go to the page, and render() copies the page's and the merger's state back
 * into the widgets. The window keeps no merge state itself, so render() has to run again after
 * that state changes. It holds the page by reference, so the page must outlive it.
 */
#include "firmware/FirmwareMergeWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "firmware/FirmwarePage.h"
#include "skin/Colours.h"
#include "skin/DialogUnits.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"

namespace tessaroute {

namespace {

using skin::duRect;

struct SlotLabels {
    const char* row;
    const char* version1;
    const char* version2;
};
// Indexed by slot, the same number that goes to the page and the merger, so the order of these
// rows must match the merger's slots.
constexpr SlotLabels kLabels[FirmwareMergeWindow::kSlots] = {
    {"main MCU FW", "Main Ver1", "Main Ver2"},
    {"Open Slave MCU1 FW", "Slave Ver1", "Slave Ver2"},
    {"Open IR MCU2 FW", "IR Ver1", "IR Ver2"},
    {"Open Panel MCU3 FW", "Panel Ver1", "Panel Ver2"},
};

// In dialog units inside the group box: slot 3 has its boxes at 18 + 3 x 30 = 108 and its captions
// 10 higher, at 98.
constexpr int kRowTop = 18;
constexpr int kRowStep = 30;

void setText(QLineEdit* edit, const std::string& text) {
    const QString t = QString::fromStdString(text);
    // Setting a line edit's text moves the cursor and drops the selection and undo history, so an
    // unchanged text is left alone.
    if (edit->text() != t) edit->setText(t);
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent, which still owns and deletes
// it. The widgets are children of the group box and go with it; the member pointers only refer to
// them.
FirmwareMergeWindow::FirmwareMergeWindow(FirmwarePage& page, QWidget* parent)
    : QWidget(parent, Qt::Window), page_(page) {
    setObjectName(QStringLiteral("mergeWindow"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("Merge FW"));
    setAccessibleName(QStringLiteral("Merge FW"));
    setFixedSize(skin::duSize(300, 150));
    // The page's style sheet reaches this window too: it is the page's child.

    auto* group = new QGroupBox(QStringLiteral("Merge FW"), this);
    group->setGeometry(duRect(5, 3, 290, 144));
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const int y = kRowTop + kRowStep * static_cast<int>(slot);
        const SlotLabels& l = kLabels[slot];
        auto* row = new QLabel(QString::fromLatin1(l.row), group);
        row->setGeometry(duRect(6, y - 10, 100, 9));

        auto* path = new QLineEdit(group);
        path->setReadOnly(true);
        path->setGeometry(duRect(6, y, 150, 13));
        path->setAccessibleName(QString::fromLatin1(l.row) + QStringLiteral(" path"));
        paths_[slot] = path;

        auto* open = new skin::IconButton(group);
        open->setPictures(skin::icons::kFolderArrow, skin::icons::kFolderArrow);
        open->setToolTipAndName(QStringLiteral("Open"));
        // Some row captions already begin with "Open ". Removing it first gives "Open Slave MCU1
        // FW" rather than a doubled word, and "main MCU FW" still becomes "Open main MCU FW".
        open->setAccessibleName(QStringLiteral("Open ") +
                                QString::fromLatin1(l.row).remove(QStringLiteral("Open ")));
        open->setGeometry(duRect(158, y - 1, 16, 15));
        // The slot is captured by value because the loop variable is gone by the time of a click.
        connect(open, &QAbstractButton::clicked, this, [this, slot] { page_.openImageClicked(slot); });
        opens_[slot] = open;

        for (int box = 0; box < 2; ++box) {
            // The two version boxes start at 180 and 232; at 46 wide they leave a gap of 6.
            const int x = 180 + 52 * box;
            auto* label = new QLabel(QString::fromLatin1(box == 0 ? l.version1 : l.version2), group);
            label->setGeometry(duRect(x, y - 10, 50, 9));
            auto* edit = new QLineEdit(group);
            edit->setGeometry(duRect(x, y, 46, 13));
            edit->setAccessibleName(label->text());
            // Filled with "0" by a merge; what is typed is never read.
            if (slot == FirmwareMerger::kPanel3 && box == 0) edit->setEnabled(false);
            versions_[slot][static_cast<std::size_t>(box)] = edit;
        }
    }
    merge_ = new skin::GradientButton(QStringLiteral("Merge"), group);
    merge_->setAccessibleName(QStringLiteral("Merge"));
    merge_->setGeometry(duRect(238, 127, 46, 14));
    connect(merge_, &QPushButton::clicked, this, [this] { page_.mergeClicked(); });
    // The key is on the page: its refusal is said here too, beside "Merge", until it is typed again.
    refusal_ = new QLabel(group);
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setObjectName(QStringLiteral("refusal"));
    refusal_->setGeometry(duRect(6, 129, 228, 10));
    refusal_->hide();
    // Comes last because it writes to the path and version boxes, the refusal label and the
    // button, which must all exist by then.
    render();
}

void FirmwareMergeWindow::render() {
    // An empty refusal means there is nothing to report: the label is emptied and hidden, and the
    // button loses its description.
    const QString refusal = QString::fromStdString(page_.keyRefusal());
    refusal_->setText(refusal.isEmpty() ? refusal
                                        : refusal + QStringLiteral(" (the key is on the FW Upgrade page)"));
    refusal_->setAccessibleName(refusal_->text());
    refusal_->setVisible(!refusal.isEmpty());
    merge_->setAccessibleDescription(refusal);
    const FirmwareMerger& merger = page_.merger();
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        setText(paths_[slot], merger.pathBox(slot));
        for (int box = 0; box < 2; ++box) {
            const std::string& value = page_.versionBox(slot, box);
            // An empty value is skipped, so whatever the operator typed into the box survives a
            // render. Paths, in contrast, are written even when empty, which clears the box.
            if (!value.empty()) setText(versions_[slot][static_cast<std::size_t>(box)], value);
        }
    }
}

}  // namespace tessaroute
