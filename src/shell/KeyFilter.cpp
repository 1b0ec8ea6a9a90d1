#include "shell/KeyFilter.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tessaroute {

namespace {

bool isEditableText(QObject* object) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QTextEdit*>(object)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(object)) return !edit->isReadOnly();
    return false;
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
    if (!isSwallowedKey(key->key())) return QObject::eventFilter(watched, event);
    // The platform's file chooser is not one of the program's dialogs: a typed path is confirmed
    // with Enter there, its completer included.
    if (qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
        return QObject::eventFilter(watched, event);
    // The key is offered to every widget up the parent chain in turn; only a text field keeps it.
    if (isEditableText(watched)) return false;
    // Claiming the override keeps shortcuts from taking the key; the key press is then swallowed too.
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
}

}  // namespace tessaroute
