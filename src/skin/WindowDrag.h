#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

namespace tessaroute::skin {

// Moves a captionless window by a drag on its surface: with the platform's own window move where
// there is one, else by following the mouse.
class WindowDrag {
  public:
    explicit WindowDrag(QWidget& window) : window_(window) {}

    // A left press starts a drag; false leaves the event to the widget.
    bool press(QMouseEvent* event);
    // Follows the mouse while dragging; false leaves the event to the widget.
    bool move(QMouseEvent* event);
    void release(QMouseEvent* event);

  private:
    QWidget& window_;
    bool dragging_ = false;
    QPoint offset_;
};

}  // namespace tessaroute::skin
