/*
 * Lays a mouse-transparent child over the whole parent and resizes it through an event filter on
 * that parent, which must not be null.
 */
#include "skin/WindowFrame.h"

#include <QEvent>
#include <QPainter>

#include "skin/Colours.h"

namespace tessaroute::skin {

WindowFrame::WindowFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
}

void WindowFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Colours::frame());
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past its rectangle at the right and bottom: at width
    // 100, a rectangle 99 wide paints columns 0 to 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

}  // namespace tessaroute::skin
