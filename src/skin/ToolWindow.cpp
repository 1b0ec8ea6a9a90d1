/*
 * Leaves opening and closing to the derived class: the close box only reports through
 * `closeBoxPressed()`, and `showWhile()` does the showing and hiding.
 */
#include "skin/ToolWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>

namespace tessaroute::skin {

ToolWindow::ToolWindow(QWidget* owner) : QWidget(owner, Qt::Window | Qt::Dialog) {}

QHBoxLayout* ToolWindow::buttonRow(std::initializer_list<QWidget*> leading,
                                   std::initializer_list<QWidget*> trailing) {
    auto* row = new QHBoxLayout;
    for (QWidget* widget : leading) row->addWidget(widget);
    row->addStretch();
    for (QWidget* widget : trailing) row->addWidget(widget);
    return row;
}

void ToolWindow::closeEvent(QCloseEvent* event) {
    // Accepting the event would let Qt hide the window before the logic has answered.
    event->ignore();
    closeBoxPressed();
}

void ToolWindow::showWhile(bool open) {
    if (!open) {
        hide();
        return;
    }
    // A window manager may not place a new top-level window at all.
    if (!placed_ && parentWidget()) {
        placed_ = true;
        // The centring below uses width and height, so the window takes its final size first.
        adjustSize();
        move(parentWidget()->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

}  // namespace tessaroute::skin
