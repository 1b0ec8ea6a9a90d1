/*
 * Draws the EDID page and passes the user's choices and clicks on to it, keeping no state of its
 * own beyond the input names and the download note. Control goes one way: a list or button calls a
 * method of the page, the page calls its change handler, and render() copies the page's state back
 * into the child widgets. Names and notes come from outside the page, so setNames() and
 * setDownloadNote() redraw what depends on them without going through render(). build() has to run
 * once before any of these, because they all use the child pointers it fills.
 */
#include "edid/EdidPageWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>

#include "skin/DialogUnits.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "skin/Icons.h"
#include "skin/PageLook.h"
#include "skin/PlainText.h"

namespace tessaroute {

namespace {

using skin::du;
using skin::duRect;
// The page's strings are taken as UTF-8, which is how fromStdString() reads them.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The three command rows of "Manual Mode" and the four rows of the status list.
constexpr int kSetRow = 48;
constexpr int kCopyRow = 71;
constexpr int kFileRow = 93;
// Four units above the Parts' rows, so that a name line fits under each.
constexpr std::array<int, 4> kStatusRows = {141, 159, 177, 195};
constexpr int kNameBelowRow = 9;
constexpr int kListHeight = 12;
constexpr int kButtonWidth = 36;

// A template for build(), which puts the value colour at %1 and its stale variant at %2; another
// percent sign followed by a digit would be taken for a marker too. The object names and the
// "stale" and "refused" properties are matched as text, so they must stay the same here and where
// the widgets set them.
const char* kStyle = R"(
QWidget#edidPage { background: rgb(30, 144, 225); }
QGroupBox {
    color: white; font-weight: bold;
    border: 1px solid rgba(255, 255, 255, 170); border-radius: 5px; margin-top: 9px;
}
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; }
QLabel { color: white; background: transparent; }
QLabel#edidValue { color: %1; }
/* Read before the link was lost: faded toward grey like a stale route or port line. */
QLabel#edidValue[stale="true"] { color: %2; }
QLabel#inputName { color: rgb(255, 214, 120); }
QLabel#fileView { color: rgb(225, 240, 255); }
QLabel#fileView[refused="true"] { color: rgb(255, 215, 120); }
QFrame#separator { color: rgba(255, 255, 255, 150); }
)";

// The target lists keep "IN3" in their box, where a name would be cut; the open list shows each
// input's name after it, whole, from the item's name role.
constexpr int kNameRole = Qt::UserRole + 1;
// Acts on the drawing and measuring of items in the open list only. The item's own text is left
// alone, so the closed box goes on showing the short form.
class NamedItems : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The base class has to run first, as it fills option->text from the item and would overwrite
    // anything added earlier. With the name "Camera", the item "IN3" is drawn as "IN3   Camera".
    // Size hints use the same option, so the name counts in the list's width as well.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString name = index.data(kNameRole).toString();
        if (!name.isEmpty()) option->text += QStringLiteral("   ") + name;
    }
};

}  // namespace

// The change handler is installed only after build(), since render() uses every child widget. The
// explicit render() at the end brings in the state the page already had, because the page outlives
// its windows. The page is held by reference and must exist for as long as this widget does.
EdidPageWidget::EdidPageWidget(EdidPage& page, QWidget* parent) : PageWidget(parent), page_(page) {
    skin::initResources();
    page_.windowCreated();
    build();
    page_.setChangeHandler([this] { render(); });
    render();
}

// The handler captures this widget, and the page lives on after the window closes. Left in place,
// the next change of the page would call into a destroyed object.
EdidPageWidget::~EdidPageWidget() {
    page_.setChangeHandler({});
}

// Both calls are needed: showNames() covers the name lines and the target lists, while the
// tooltips and descriptions of the status values, which also carry the name, are composed in
// showDownloads().
void EdidPageWidget::setNames(const MatrixNames& names) {
    names_ = names;
    showNames();
    showDownloads();
}

// The download note is a callback whose answer can change without the page reporting a change, so
// it is asked again whenever the window is shown.
void EdidPageWidget::showEvent(QShowEvent* event) {
    PageWidget::showEvent(event);
    showDownloads();
}

