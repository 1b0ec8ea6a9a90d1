/*
 * Keeps two separate facts about a control: a dynamic property saying that it paints its own
 * keyboard focus, and its live focus state, which decides whether the frame is painted. Painting
 * does not look at the property.
 */
#include "skin/KeyboardFocus.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

#include "skin/Colours.h"

namespace tessaroute::skin {

namespace {
constexpr const char* kOwnFocus = "tessarouteDrawsOwnFocus";
}

void markDrawsOwnKeyboardFocus(QWidget& control) {
    control.setProperty(kOwnFocus, true);
}

bool drawsOwnKeyboardFocus(const QWidget& control) {
    return control.property(kOwnFocus).toBool();
}

bool showsKeyboardFocus(const QWidget& control) {
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintKeyboardFocus(QPainter& painter, const QWidget& control) {
    if (!showsKeyboardFocus(control)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Colours::keyboardFocus(), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen straddles its path, so an inset of 1.5 puts the stroke 0.5 to 2.5 px inside the
    // edge, where it is not clipped.
    painter.drawRoundedRect(QRectF(control.rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    painter.restore();
}

}  // namespace tessaroute::skin
