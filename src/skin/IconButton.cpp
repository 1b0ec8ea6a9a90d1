/*
 * Draws a button that is just a picture, with a second picture and an optional background while
 * the mouse is over it. The pictures are loaded once when they are set, and painting only picks
 * between them.
 */
#include "skin/IconButton.h"

#include <QPainter>

#include "skin/Icons.h"
#include "skin/KeyboardFocus.h"
#include "skin/PlainText.h"

namespace tessaroute::skin {

IconButton::IconButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it and Space presses it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);  // repaints as the mouse comes and goes
    markDrawsOwnKeyboardFocus(*this);
}

void IconButton::setPictures(const QString& normal, const QString& hover) {
    normal_ = skin::icon(normal);
    // Without a hover picture the normal one serves for both states.
    hover_ = skin::icon(hover.isEmpty() ? normal : hover);
    update();
}

void IconButton::setToolTipAndName(const QString& text) {
    setToolTip(plainToolTip(text));
    setAccessibleName(text);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Filled before the pressed shift below, so the background stays put while the picture moves.
    if (underMouse() && hoverBackground_.isValid()) p.fillRect(rect(), hoverBackground_);
    if (isDown()) p.translate(1, 1);
    const QIcon& icon = underMouse() ? hover_ : normal_;
    // The picture is a centred square with at least two pixels of margin: a 30 by 24 button gives
    // side 20 at 5,2.
    const int side = qMin(width(), height()) - 4;
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    icon.paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // Undoes the shift so that the focus frame stays aligned with the widget.
    if (isDown()) p.translate(-1, -1);
    paintKeyboardFocus(p, *this);
}

}  // namespace tessaroute::skin
