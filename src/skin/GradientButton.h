#pragma once

#include <QPushButton>

namespace tessaroute::skin {

// A push button drawn with a soft vertical gradient that brightens under the mouse.
class GradientButton : public QPushButton {
    Q_OBJECT
  public:
    explicit GradientButton(const QString& text, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace tessaroute::skin
