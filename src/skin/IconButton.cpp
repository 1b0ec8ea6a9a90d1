#include "skin/IconButton.h"

#include <QPainter>

namespace tessaroute::skin {

IconButton::IconButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void IconButton::setPictures(const QString& normal, const QString& hover) {
    normal_ = QIcon(normal);
    hover_ = QIcon(hover.isEmpty() ? normal : hover);
    update();
}

void IconButton::setToolTipAndName(const QString& text) {
    setToolTip(text);
    setAccessibleName(text);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ && hoverBackground_.isValid()) p.fillRect(rect(), hoverBackground_);
    if (isDown()) p.translate(1, 1);
    const QIcon& icon = hovered_ ? hover_ : normal_;
    const int side = qMin(width(), height()) - 4;
    const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
    icon.paint(&p, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace tessaroute::skin
