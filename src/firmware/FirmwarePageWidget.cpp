/*
 * Lays out the firmware page in dialog units and mirrors the state of a FirmwarePage, which holds
 * the logic. Clicks and typed keys go to page_; its answers come back on two paths, the change
 * handler that runs render() and the messages view that inserts or clears text. The children are
 * built before these callbacks are set, because both use them, and the destructor takes the
 * callbacks back. The merge window works on the same page_ and is redrawn from render() while it
 * exists.
 */
#include "firmware/FirmwarePageWidget.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

#include "firmware/FirmwareMergeWindow.h"
#include "shell/WindowPlace.h"
#include "skin/Colours.h"
#include "skin/GradientButton.h"
#include "skin/IconButton.h"
#include "skin/PageLook.h"
#include "skin/Icons.h"

namespace tessaroute {

namespace {

using skin::duRect;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// build() fills in %1 and %2, so no other percent sign followed by a digit may be added. The
// object names must match those given in build(), and the valid and stale selectors match dynamic
// properties that render() sets.
const char* kStyle = R"(
QWidget#firmwarePage, QWidget#mergeWindow { background: rgb(30, 144, 225); }
QGroupBox { color: white; font-weight: bold; border: 1px solid rgba(255, 255, 255, 170);
            border-radius: 5px; margin-top: 9px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 10px; padding: 0 4px; }
QLabel { color: white; background: transparent; }
QLabel#deviceLine { color: %1; }
/* Read before the link was lost: faded toward grey like the General page's stale lines. */
QLabel#deviceLine[stale="true"] { color: %2; }
QLabel#refusal { color: rgb(255, 236, 120); font-weight: bold; }
QLineEdit#keyEdit[valid="false"] { background: rgb(255, 215, 215); }
QProgressBar { border: 1px solid rgb(20, 70, 130); border-radius: 2px; background: white; color: black;
               text-align: center; }
QProgressBar::chunk { background: rgb(40, 170, 80); }
)";

}  // namespace

FirmwarePageWidget::FirmwarePageWidget(FirmwarePage& page, QWidget* parent)
    : PageWidget(parent), page_(page) {
    skin::initResources();
    build();
    page_.setMessagesView({.insert = [this](const std::string& text) { insertMessage(text); },
                           .clear = [this] { messages_->clear(); }});
    page_.setChangeHandler([this] { render(); });
    // What an earlier widget of the page showed.
    insertMessage(page_.messages());
    // The change handler only reports later changes, so the current state is drawn once here.
    render();
}

FirmwarePageWidget::~FirmwarePageWidget() {
    // The page outlives its widget: stop it from calling back while children go.
    page_.setChangeHandler({});
    page_.setMessagesView({});
}

