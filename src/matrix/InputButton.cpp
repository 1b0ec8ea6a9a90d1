/*
 * Stores what the page reports about one input and shows it in two ways: paintEvent() draws the
 * whole button from that state, and describe() puts it into words for the tooltip and the
 * accessible description. Each setter returns early when nothing changed, and otherwise refreshes
 * only the outputs its value affects.
 */
#include "matrix/InputButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "skin/KeyboardFocus.h"
#include "skin/PlainText.h"

namespace tessaroute {

InputButton::InputButton(int input, QWidget* parent)
    : QPushButton(QString::number(input), parent), input_(input) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it and Space presses it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);  // repaints as the mouse comes and goes
    skin::markDrawsOwnKeyboardFocus(*this);
}

void InputButton::setPending(bool pending) {
    if (pending == pending_) return;
    pending_ = pending;
    describe();
    update();
}

// No repaint is needed, as the caption appears only in words.
void InputButton::setName(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    describe();
}

void InputButton::describe() {
    QString description = caption_;
    const auto add = [&description](const QString& part) {
        // The comma goes only between parts, so a button without a caption does not start with
        // one.
        description += (description.isEmpty() ? QString() : QStringLiteral(", ")) + part;
    };
    if (signalSaid_) {
        if (signal_ == PortSignal::Absent) add(QStringLiteral("no source connected"));
        if (signal_ == PortSignal::Unknown) add(QStringLiteral("source not known until read"));
    }
    // Set before the waiting text is added, so the tooltip leaves that out and only the accessible
    // description carries it.
    setToolTip(skin::plainToolTip(description));
    if (pending_) add(QStringLiteral("waiting for the matrix"));
    setAccessibleDescription(description);
}

void InputButton::setSignal(PortSignal signal, bool said) {
    if (signal == signal_ && said == signalSaid_) return;
    signal_ = signal;
    signalSaid_ = said;
    describe();
    update();
}

void InputButton::setStale(bool stale) {
    if (stale == stale_) return;
    stale_ = stale;
    update();
}

void InputButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An input with no source is still a choice, drawn faint.
    if (signal_ == PortSignal::Absent) p.setOpacity(0.45);
    // The border is centred on this path, so its widest pen, 1.6, reaches 0.8 outwards and stays
    // within the 1 pixel margin.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 3, 3);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // The first match wins: a checked input stays green even while pending or held down, and stale
    // shows only on a checked one.
    if (isChecked()) {
        // Pressed in: a dark green well with the lit number, readable at a glance.
        g.setColorAt(0, stale_ ? QColor(40, 80, 55) : QColor(0, 110, 40));
        g.setColorAt(1, stale_ ? QColor(60, 105, 75) : QColor(0, 160, 60));
    } else if (pending_) {
        // Asked for, not yet confirmed: amber, so the click shows it was taken.
        g.setColorAt(0, QColor(255, 214, 120));
        g.setColorAt(1, QColor(235, 170, 40));
    } else if (isDown()) {
        g.setColorAt(0, QColor(170, 190, 210));
        g.setColorAt(1, QColor(210, 222, 235));
    } else {
        g.setColorAt(0, underMouse() ? QColor(255, 255, 255) : QColor(246, 248, 250));
        g.setColorAt(1, underMouse() ? QColor(205, 225, 245) : QColor(196, 208, 222));
    }
    p.fillPath(path, g);
    // Follows the same precedence as the fill, so the two agree.
    const QColor border = isChecked() ? (stale_ ? QColor(90, 150, 100) : QColor(0, 255, 0))
                          : pending_  ? QColor(150, 90, 0)
                                      : QColor(70, 90, 115);
    p.setPen(QPen(border, isChecked() || pending_ ? 1.6 : 1.0));
    p.drawPath(path);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(isChecked() ? QColor(255, 255, 255) : isEnabled() ? QColor(20, 30, 45) : QColor(140, 140, 140));
    p.drawText(rect(), Qt::AlignCenter, text());
    // Painted last, so that the fill and number cannot cover it.
    skin::paintKeyboardFocus(p, *this);
}

}  // namespace tessaroute
