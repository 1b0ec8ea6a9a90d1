#pragma once

class QPainter;
class QWidget;

namespace tessaroute::skin {

// The controls the skin draws itself show where the keyboard is: a frame just inside their edge,
// once focus came by Tab (not after a click), so the program can be used without a mouse.
bool showsKeyboardFocus(const QWidget& control);
void paintKeyboardFocus(QPainter& painter, const QWidget& control);
// Marks a control that paints it so: the program's focus frame leaves it alone.
void markDrawsOwnKeyboardFocus(QWidget& control);
bool drawsOwnKeyboardFocus(const QWidget& control);

}  // namespace tessaroute::skin