void FirmwarePageWidget::build() {
    setObjectName(QStringLiteral("firmwarePage"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(pageTitle(PageId::Firmware));
    setFixedSize(skin::duSize(kWidthUnits, kHeightUnits));
    const QColor device(225, 240, 255);
    setStyleSheet(QString::fromLatin1(kStyle).arg(device.name(), skin::Colours::stale(device).name()));

    auto* upgradeGroup = new QGroupBox(QStringLiteral("FW Upgrade"), this);
    upgradeGroup->setGeometry(duRect(7, 7, 197, 67));
    const QPoint origin = upgradeGroup->pos();
    // Takes positions in page units although the widgets are children of the group: the rectangle
    // is converted to pixels first, then moved back by the group's corner. The file label at 14,
    // 23 thus lands about 7, 16 units inside the group at 7, 7.
    auto place = [&origin](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(duRect(x, y, width, height).translated(-origin));
    };

    auto* fileLabel = new QLabel(QStringLiteral("Open FW File"), upgradeGroup);
    place(fileLabel, 14, 23, 45, 14);
    path_ = new QLineEdit(upgradeGroup);
    path_->setReadOnly(true);
    path_->setAccessibleName(QStringLiteral("Firmware file"));
    place(path_, 60, 23, 102, 14);
    open_ = new skin::IconButton(upgradeGroup);
    open_->setPictures(skin::icons::kFolder, skin::icons::kFolder);
    open_->setToolTipAndName(QStringLiteral("Open"));
    place(open_, 171, 22, 18, 16);
    connect(open_, &QAbstractButton::clicked, this, [this] { page_.openFileClicked(); });

    auto* keyLabel = new QLabel(QStringLiteral("Key"), upgradeGroup);
    place(keyLabel, 14, 50, 16, 14);
    key_ = new QLineEdit(upgradeGroup);
    key_->setObjectName(QStringLiteral("keyEdit"));
    key_->setMaxLength(4);
    key_->setAccessibleName(QStringLiteral("Scramble key"));
    key_->setToolTip(QStringLiteral("The scramble key of the firmware files, two hex digits"));
    place(key_, 31, 50, 25, 14);
    // textEdited comes from the user's edits, not from setText(), so the text render() writes is
    // not sent back to the page.
    connect(key_, &QLineEdit::textEdited, this,
            [this](const QString& text) { page_.setKeyText(text.toStdString()); });
    // Under the key, until it is typed again: a notice closing by itself was missed.
    keyRefusal_ = new QLabel(upgradeGroup);
    keyRefusal_->setTextFormat(Qt::PlainText);
    keyRefusal_->setObjectName(QStringLiteral("refusal"));
    place(keyRefusal_, 14, 64, 186, 9);
    keyRefusal_->hide();

    progress_ = new QProgressBar(upgradeGroup);
    progress_->setAccessibleName(QStringLiteral("Upgrade progress"));
    place(progress_, 60, 50, 102, 14);
    upgrade_ = new skin::GradientButton(QStringLiteral("Upgrade"), upgradeGroup);
    upgrade_->setAccessibleName(QStringLiteral("Upgrade"));
    place(upgrade_, 165, 50, 35, 14);
    connect(upgrade_, &QPushButton::clicked, this, [this] { page_.upgradeClicked(); });

    auto* messagesGroup = new QGroupBox(QStringLiteral("Messages"), this);
    messagesGroup->setGeometry(duRect(7, 81, 197, 147));
    const QPoint messagesOrigin = messagesGroup->pos();
    messages_ = new QPlainTextEdit(messagesGroup);
    // Read-only, but the caret still follows a click: lines go in where it stands.
    messages_->setReadOnly(true);
    // setReadOnly() sets these flags itself, so the keyboard flag has to be given after it.
    messages_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    messages_->setAccessibleName(QStringLiteral("Messages"));
    messages_->setGeometry(duRect(13, 94, 187, 110).translated(-messagesOrigin));
    clear_ = new skin::GradientButton(QStringLiteral("Clear"), messagesGroup);
    clear_->setAccessibleName(QStringLiteral("Clear"));
    clear_->setGeometry(duRect(136, 209, 35, 14).translated(-messagesOrigin));
    // Goes through the page and not straight to the box, because page_.messages() is what a later
    // widget starts from.
    connect(clear_, &QPushButton::clicked, this, [this] { page_.clearClicked(); });
    merge_ = new skin::GradientButton(QStringLiteral("Merge FW..."), messagesGroup);
    merge_->setAccessibleName(QStringLiteral("Merge FW..."));
    merge_->setToolTip(QStringLiteral("Merge per-processor images into one firmware file"));
    merge_->setGeometry(duRect(13, 209, 50, 14).translated(-messagesOrigin));
    connect(merge_, &QPushButton::clicked, this, [this] { openMergeWindow(); });

    device_ = new QLabel(this);
    device_->setTextFormat(Qt::PlainText);
    device_->setObjectName(QStringLiteral("deviceLine"));
    device_->setAccessibleName(QStringLiteral("Device"));
    // A child of the page itself, so no group corner is taken off.
    device_->setGeometry(duRect(11, 232, 304, 8));
}

void FirmwarePageWidget::render() {
    // setText() moves the caret and drops a selection, so an unchanged path is left alone.
    if (path_->text() != qs(page_.pathBox())) path_->setText(qs(page_.pathBox()));
    // While the field has the focus its text belongs to the user: a render caused by something
    // else must not overwrite a half-typed key.
    if (!key_->hasFocus() && key_->text() != qs(page_.keyText())) key_->setText(qs(page_.keyText()));
    skin::setStyleProperty(*key_, "valid", page_.keyValid());
    const QString keyRefusal = qs(page_.keyRefusal());
    keyRefusal_->setText(keyRefusal);
    keyRefusal_->setAccessibleName(keyRefusal);
    keyRefusal_->setVisible(!keyRefusal.isEmpty());
    // The reason is attached to the field as well, so that assistive tools can give it together
    // with the key.
    key_->setAccessibleDescription(keyRefusal);
    open_->setEnabled(page_.openEnabled());
    key_->setEnabled(page_.openEnabled());
    // A range of 0 to 0 would show a busy bar.
    progress_->setRange(0, std::max(1, page_.progressMaximum()));
    // Set after the range, since QProgressBar ignores a value outside it: 250 would be lost while
    // the maximum was still 100.
    progress_->setValue(page_.progressPosition());
    upgrade_->setEnabled(page_.upgradeEnabled());
    device_->setText(qs(page_.deviceLine()));
    device_->setAccessibleDescription(page_.deviceLineStale() ? QLatin1String(skin::kStaleDescription)
                                                              : QString());
    skin::setStyleProperty(*device_, "stale", page_.deviceLineStale());
    // The pointer is null before the first opening and again once the window has been closed and
    // deleted.
    if (mergeWindow_) mergeWindow_->render();
}

// Inserts at the caret, not at the end of the text. Empty text returns early, so it neither moves
// nor scrolls the box.
void FirmwarePageWidget::insertMessage(const std::string& text) {
    if (text.empty()) return;
    QString t = qs(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor = messages_->textCursor();
    cursor.insertText(t);
    // textCursor() returned a copy; setting it back leaves the caret behind the new text, where
    // the next message continues.
    messages_->setTextCursor(cursor);
    messages_->ensureCursorVisible();
}

// Reuses a window that is still open and places only a new one, so a window the user has moved
// stays where it is.
void FirmwarePageWidget::openMergeWindow() {
    if (!mergeWindow_) {
        mergeWindow_ = new FirmwareMergeWindow(page_, this);
        // Closing deletes the window, which clears the QPointer, and the next press then makes a
        // fresh one.
        mergeWindow_->setAttribute(Qt::WA_DeleteOnClose);
        // Beside the main window, so that "Messages" stays in view.
        // Beside the main window where the screen has room; always inside its available area.
        const QPoint wanted = window()->frameGeometry().topRight() + QPoint(8, 0);
        const QScreen* screen = window()->screen();
        // Without a screen the area is the wanted spot in the window's own size, so the placement
        // still has a rectangle to work with.
        const QRect area =
            screen ? screen->availableGeometry() : QRect(wanted, mergeWindow_->frameGeometry().size());
        const WindowPlace at = placedInside({wanted.x(), wanted.y()}, mergeWindow_->frameGeometry().width(),
                                            mergeWindow_->frameGeometry().height(),
                                            {area.x(), area.y(), area.width(), area.height()});
        mergeWindow_->move(at.x, at.y);
    }
    mergeWindow_->show();
    mergeWindow_->raise();
    mergeWindow_->activateWindow();
}

}  // namespace tessaroute