// An empty function is allowed and means that no input has a note; showDownloads() tests for it
// before calling.
void EdidPageWidget::setDownloadNote(DownloadNote note) {
    downloadNote_ = std::move(note);
    showDownloads();
}

// Composes each status value's text, tooltip and spoken description from the page's label, the
// name and the note. For input 3 named "Camera", with a user-defined EDID and the note "a.bin",
// the tooltip has three lines: "IN3: Camera", the label, and "Last downloaded from here: a.bin".
// The description is the label, then ", last downloaded from here: a.bin (Camera)". An input with
// no name, no note and a fresh value gets an empty tip.
void EdidPageWidget::showDownloads() {
    for (int n = 1; n <= edid::kInputs; ++n) {
        QLabel* value = values_[static_cast<std::size_t>(n - 1)];
        const QString text = qs(page_.inputLabel(n));
        // The matrix says only "User define" of a download; what it was is known here.
        const QString note =
            text == QLatin1String(edid::kUserDefine) && downloadNote_ ? qs(downloadNote_(n)) : QString();
        const QString name = qs(names_.input(n));
        QString description = text;
        if (!note.isEmpty()) description += QStringLiteral(", last downloaded from here: ") + note;
        QString tip =
            note.isEmpty() ? QString() : text + QStringLiteral("\nLast downloaded from here: ") + note;
        if (!name.isEmpty()) {
            description += QStringLiteral(" (") + name + QLatin1Char(')');
            tip = QStringLiteral("IN%1: %2").arg(n).arg(name) +
                  (tip.isEmpty() ? QString() : QStringLiteral("\n") + tip);
        }
        // Staleness is also put into words, because the faded colour alone tells a screen reader
        // nothing. The line break is added only when the tip already has text, so an unnamed input
        // does not get a blank first line.
        const bool stale = page_.inputLabelStale(n);
        if (stale) {
            description += QStringLiteral(", ") + QLatin1String(skin::kStaleDescription);
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
                   QStringLiteral("Read before the link was lost");
        }
        // This runs at every change of the page, so values that are already right are not set
        // again.
        if (value->text() != text) value->setText(text);
        if (value->accessibleDescription() != description) value->setAccessibleDescription(description);
        // The conversion comes before the comparison because the widget holds the converted form;
        // comparing the raw text could find a difference every time.
        tip = skin::plainToolTip(tip);
        if (value->toolTip() != tip) value->setToolTip(tip);
        // Switches the value between the two colours of the style sheet through its [stale="true"]
        // rule.
        skin::setStyleProperty(*value, "stale", stale);
    }
}

// Puts the input names in the lines under the status values and in the three target lists. Eliding
// uses each line's width, so the geometry from build() must already be set.
void EdidPageWidget::showNames() {
    for (int n = 1; n <= edid::kInputs; ++n) {
        const QString name = qs(names_.input(n));
        QLabel* line = nameLines_[static_cast<std::size_t>(n - 1)];
        // Twelve characters fit whole; a longer name is whole in the status line's tooltip.
        line->setText(line->fontMetrics().elidedText(name, Qt::ElideRight, line->width()));
        // An unnamed input's line is hidden, not just emptied.
        line->setVisible(!name.isEmpty());
    }
    // Names go to the first kInputs items only, where item i stands for input i + 1. A target
    // beyond them is no single input and keeps its plain text.
    for (QComboBox* targets : {setTarget_, copyTarget_, downloadTarget_}) {
        for (int i = 0; i < edid::kInputs; ++i) {
            const QString name = qs(names_.input(i + 1));
            targets->setItemData(i, name, kNameRole);
            // An invalid QVariant removes the item's tooltip, so clearing a name also clears the
            // tip left by the earlier one.
            targets->setItemData(
                i,
                name.isEmpty()
                    ? QVariant()
                    : QVariant(skin::plainToolTip(QStringLiteral("IN%1: %2").arg(i + 1).arg(name))),
                Qt::ToolTipRole);
        }
        // The open list as wide as its longest item with its name.
        targets->view()->setMinimumWidth(targets->view()->sizeHintForColumn(0) + 8);
        // The index is -1 when nothing is selected and kInputs or more for a target that is no
        // single input. Both give an empty name, which clears the box's tooltip and description.
        const int current = targets->currentIndex();
        const QString name =
            current >= 0 && current < edid::kInputs ? qs(names_.input(current + 1)) : QString();
        targets->setToolTip(name.isEmpty()
                                ? QString()
                                : skin::plainToolTip(QStringLiteral("IN%1: %2").arg(current + 1).arg(name)));
        targets->setAccessibleDescription(name);
    }
}

