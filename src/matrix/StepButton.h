#pragma once

#include "skin/IconButton.h"

namespace tessaroute {

// A step button: the skin's picture button on a light key so the black triangle reads on blue.
class StepButton : public skin::IconButton {
    Q_OBJECT
  public:
    enum class Direction { Down, Up };
    StepButton(Direction direction, QWidget* parent = nullptr);
    Direction direction() const { return direction_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Direction direction_;
};

}  // namespace tessaroute
