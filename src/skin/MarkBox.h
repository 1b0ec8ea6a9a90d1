#pragma once

#include <QCheckBox>

namespace tessaroute::skin {

// A check box whose mark (an empty box, a tick, a dash while partly checked) is one of the skin's
// pictures, drawn over the indicator that the style sheet leaves empty. An `image:` in a style
// sheet would load the SVG module and every image format plugin at the first paint.
class MarkBox : public QCheckBox {
    Q_OBJECT
  public:
    MarkBox(const QString& text, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaroute::skin
