#include "shell/KeyFilter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "shell/AboutDialog.h"
#include "shell/PageLabel.h"

namespace tessaroute {

namespace {

bool isEditableText(QObject* object) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) return !edit->isReadOnly();
    // An editable list keeps the keyboard itself and hands the keys to its line.
    if (auto* list = qobject_cast<QComboBox*>(object)) return list->isEditable();
    if (auto* edit = qobject_cast<QTextEdit*>(object)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(object)) return !edit->isReadOnly();
    return false;
}

bool pressesWithSpace(QObject* object) {
    return qobject_cast<QAbstractButton*>(object) || qobject_cast<PageLabel*>(object);
}

bool takesEnterAndEscape(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return false;
    QWidget* window = widget->window();
    return window->windowType() == Qt::Popup || qobject_cast<AboutDialog*>(window);
}

}  // namespace

bool KeyFilter::isSwallowedKey(int key) {
    switch (key) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Space:
            return true;
        default:
            return false;
    }
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key from the platform reaches the window first, which hands it on to a widget: judge there.
    if (!isSwallowedKey(key->key()) || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
    // The platform's file chooser is not one of the program's dialogs: a typed path is confirmed
    // with Enter there, its completer included.
    if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
        return QObject::eventFilter(watched, event);
    // The key is offered to every widget up the parent chain in turn; only these keep it.
    if (isEditableText(watched)) return false;
    if (key->key() == Qt::Key_Space ? pressesWithSpace(watched) : takesEnterAndEscape(watched)) return false;
    // Claiming the override keeps shortcuts from taking the key; the key press is then swallowed too.
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
}

}  // namespace tessaroute
