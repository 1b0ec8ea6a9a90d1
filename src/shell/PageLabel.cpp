/*
 * Paints one tab and turns a left press or the Space key into the same pressed() signal. The
 * signal does not change the mark: that moves only through setSelected(), which asks for a
 * repaint.
 */
#include "shell/PageLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "skin/Colours.h"
#include "skin/KeyboardFocus.h"

namespace tessaroute {

namespace {
constexpr int kInnerTopGap = 5;
constexpr int kInnerBottomGap = 4;
}  // namespace

PageLabel::PageLabel(const QString& text, bool separator, QWidget* parent)
    : QLabel(text, parent), separator_(separator) {
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setAccessibleDescription(text);
    // The Tab key brings focus here; a mouse click leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    skin::markDrawsOwnKeyboardFocus(*this);
    QFont f = font();
    f.setPixelSize(15);
    f.setBold(true);
    setFont(f);
}

void PageLabel::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void PageLabel::paintEvent(QPaintEvent*) {
    using skin::Colours;
    QPainter p(this);
    p.fillRect(rect(), selected_ ? Colours::selectedLabelBackground() : Colours::background());
    p.setPen(selected_ ? Colours::selectedLabelText() : Colours::unselectedLabelText());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    skin::paintKeyboardFocus(p, *this);
    if (!separator_) return;
    // In a tab 100 wide and 30 high the outer line stands at x 99 over the full height, the inner
    // one at x 98 from y 5 to y 25.
    const int outer = width() - 1;
    p.setPen(Colours::separatorOuter());
    p.drawLine(outer, 0, outer, height() - 1);
    p.setPen(Colours::separatorInner());
    p.drawLine(outer - 1, kInnerTopGap, outer - 1, height() - 1 - kInnerBottomGap);
}

void PageLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit pressed();
        return;
    }
    QLabel::mousePressEvent(event);
}

void PageLabel::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is skipped, so holding Space down gives one press.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        event->accept();
        emit pressed();
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace tessaroute