// Creates the children at fixed places given in dialog units, which du() and duRect() turn into
// pixels. The widgets are children of this one, so Qt deletes them with it and the stored pointers
// need no cleanup.
void EdidPageWidget::build() {
    const QColor value(255, 250, 205);
    const QString style = QString::fromLatin1(kStyle).arg(value.name(), skin::Colours::stale(value).name());
    skin::dressPage(*this, QStringLiteral("edidPage"), QSize(du(kWidthUnits), du(kHeightUnits)), style);
    setAccessibleName(QStringLiteral("EDID"));

    // The accessible name falls back to the visible text. Callers pass one where the text says too
    // little by itself, as with the three labels that read just "to", or where it is empty until
    // render() runs.
    auto label = [this](const QString& text, QRect place, const QString& name = {}) {
        auto* l = new QLabel(text, this);
        // Decoded EDIDs and file reasons come from outside: shown as written, never read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(place);
        l->setAccessibleName(name.isEmpty() ? text : name);
        return l;
    };
    // fill(i) returns the text of item i, or nothing once past the end, which stops the loop. It
    // is called twice per item, so it must give the same answer both times. Items are added in
    // index order because the page's selections are these same 0-based indexes.
    auto list = [this](QRect place, const QString& name, auto fill) {
        auto* c = new QComboBox(this);
        c->setGeometry(place);
        c->setAccessibleName(name);
        for (int i = 0; fill(i); ++i) c->addItem(qs(fill(i).value()));
        return c;
    };
    // Shared by the Set, Copy and Download targets, so an index means the same target in all three
    // lists.
    auto targets = [](int i) {
        return i < edid::kTargetCount ? std::optional(edid::edidTargetItem(i)) : std::nullopt;
    };
    auto button = [this](const QString& text, QRect place, const QString& name) {
        auto* b = new skin::GradientButton(text, this);
        b->setGeometry(place);
        b->setAccessibleName(name);
        return b;
    };

    auto* manual = new QGroupBox(QStringLiteral("Manual Mode"), this);
    manual->setGeometry(duRect(9, 26, 274, 87));
    manual->setAccessibleName(manual->title());

    // Set EDID Mode ... to ... Set
    label(QStringLiteral("Set EDID Mode"), duRect(13, kSetRow + 2, 50, 8));
    mode_ = list(duRect(70, kSetRow, 94, kListHeight), QStringLiteral("Set EDID Mode"), [](int i) {
        return i < edid::kEdidModeCount ? std::optional(std::string(edid::edidModeItem(i))) : std::nullopt;
    });
    label(QStringLiteral("to"), duRect(168, kSetRow + 2, 8, 8), QStringLiteral("Set EDID Mode to"));
    setTarget_ = list(duRect(178, kSetRow, 56, kListHeight), QStringLiteral("Set EDID Mode target"), targets);
    auto* setButton =
        button(QStringLiteral("Set"), duRect(242, kSetRow, kButtonWidth, 12), QStringLiteral("Set EDID"));

    // Copy EDID From ... to ... Set
    label(QStringLiteral("Copy EDID From"), duRect(13, kCopyRow + 2, 55, 8));
    copySource_ = list(duRect(70, kCopyRow, 94, kListHeight), QStringLiteral("Copy EDID From"), [](int i) {
        return i < edid::kOutputCount ? std::optional(edid::edidCopySourceItem(i)) : std::nullopt;
    });
    label(QStringLiteral("to"), duRect(168, kCopyRow + 2, 8, 8), QStringLiteral("Copy EDID to"));
    copyTarget_ = list(duRect(178, kCopyRow, 56, kListHeight), QStringLiteral("Copy EDID target"), targets);
    auto* copyButton =
        button(QStringLiteral("Set"), duRect(242, kCopyRow, kButtonWidth, 12), QStringLiteral("Copy EDID"));

    // Open EDID [folder] path ... to ... Set, and under it what the file holds
    label(QStringLiteral("Open EDID "), duRect(13, kFileRow + 2, 39, 8), QStringLiteral("Open EDID"));
    auto* open = new skin::IconButton(this);
    open->setGeometry(duRect(51, kFileRow, 17, 14));
    open->setPictures(skin::icons::kFolder, skin::icons::kFolderArrow);
    open->setToolTipAndName(QStringLiteral("Open"));
    path_ = new QLineEdit(this);
    path_->setGeometry(duRect(70, kFileRow, 94, 12));
    path_->setReadOnly(true);
    path_->setAccessibleName(QStringLiteral("EDID file"));
    label(QStringLiteral("to"), duRect(168, kFileRow + 2, 8, 8), QStringLiteral("Download EDID to"));
    downloadTarget_ =
        list(duRect(178, kFileRow, 57, kListHeight), QStringLiteral("Download EDID target"), targets);
    auto* downloadButton = button(QStringLiteral("Set"), duRect(242, kFileRow, kButtonWidth, 12),
                                  QStringLiteral("Download EDID"));
    // Under the path, in the strip the group leaves below its last row.
    fileView_ = label(QString(), QRect(du(70), du(kFileRow + 12) + 1, du(208), du(7) - 1),
                      QStringLiteral("EDID file contents"));
    // The style sheet finds the label by this name, including its colour for a refused file.
    fileView_->setObjectName(QStringLiteral("fileView"));
    // The strip under the path is less than 7 units high, so it needs a smaller font; the name
    // lines in the status list use the same one.
    QFont small = font();
    small.setPixelSize(11);
    fileView_->setFont(small);

    // Input EDID List
    auto* statusGroup = new QGroupBox(QStringLiteral("Input EDID List"), this);
    statusGroup->setGeometry(duRect(9, 122, 235, 111));
    statusGroup->setAccessibleName(statusGroup->title());
    // Inputs 1 to 4 fill the left column and the rest the right one, top to bottom. Input 6 gives
    // (6 - 1) % 4 = 1, so its row is at 159, its value at x 147 and its name line at 168. The left
    // values end at 119, where the vertical separator stands.
    for (int n = 1; n <= edid::kInputs; ++n) {
        const bool left = n <= 4;
        const int y = kStatusRows[static_cast<std::size_t>((n - 1) % 4)];
        const QString in = QStringLiteral("IN%1").arg(n);
        label(in + QLatin1Char(':'), duRect(left ? 13 : 123, y, 14, 8));
        QLabel* value = label(QString(), duRect(left ? 36 : 147, y, 83, 8), in + QStringLiteral(" EDID"));
        value->setObjectName(QStringLiteral("edidValue"));
        values_[static_cast<std::size_t>(n - 1)] = value;
        QLabel* name = label(QString(), duRect(left ? 36 : 147, y + kNameBelowRow, 82, 7), QString());
        name->setObjectName(QStringLiteral("inputName"));
        name->setFont(small);
        name->setTextFormat(Qt::PlainText);
        name->setAccessibleName(QString());
        // Stays hidden until showNames() has a name for this input.
        name->hide();
        nameLines_[static_cast<std::size_t>(n - 1)] = name;
    }
    // Each list gets a delegate of its own with the list as parent, which settles when it is
    // deleted; setting a delegate does not hand over ownership.
    for (QComboBox* targets : {setTarget_, copyTarget_, downloadTarget_})
        targets->setItemDelegate(new NamedItems(targets));
    auto* vertical = new QFrame(this);
    vertical->setObjectName(QStringLiteral("separator"));
    vertical->setFrameShape(QFrame::VLine);
    vertical->setGeometry(duRect(119, 135, 1, 75));
    auto* horizontal = new QFrame(this);
    horizontal->setObjectName(QStringLiteral("separator"));
    horizontal->setFrameShape(QFrame::HLine);
    horizontal->setGeometry(duRect(14, 212, 225, 1));
    auto* statusButton =
        button(QStringLiteral("Status"), duRect(200, 217, kButtonWidth, 12), QStringLiteral("Status"));

    // The group boxes lie under the rows they frame.
    manual->lower();
    statusGroup->lower();

    // activated comes only from the user's choice, not from setCurrentIndex(), so render() can
    // move a list without the page taking it for a new selection. It also comes when the current
    // item is chosen again.
    connect(mode_, &QComboBox::activated, this, [this](int i) { page_.selectMode(i); });
    connect(setTarget_, &QComboBox::activated, this, [this](int i) { page_.selectSetTarget(i); });
    connect(copySource_, &QComboBox::activated, this, [this](int i) { page_.selectCopySource(i); });
    connect(copyTarget_, &QComboBox::activated, this, [this](int i) { page_.selectCopyTarget(i); });
    connect(downloadTarget_, &QComboBox::activated, this, [this](int i) { page_.selectDownloadTarget(i); });
    connect(setButton, &QPushButton::clicked, this, [this] { page_.clickSet(); });
    connect(copyButton, &QPushButton::clicked, this, [this] { page_.clickCopy(); });
    connect(open, &QAbstractButton::clicked, this, [this] { page_.clickOpenFile(); });
    connect(downloadButton, &QPushButton::clicked, this, [this] { page_.clickDownload(); });
    connect(statusButton, &QPushButton::clicked, this, [this] { page_.clickStatus(); });
}

