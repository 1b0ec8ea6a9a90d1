#pragma once

#include <QObject>
#include <QPointer>

class QApplication;
class QWidget;

namespace tessaroute::skin {

class FocusRing;

// Where the keyboard is, on every control of every window that does not draw it itself (line
// edits, lists, the console, drop-downs, the standard dialogs' buttons): the skin's focus frame
// just inside the control's edge, once focus came by the keyboard, as the skin's own controls
// draw it. One per application, as an application-wide event filter.
class KeyboardFocusFrame : public QObject {
    Q_OBJECT
  public:
    explicit KeyboardFocusFrame(QObject* parent = nullptr);
    ~KeyboardFocusFrame() override;

    // The control framed now, or nullptr.
    QWidget* framed() const;
    // Whether `control` shows where the keyboard is without this frame: the skin's own controls,
    // and those a style sheet of their page frames at focus.
    static bool framesItself(const QWidget& control);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void frame(QWidget* control);

    QPointer<FocusRing> ring_;
};

}  // namespace tessaroute::skin
