#include "skin/KeyboardFocusFrame.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QTabBar>
#include <QWidget>

#include "skin/Colours.h"
#include "skin/KeyboardFocus.h"

namespace tessaroute::skin {

namespace {
// The control as the operator sees it: an edit inside a drop-down is the drop-down. A tab bar
// stays itself: the frame goes round its current tab, not the whole tab widget.
QWidget* outermost(QWidget* w) {
    while (!qobject_cast<QTabBar*>(w) && w->parentWidget() && w->parentWidget()->focusProxy() == w &&
           !w->isWindow())
        w = w->parentWidget();
    return w;
}
}  // namespace

// A frame laid over its control, as a child of it, so that it moves, hides and clips with it.
class FocusRing : public QWidget {
  public:
    explicit FocusRing(QWidget* control) : QWidget(control), control_(control) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString());
        control->installEventFilter(this);
        if (auto* tabs = qobject_cast<QTabBar*>(control))
            connect(tabs, &QTabBar::currentChanged, this, qOverload<>(&QWidget::update));
        follow();
        show();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A child made later (a scroll area's viewport) must not cover the frame.
        if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
            event->type() == QEvent::LayoutRequest)
            follow();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QRectF place = rect();
        // On a tab bar, the tab the keyboard is on.
        if (auto* tabs = qobject_cast<QTabBar*>(control_.data()); tabs && tabs->currentIndex() >= 0)
            place = tabs->tabRect(tabs->currentIndex());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Colours::keyboardFocus(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(place.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }

  private:
    void follow() {
        if (control_ && geometry() != control_->rect()) setGeometry(control_->rect());
        raise();
    }

    QPointer<QWidget> control_;
};

KeyboardFocusFrame::KeyboardFocusFrame(QObject* parent) : QObject(parent) {}

KeyboardFocusFrame::~KeyboardFocusFrame() {
    delete ring_.data();
}

QWidget* KeyboardFocusFrame::framed() const {
    return ring_ ? ring_->parentWidget() : nullptr;
}

bool KeyboardFocusFrame::framesItself(const QWidget& control) {
    if (drawsOwnKeyboardFocus(control)) return true;
    // A page's style sheet rule such as "QComboBox:focus { border: ... }".
    for (const QWidget* w = &control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        for (const QMetaObject* type = control.metaObject(); type; type = type->superClass())
            if (w->styleSheet().contains(QLatin1String(type->className()) + QLatin1String(":focus")))
                return true;
    return false;
}

bool KeyboardFocusFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        auto* control = static_cast<QWidget*>(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byKeyboard =
            reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            (reason != Qt::MouseFocusReason && control->window()->testAttribute(Qt::WA_KeyboardFocusChange));
        QWidget* shown = outermost(control);
        frame(byKeyboard && !shown->isWindow() && !framesItself(*shown) ? shown : nullptr);
    } else if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A menu or a drop-down's list opening over the control leaves it where the keyboard is.
        if (reason != Qt::PopupFocusReason && framed() == outermost(static_cast<QWidget*>(watched)))
            frame(nullptr);
    }
    return false;
}

void KeyboardFocusFrame::frame(QWidget* control) {
    if (framed() == control) return;
    delete ring_.data();
    if (control) ring_ = new FocusRing(control);
}

}  // namespace tessaroute::skin