// Copies the whole visible state from the page, whatever it was that changed, so the page need not
// say which part did. It only reads from the page: a call from here that changed it could lead
// straight back into render().
void EdidPageWidget::render() {
    const std::pair<QComboBox*, int> lists[] = {
        {mode_, page_.modeIndex()},
        {setTarget_, page_.setTarget()},
        {copySource_, page_.copySource()},
        {copyTarget_, page_.copyTarget()},
        {downloadTarget_, page_.downloadTarget()},
    };
    bool moved = false;
    // The page's index wins over the box's: a list that shows something else is moved to match.
    for (const auto& [list, index] : lists) {
        if (list->currentIndex() == index) continue;
        // Holds back the box's index-change signals while it follows the page, until the end of
        // this pass of the loop.
        QSignalBlocker block(list);
        list->setCurrentIndex(index);
        moved = true;
    }
    if (moved) showNames();
    showDownloads();
    const QString path = qs(page_.acceptedPath());
    // The cursor is moved only when the path is new, so a user who has scrolled back through a
    // long path is not sent to its end by an unrelated change.
    if (path_->text() != path) {
        path_->setText(path);
        // The file's name, at the end, is what the narrow edit should show.
        path_->setCursorPosition(static_cast<int>(path.size()));
    }
    const EdidPage::FileView& view = page_.fileView();
    const QString summary = qs(view.summary);
    // A reason longer than the line ends in an ellipsis; the tooltip and description have it whole.
    const QString shown = fileView_->fontMetrics().elidedText(summary, Qt::ElideRight, fileView_->width());
    if (fileView_->text() != shown) {
        fileView_->setText(shown);
        fileView_->setAccessibleDescription(summary);
    }
    skin::setStyleProperty(*fileView_, "refused", view.refused);
    const QString details = qs(view.details);
    const QString pathTip =
        skin::plainToolTip(details.isEmpty() ? path : path + QStringLiteral("\n\n") + details);
    if (path_->toolTip() != pathTip) path_->setToolTip(pathTip);
    // The tip adds only what the line does not show. A summary shown whole leaves just the
    // details, which may be empty; a cut one is repeated in full, followed by a blank line and the
    // details if there are any.
    const QString fileTip =
        skin::plainToolTip(shown == summary    ? details
                           : details.isEmpty() ? summary
                                               : summary + QStringLiteral("\n\n") + details);
    if (fileView_->toolTip() != fileTip) fileView_->setToolTip(fileTip);
}

}  // namespace tessaroute
