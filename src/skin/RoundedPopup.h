#pragma once

#include <QLabel>
#include <QWidget>

namespace tessaroute::skin {

// A captionless, rounded, partly transparent popup with one centred line of white text on black.
// It is a frameless tool window; clicks on it do nothing. Its accessible name is its text.
class RoundedPopup : public QWidget {
    Q_OBJECT
  public:
    struct Shape {
        QSize size;      // pixels
        QRect textRect;  // pixels, relative to the popup
        int radius;      // pixels
        int opacity;     // of 255
    };

    RoundedPopup(const Shape& shape, QWidget* owner);

    void setText(const QString& text);
    QString text() const { return label_->text(); }
    QLabel* textLabel() const { return label_; }
    const Shape& shape() const { return shape_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    Shape shape_;
    QLabel* label_;
};

}  // namespace tessaroute::skin
