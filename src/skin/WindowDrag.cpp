/*
 * Tries the platform's window move at the press, and otherwise remembers where the window was
 * gripped and keeps that point under the mouse until the left button is released.
 */
#include "skin/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tessaroute::skin {

bool WindowDrag::press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    event->accept();
    // `dragging_` stays false here, so `move()` does not compete with the platform.
    if (window_.windowHandle() && window_.windowHandle()->startSystemMove()) return true;
    dragging_ = true;
    offset_ = event->globalPosition().toPoint() - window_.frameGeometry().topLeft();
    return true;
}

bool WindowDrag::move(QMouseEvent* event) {
    if (!dragging_) return false;
    window_.move(event->globalPosition().toPoint() - offset_);
    event->accept();
    return true;
}

void WindowDrag::release(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace tessaroute::skin
