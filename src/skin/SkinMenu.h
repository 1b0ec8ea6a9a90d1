#pragma once

#include <QMenu>

namespace tessaroute::skin {

// A menu drawn in the program's colours: white on the window blue, the highlighted entry black on
// the light label colour, inside the grey one-pixel frame.
class SkinMenu : public QMenu {
    Q_OBJECT
  public:
    explicit SkinMenu(QWidget* parent = nullptr);
};

}  // namespace tessaroute::skin
