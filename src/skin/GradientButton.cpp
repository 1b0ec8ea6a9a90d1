/*
 * Paints a push button entirely by itself: a rounded gradient chosen from the button's state, then
 * the border, the text and the keyboard focus frame.
 */
#include "skin/GradientButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "skin/KeyboardFocus.h"

namespace tessaroute::skin {

GradientButton::GradientButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repaints as the mouse comes and goes
    markDrawsOwnKeyboardFocus(*this);
}

void GradientButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres, so it stays sharp and is
    // not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // A checked button looks the same as a pressed one, and both take precedence over the hover
    // colours.
    const bool down = isDown() || isChecked();
    QColor top = down ? QColor(170, 190, 210) : underMouse() ? QColor(255, 255, 255) : QColor(246, 248, 250);
    QColor bottom = down           ? QColor(210, 222, 235)
                    : underMouse() ? QColor(205, 225, 245)
                                   : QColor(200, 210, 222);
    // Comes after the state colours so that a disabled button is flat grey even when it is checked
    // or under the mouse.
    if (!isEnabled()) top = bottom = QColor(210, 210, 210);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath path;
    path.addRoundedRect(r, 3, 3);
    p.fillPath(path, g);
    p.setPen(QColor(90, 110, 130));
    p.drawPath(path);
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    p.drawText(rect(), Qt::AlignCenter, text());
    paintKeyboardFocus(p, *this);
}

}  // namespace tessaroute::skin
