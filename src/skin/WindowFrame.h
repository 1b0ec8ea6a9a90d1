#pragma once

#include <QWidget>

namespace tessaroute::skin {

// The one-pixel frame around a borderless window. It covers its parent, lets every mouse event
// through to what lies below and re-covers the parent when it is resized.
class WindowFrame : public QWidget {
    Q_OBJECT
  public:
    explicit WindowFrame(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tessaroute::skin
