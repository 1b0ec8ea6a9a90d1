#pragma once

#include <QLabel>

namespace tessaroute {

// One of the four page tabs along the caption strip: black on light when selected, white on the
// window blue otherwise, with the two separator lines at its right edge when asked for.
class PageLabel : public QLabel {
    Q_OBJECT
  public:
    PageLabel(const QString& text, bool separator, QWidget* parent);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

  signals:
    // Left button down, as the page switch wants it (not on release).
    void pressed();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Space, with the keyboard on the tab, as a press.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool selected_ = false;
    bool separator_;
};

}  // namespace tessaroute
