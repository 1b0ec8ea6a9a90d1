/*
 * Paints a light rounded key whose fill follows the pressed and hover state, then lets IconButton
 * paint over it.
 */
#include "matrix/StepButton.h"

#include <QPainter>
#include <QPainterPath>

#include "skin/Icons.h"

namespace tessaroute {

StepButton::StepButton(Direction direction, QWidget* parent) : IconButton(parent), direction_(direction) {
    const QString& picture = direction == Direction::Down ? skin::icons::kStepDown : skin::icons::kStepUp;
    setPictures(picture, picture);
}

void StepButton::paintEvent(QPaintEvent* event) {
    {
        // The painter lives in its own block so that it has ended before IconButton::paintEvent()
        // runs; a widget allows one active painter at a time. Pressed takes precedence over hover.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        p.fillPath(path, isDown()    ? QColor(190, 205, 220)
                         : hovered() ? QColor(255, 255, 255)
                                     : QColor(226, 234, 242));
        p.setPen(QColor(70, 90, 115));
        p.drawPath(path);
    }
    IconButton::paintEvent(event);
}

}  // namespace tessaroute
